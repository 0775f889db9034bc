// The practice calendar's refresh for a long history: reading the shown
// month among 1,100 day folders with the streak, then building the grid of
// day cells and the trend chart; the streak over ten years of empty day
// folders; and the month with its streak for 10,000 records made one every
// seven hours up to today (a streak of some 2,900 days), as a learner's
// history is read through its index, both shown again and shown for the
// first time in the process.
#include "history/CalendarMonth.h"
#include "history/DashboardView.h"
#include "history/TrendChart.h"
#include "storage/HistoryStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <time.h>

using namespace lark;

namespace {

const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));

// `days` consecutive day folders ending on `last`, one record each, and
// `inMonth` records spread over the month of `last`.
struct Fixture {
    QTemporaryDir dir;
    QDate last{2025, 3, 31};

    Fixture(int days, int inMonth)
    {
        const HistoryStore store(dir.path(), zone);
        for (int d = 0; d < days; ++d) {
            RecordEntry e =
                store.create(moduleKind::allCases()[d % 3], last.addDays(-d).startOfDay(zone).addSecs(9 * 3600));
            e.meta.totalScore = 60 + d % 40;
            store.save(e.meta, e.directory);
        }
        for (int i = 0; i < inMonth - std::min(days, 31); ++i) {
            const QDate day(last.year(), last.month(), 1 + i % 31);
            RecordEntry e =
                store.create(moduleKind::allCases()[i % 3], day.startOfDay(zone).addSecs(10 * 3600 + i * 60));
            e.meta.totalScore = 50 + i % 50;
            store.save(e.meta, e.directory);
        }
    }
};

void BM_CalendarLoad(benchmark::State &state)
{
    Fixture f(1100, 300);
    const QDate month(2025, 3, 1);
    for (auto _ : state) {
        const CalendarMonth::Data data = CalendarMonth::load(f.dir.path(), zone, month, f.last, f.last);
        benchmark::DoNotOptimize(CalendarMonth::gridDays(month).size());
        benchmark::DoNotOptimize(TrendChart::points(data.records).size());
    }
}
BENCHMARK(BM_CalendarLoad)->Unit(benchmark::kMillisecond);

void BM_CalendarLoadWithChart(benchmark::State &state)
{
    Fixture f(1100, 300);
    const QDate month(2025, 3, 1);
    TrendChart chart;
    chart.resize(900, 200);
    for (auto _ : state) {
        const CalendarMonth::Data data = CalendarMonth::load(f.dir.path(), zone, month, f.last, f.last);
        chart.setData(data.records);
        benchmark::DoNotOptimize(chart.seriesCount());
        // The replaced chart goes with the event loop's deferred deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_CalendarLoadWithChart)->Unit(benchmark::kMillisecond);

void BM_Streak(benchmark::State &state)
{
    QTemporaryDir dir;
    const QDate today(2025, 3, 31);
    for (int d = 0; d < 3650; ++d)
        QDir().mkpath(dir.filePath(QStringLiteral("records/") + today.addDays(-d).toString(Qt::ISODate)));
    const HistoryStore store(dir.path(), zone);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.streak(today.startOfDay(zone).addSecs(3600)));
    state.counters["streak"] = store.streak(today.startOfDay(zone).addSecs(3600));
}
BENCHMARK(BM_Streak)->Unit(benchmark::kMillisecond);

// 10,000 records, one every seven hours back from noon of `today`, the
// read-aloud and retell ones with their passage, written long ago as a real
// history mostly is (the index and the streak trust what they noted of a file
// only once it is a few seconds old), and the index a first listing of the
// whole history leaves. Made once and shared by the repetitions.
struct LongHistory {
    QTemporaryDir dir;
    QDate today{2025, 3, 31};

    LongHistory()
    {
        const HistoryStore store(dir.path(), zone);
        const QDateTime until = today.startOfDay(zone).addSecs(12 * 3600);
        const QString passage = QStringLiteral("春天来了，公园里的花都开了，很多人出来散步。").repeated(8);
        for (int i = 0; i < 10'000; ++i) {
            RecordEntry e = store.create(moduleKind::allCases()[i % 3], until.addSecs(-3600LL * 7 * i));
            e.meta.durationSeconds = 60 + i % 90;
            e.meta.totalScore = 55 + (i * 37) % 45;
            if (e.meta.module != ModuleKind::diary)
                e.meta.source = NewsSource(QStringLiteral("文章 %1").arg(i % 300),
                                           QStringLiteral("bank:#%1").arg(i % 300, 16, 16, QLatin1Char('0')), passage);
            store.save(e.meta, e.directory);
        }
        const QByteArray records = QFile::encodeName(dir.path() + u'/' + HistoryStore::recordsFolder);
        ::nftw(
            records.constData(),
            [](const char *path, const struct stat *, int, FTW *) {
                timespec times[2];
                ::clock_gettime(CLOCK_REALTIME, &times[0]);
                times[0].tv_sec -= 3600;
                times[1] = times[0];
                return ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
            },
            16, FTW_PHYS);
        (void)store.records(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), until.addDays(1));
    }

    // Two copies, so that a benchmark can switch histories on every visit.
    static LongHistory &shared(int which)
    {
        static std::unique_ptr<LongHistory> made[2];
        if (!made[which])
            made[which] = std::make_unique<LongHistory>();
        return *made[which];
    }
};

// The streak asked again of the same history (the calendar shown again, or
// moved to another month).
void BM_StreakLongHistory(benchmark::State &state)
{
    LongHistory &h = LongHistory::shared(0);
    const HistoryStore store(h.dir.path(), zone);
    const QDateTime now = h.today.startOfDay(zone).addSecs(13 * 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.streak(now));
    state.counters["streak"] = store.streak(now);
}
BENCHMARK(BM_StreakLongHistory)->Unit(benchmark::kMillisecond);

// The streak of a history this process has not asked before: every visit
// switches between two histories, so nothing noted of the other one helps.
void BM_StreakLongHistoryFirstVisit(benchmark::State &state)
{
    LongHistory *h[2] = {&LongHistory::shared(0), &LongHistory::shared(1)};
    int streak = 0;
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        streak = HistoryStore(h[which]->dir.path(), zone).streak(h[which]->today.startOfDay(zone).addSecs(13 * 3600));
        benchmark::DoNotOptimize(streak);
    }
    state.counters["streak"] = streak;
}
BENCHMARK(BM_StreakLongHistoryFirstVisit)->Unit(benchmark::kMillisecond);

// The calendar's key to its painted month: the month's records, the streak
// and the trend chart's points, for the month shown again.
void BM_CalendarLoadLongStreak(benchmark::State &state)
{
    LongHistory &h = LongHistory::shared(0);
    const QDate month = CalendarMonth::startOfMonth(h.today);
    int streak = 0;
    for (auto _ : state) {
        const CalendarMonth::Data data = CalendarMonth::load(h.dir.path(), zone, month, h.today, h.today);
        streak = data.streak;
        benchmark::DoNotOptimize(TrendChart::points(data.records).size());
    }
    state.counters["streak"] = streak;
}
BENCHMARK(BM_CalendarLoadLongStreak)->Unit(benchmark::kMillisecond);

// The same for a history this process has not shown before.
void BM_CalendarLoadLongStreakFirstVisit(benchmark::State &state)
{
    LongHistory *h[2] = {&LongHistory::shared(0), &LongHistory::shared(1)};
    const QDate month = CalendarMonth::startOfMonth(h[0]->today);
    int streak = 0;
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        const CalendarMonth::Data data =
            CalendarMonth::load(h[which]->dir.path(), zone, month, h[which]->today, h[which]->today);
        streak = data.streak;
        benchmark::DoNotOptimize(TrendChart::points(data.records).size());
    }
    state.counters["streak"] = streak;
}
BENCHMARK(BM_CalendarLoadLongStreakFirstVisit)->Unit(benchmark::kMillisecond);

} // namespace
