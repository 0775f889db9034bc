// The history page's work for a large history: the full scan with the
// list model and its day sections, a filter change (no disk), and a
// comparison of many attempts with long coloured passages.
#include "config/CharScore.h"
#include "history/HistoryList.h"
#include "history/HistoryListModel.h"
#include "records/RecordComparison.h"
#include "storage/HistoryStore.h"

#include <QApplication>
#include <QLayout>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace lark;

namespace {

// Writing the records and scanning them must use the same zone, since it decides which day a
// record belongs to.
const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));

// Writes `count` plain records for the list and `comparedCount` read-aloud ones with scores and
// transcript. The latter are also kept in `compared`, so no scan is needed to choose them.
struct Fixture {
    QTemporaryDir dir;
    QList<RecordEntry> compared;

    Fixture(int count, int comparedCount, int passageLength)
    {
        const HistoryStore store(dir.path(), zone);
        const QDateTime start = QDateTime::fromString(QStringLiteral("2020-01-01T01:00:00Z"), Qt::ISODate);
        // The sentence has 22 characters, so dividing by 20 and adding one always gives enough to
        // cut from: 2000 makes 101 repeats, 2,222 characters. A length of 0 leaves an empty
        // passage.
        const QString passage = QStringLiteral("春天来了，公园里的花都开了，很多人出来散步。")
                                    .repeated(passageLength / 20 + 1)
                                    .left(passageLength);
        for (int i = 0; i < count; ++i) {
            // Three hours apart makes eight records a day, so 5,000 records fill about 625 days.
            RecordEntry e = store.create(moduleKind::allCases()[i % 3], start.addSecs(qint64(i) * 3 * 3600));
            e.meta.totalScore = 60 + i % 40;
            e.meta.subScores = {{QStringLiteral("准确度"), 80}, {QStringLiteral("完整度"), 70}};
            e.meta.source = NewsSource(QStringLiteral("文章 %1").arg(i % 50), QString(), passage.left(200));
            store.save(e.meta, e.directory);
        }
        for (int i = 0; i < comparedCount; ++i) {
            RecordEntry e = store.create(ModuleKind::readAloud, start.addDays(400 + i));
            e.meta.totalScore = 70 + i;
            e.meta.durationSeconds = 300;
            e.meta.subScores = {{QStringLiteral("准确度"), 80.0 + i}};
            store.save(e.meta, e.directory);
            QList<CharScore> chars;
            // As 37 and 100 share no factor, the scores run through all values from 0 to 99 (0,
            // 37, 74, 11 and on). Every 23rd character, starting with the first, is marked missed.
            for (int k = 0; k < passage.size(); ++k)
                chars.append(
                    CharScore(passage.mid(k, 1), (k * 37) % 100, k % 23 == 0 ? CharStatus::missed : CharStatus::ok));
            store.save(CharScore::listToJson(chars), QStringLiteral("scores.json"), e);
            store.saveText(passage, QStringLiteral("transcript.txt"), e);
            compared.append(e);
        }
    }
};

// Each iteration scans the disk again. Wall-clock time is used because CPU time would leave out
// waiting for the disk.
void BM_HistoryReloadModelGrouping(benchmark::State &state)
{
    Fixture f(static_cast<int>(state.range(0)), 0, 0);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    HistoryListModel model;
    for (auto _ : state) {
        const QList<RecordEntry> entries = HistoryList::scan(f.dir.path(), zone, now);
        model.setRecords(HistoryList::shown(entries, std::nullopt), zone);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_HistoryReloadModelGrouping)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryFilterChange(benchmark::State &state)
{
    Fixture f(static_cast<int>(state.range(0)), 0, 0);
    const QList<RecordEntry> entries = HistoryList::scan(f.dir.path(), zone, QDateTime::currentDateTimeUtc());
    HistoryListModel model;
    int k = 0;
    for (auto _ : state) {
        // Cycles through no filter and then the first three kinds: k = 0 shows everything, 1 to 3
        // pick cases 0 to 2, and 4 shows everything again. The explicit optional gives both
        // branches a common type.
        const std::optional<ModuleKind> filter =
            k % 4 == 0 ? std::nullopt : std::optional<ModuleKind>(moduleKind::allCases()[k % 4 - 1]);
        ++k;
        model.setRecords(HistoryList::shown(entries, filter), zone);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_HistoryFilterChange)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ComparisonBuild(benchmark::State &state)
{
    Fixture f(0, static_cast<int>(state.range(0)), 2000);
    for (auto _ : state) {
        RecordComparison comparison(f.dir.path());
        comparison.resize(1200, 800);
        comparison.setChosen(f.compared);
        // Forces the layout now; with no event loop running, a pending one would not be carried
        // out.
        comparison.widget()->layout()->activate();
        benchmark::DoNotOptimize(comparison.widget()->sizeHint());
        // Deferred deletions also need an event loop, so they are delivered by hand and do not
        // pile up between iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_ComparisonBuild)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
