// The bank management page on a very large bank: opening a bank of 10,000 and
// 100,000 texts (reading its file on a worker) until its list is on screen,
// with the longest time the window's thread was held meanwhile; selecting
// every text with "全选", and deleting the selection with "删除所选" (its
// question answered at once), each until the page is painted again.
#include "banks/BankView.h"
#include "content/BankStore.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "support/FakeAPIKeyStore.h"
#include "support/FakePresenter.h"
#include "support/ProcessMemory.h"
#include "update/Updater.h"
#include "util/ThreadPools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lark;

namespace {

struct Page {
    QTemporaryDir dir;
    std::unique_ptr<AppState> app;
    BankCollection bank;
    test::FakePresenter presenter;
    std::unique_ptr<BankView> view;

    explicit Page(int items)
    {
        AppServices s;
        s.configDirectory = dir.filePath(QStringLiteral("support/Voxlark"));
        s.defaultStorageDirectory = dir.filePath(QStringLiteral("documents/voxlark"));
        s.keyStore = std::make_shared<test::FakeAPIKeyStore>();
        s.settingsPath = dir.filePath(QStringLiteral("prefs.ini"));
        const QString legacy = dir.filePath(QStringLiteral("legacy"));
        s.legacyFolders =
            LegacyMigration::Folders{legacy, legacy + QStringLiteral("/share"), legacy + QStringLiteral("/Documents")};
        s.makeUpdater = [] {
            Updater::Environment env;
            env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
            return std::make_unique<Updater>(env);
        };
        app = std::make_unique<AppState>(s);

        bank.id = QStringLiteral("big");
        bank.name = QStringLiteral("大题库");
        bank.importedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        bank.hasFixedID = true;
        bank.items.reserve(items);
        for (int i = 0; i < items; ++i) {
            std::optional<QString> audio;
            if (i % 3 == 0)
                audio = QStringLiteral("https://example.org/%1.mp3").arg(i);
            bank.items.append(BankItem(QStringLiteral("i%1").arg(i), QStringLiteral("第 %1 篇").arg(i + 1),
                                       QStringLiteral("这是第 %1 篇的正文，有几句话，读起来不难。").arg(i + 1),
                                       std::nullopt, audio));
        }
        BankStore(app->userURL()).save(bank);
        view = std::make_unique<BankView>(*app, presenter);
        view->resize(1000, 700);
        view->show();
        QCoreApplication::processEvents();
        // The bank as the library lists it, like a click on its card.
        if (const BankSummary *listed = view->library().collection(bank.id))
            summary = *listed;
    }

    BankSummary summary;

    // What the page shows after a click, drawn.
    void paint()
    {
        QCoreApplication::processEvents();
        view->repaint();
    }

    // Opens the bank like a click on its card and waits until its list is
    // painted; gives the longest time the window's thread did not get to a
    // timer due every millisecond meanwhile (the click, the answer of the
    // worker and the painting included), in milliseconds.
    double openAndPaint()
    {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start();
        clock.start();
        view->open(summary);
        while (view->opening())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        paint();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return double(longest) / 1e6;
    }
};

void BM_OpenLargeBank(benchmark::State &state)
{
    Page page(int(state.range(0)));
    double held = 0;
    std::vector<double> painted;
    // The fewest texts any run listed: every run must list them all.
    qsizetype listed = page.bank.items.size();
    // Memory from here on: the page with the bank open, not the making of
    // the bank file (the benchmark's own copy of the bank stays counted).
    bench::resetPeak();
    long openKb = 0;
    for (auto _ : state) {
        QElapsedTimer click;
        click.start();
        held = std::max(held, page.openAndPaint());
        painted.push_back(double(click.nsecsElapsed()) / 1e6);
        listed = std::min(listed, page.view->listedItems().size());
        openKb = std::max(openKb, bench::statusKb("VmRSS"));
        state.PauseTiming();
        page.view->leaveBank();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["gui_held_ms"] = held;
    state.counters["open_rss_MiB"] = double(openKb) / 1024.0;
    state.counters["peak_MiB"] = double(bench::statusKb("VmHWM")) / 1024.0;
    // Click to painted list, each run: median, fastest and slowest.
    std::sort(painted.begin(), painted.end());
    if (!painted.empty()) {
        state.counters["painted_median_ms"] = painted[painted.size() / 2];
        state.counters["painted_min_ms"] = painted.front();
        state.counters["painted_max_ms"] = painted.back();
    }
    if (listed != page.bank.items.size())
        state.SkipWithError("the bank did not open");
}
BENCHMARK(BM_OpenLargeBank)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(11);

void BM_SelectAllTexts(benchmark::State &state)
{
    Page page(int(state.range(0)));
    page.openAndPaint();
    auto *selectAll = page.view->findChild<QPushButton *>(QStringLiteral("selectAllItems"));
    for (auto _ : state) {
        selectAll->click();
        page.paint();
        benchmark::DoNotOptimize(page.view->selectedItemIDs().size());
        state.PauseTiming();
        page.view->setSelectedItemIDs({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    page.view->setSelectedItemIDs({});
    selectAll->click();
    if (page.view->selectedItemIDs().size() != page.bank.items.size())
        state.SkipWithError("not every text was selected");
}
BENCHMARK(BM_SelectAllTexts)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeleteSelectedTexts(benchmark::State &state)
{
    Page page(int(state.range(0)));
    auto *selectAll = page.view->findChild<QPushButton *>(QStringLiteral("selectAllItems"));
    auto *remove = page.view->findChild<QPushButton *>(QStringLiteral("deleteItems"));
    qsizetype left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        BankStore(page.app->userURL()).save(page.bank);
        page.view->reload();
        page.openAndPaint();
        selectAll->click();
        page.paint();
        page.presenter.answers.push_back(0);
        // The texts let go of last time are freed by now (as a moment after
        // a deletion), not during the one timed.
        QTest::qWait(300);
        pools::background()->waitForDone();
        state.ResumeTiming();
        remove->click();
        page.paint();
        left = page.view->listedItems().size();
    }
    if (left != 0)
        state.SkipWithError("the texts were not deleted");
}
BENCHMARK(BM_DeleteSelectedTexts)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
