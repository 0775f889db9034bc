// A bank text that is one line of about 200 KB (a long article pasted without
// line breaks), in the real main window: clicking it in the open bank of
// "题库管理" until its detail is painted, the next click (on a short text)
// after it, and handing it to "每日朗诵" ("去朗读") and to "复述练习"
// ("去复述") until the reader is painted. Each timed span runs from the click
// until the window has painted what the click brought.
#include "banks/BankView.h"
#include "content/BankStore.h"
#include "shell/MainWindow.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/StageView.h"
#include "support/ui/WidgetTestSupport.h"
#include "support/ui/WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>

using namespace lark;

namespace {

// About 200 KB of UTF-8 on one line: Chinese sentences with a few Latin
// words and digits among them, as an article copied from a web page.
QString longLine()
{
    const QString sentence =
        QStringLiteral("这是一篇从网页上复制下来的长文章，中间没有换行，里面偶尔夹着 English words 和数字 2026。");
    QString text;
    int n = 0;
    while (text.toUtf8().size() < 200'000)
        text += sentence + QString::number(++n);
    return text;
}

struct Window {
    test::WindowFixture fixture;
    std::unique_ptr<MainWindow> window;
    bool exposed = false;

    Window()
    {
        fixture.makeApp();
        BankCollection bank;
        bank.id = QStringLiteral("long");
        bank.name = QStringLiteral("长行");
        bank.importedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        bank.hasFixedID = true;
        bank.items = {
            BankItem(QStringLiteral("short"), QStringLiteral("短文"), QStringLiteral("春眠不觉晓，处处闻啼鸟。")),
            BankItem(QStringLiteral("line"), QStringLiteral("一行长文"), longLine())};
        BankStore(fixture.app->userURL()).save(bank);
        window = std::make_unique<MainWindow>(*fixture.app);
        window->resize(1200, 800);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        QCoreApplication::processEvents();
    }

    QWidget *page() const
    {
        SessionHost *host = window->stageView()->host();
        return host && host->pagesView() ? host->pagesView()->page() : nullptr;
    }

    void settle()
    {
        QCoreApplication::processEvents();
        window->repaint();
    }

    // The bank page with the bank open; null when it did not come.
    BankView *openBank()
    {
        QTest::keyClick(window.get(), Qt::Key_6, Qt::ControlModifier);
        settle();
        auto *banks = qobject_cast<BankView *>(page());
        if (!banks)
            return nullptr;
        const BankSummary *summary = banks->library().collection(QStringLiteral("long"));
        if (!summary)
            return nullptr;
        banks->open(*summary);
        settle();
        return banks;
    }

    // A click on a row of the open bank's list (0: the short text, 1: the
    // long one), and the window painted.
    void clickRow(BankView *banks, int row)
    {
        auto *list = banks->findChild<QListView *>(QStringLiteral("itemList"));
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        settle();
    }
};

Window &shared()
{
    static Window *w = new Window;
    return *w;
}

void BM_ClickLongLineText(benchmark::State &state)
{
    Window &w = shared();
    BankView *banks = w.exposed ? w.openBank() : nullptr;
    if (!banks) {
        state.SkipWithError("the bank did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w.clickRow(banks, 0);
        state.ResumeTiming();
        w.clickRow(banks, 1);
    }
    if (!banks->findChild<QWidget *>(QStringLiteral("detailText")) || banks->selectedItemIDs().size() != 1
        || !banks->selectedItemIDs().contains(QStringLiteral("line")))
        state.SkipWithError("the long text was not shown");
}
BENCHMARK(BM_ClickLongLineText)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ClickAfterLongLineText(benchmark::State &state)
{
    Window &w = shared();
    BankView *banks = w.exposed ? w.openBank() : nullptr;
    if (!banks) {
        state.SkipWithError("the bank did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w.clickRow(banks, 1);
        state.ResumeTiming();
        w.clickRow(banks, 0);
    }
    if (!banks->selectedItemIDs().contains(QStringLiteral("short")))
        state.SkipWithError("the short text was not shown");
}
BENCHMARK(BM_ClickAfterLongLineText)->Unit(benchmark::kMillisecond)->Iterations(10);

// From a click on `button` in the long text's detail until the page it
// brings (`pageClass`) is painted.
void handOver(benchmark::State &state, const char *button, const char *pageClass)
{
    Window &w = shared();
    for (auto _ : state) {
        state.PauseTiming();
        BankView *banks = w.exposed ? w.openBank() : nullptr;
        if (!banks) {
            state.SkipWithError("the bank did not open");
            return;
        }
        w.clickRow(banks, 1);
        auto *go = banks->findChild<QAbstractButton *>(QString::fromLatin1(button));
        if (!go) {
            state.SkipWithError("the long text has no hand-over button");
            return;
        }
        state.ResumeTiming();
        go->click();
        w.settle();
        state.PauseTiming();
        QWidget *page = w.page();
        if (!page || !page->inherits(pageClass)) {
            state.SkipWithError("the practice page did not come");
            return;
        }
        state.ResumeTiming();
    }
}

void BM_LongLineToReadAloud(benchmark::State &state)
{
    handOver(state, "toReadAloud", "lark::ReadAloudView");
}
BENCHMARK(BM_LongLineToReadAloud)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LongLineToRetell(benchmark::State &state)
{
    handOver(state, "toRetell", "lark::RetellView");
}
BENCHMARK(BM_LongLineToRetell)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
