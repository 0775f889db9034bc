// The pages that list banks, with large banks stored: from the key that
// switches to "题库管理" (Ctrl+6) or to "每日朗诵" (Ctrl+1) until the page is
// painted, in the real main window. The user's folder holds a bank of
// 100,000 texts and, beside it, a bank file of about 60 MB; the lists show
// the banks' summaries, so neither bank is read whole. Each iteration starts
// on the practice calendar (Ctrl+4). "rssMiB" is the process's resident
// memory after the last switch, the banks' making aside (their memory is
// given back before the first iteration).
#include "banks/BankView.h"
#include "content/BankStore.h"
#include "shell/MainWindow.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/StageView.h"
#include "support/LargeBank.h"
#include "support/ProcessMemory.h"
#include "support/ui/WidgetTestSupport.h"
#include "support/ui/WindowFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

using namespace lark;

namespace {

struct Window {
    test::WindowFixture fixture;
    std::unique_ptr<MainWindow> window;
    bool exposed = false;

    Window()
    {
        fixture.makeApp();
        {
            const BankStore store(fixture.app->userURL());
            store.save(bench::largeBank(QStringLiteral("big"), QStringLiteral("十万条"), 100'000, 1));
            // About 60 MB of JSON in 8,000 long texts.
            store.save(bench::largeBank(QStringLiteral("heavy"), QStringLiteral("长文"), 8'000, 103));
        }
        malloc_trim(0);
        window = std::make_unique<MainWindow>(*fixture.app);
        window->resize(1200, 800);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        QCoreApplication::processEvents();
    }

    QString bankFileMiB() const
    {
        return QString::number(
            QFileInfo(fixture.app->userURL() + QStringLiteral("/banks/heavy.json")).size() / 1048576.0, 'f', 1);
    }

    // The key, then the window painted with whatever page it brought.
    void press(int digit)
    {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
        QCoreApplication::processEvents();
        window->repaint();
    }

    QWidget *page() const
    {
        SessionHost *host = window->stageView()->host();
        return host && host->pagesView() ? host->pagesView()->page() : nullptr;
    }
};

Window &shared()
{
    static Window *w = new Window;
    return *w;
}

void switchTo(benchmark::State &state, int digit, const char *pageClass)
{
    Window &w = shared();
    if (!w.exposed) {
        state.SkipWithError("the window was not shown");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w.press(4);
        state.ResumeTiming();
        w.press(digit);
        QWidget *page = w.page();
        if (!page || !page->inherits(pageClass)) {
            state.SkipWithError("the page did not come");
            return;
        }
    }
    // Both banks are listed (a file over the store's size limit would not be).
    if (auto *banks = qobject_cast<BankView *>(w.page()); banks && banks->library().collections.size() != 2)
        state.SkipWithError("the banks are not listed");
    state.counters["rssMiB"] = double(lark::bench::statusKb("VmRSS")) / 1024.0;
    state.SetLabel(QStringLiteral("second bank %1 MB").arg(w.bankFileMiB()).toStdString());
}

void BM_KeyToBankPagePainted(benchmark::State &state)
{
    switchTo(state, 6, "lark::BankView");
}
BENCHMARK(BM_KeyToBankPagePainted)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KeyToReadAloudPagePainted(benchmark::State &state)
{
    switchTo(state, 1, "lark::ReadAloudView");
}
BENCHMARK(BM_KeyToReadAloudPagePainted)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
