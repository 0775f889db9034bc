// Queries over all attempts of one user go through the history's index, which
// checks each record folder's "meta.json" against what it noted and reads
// only those that changed; these runs show what that costs for 1,000 and
// 10,000 records with the files in the page cache, and what the read costs
// without an index (run under `taskset -c 0,1` for the two-core figure).
#include "storage/HistoryIndexFile.h"
#include "storage/HistoryStore.h"
#include "storage/UnfinishedTakes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <memory>
#include <sys/stat.h>

using namespace lark;

namespace {

constexpr int kRecordsPerDay = 8;
constexpr int kArticles = 40;

QString passage(int article)
{
    return QStringLiteral("第%1篇：春天来了，公园里的花都开了，很多人带着孩子出来散步，空气里有泥土和青草的味道。")
        .arg(article)
        .repeated(3);
}

struct Fixture {
    QTemporaryDir dir;
    QTimeZone zone{"Asia/Shanghai"};
    QDateTime last;

    explicit Fixture(int count)
    {
        const HistoryStore store(dir.path(), zone);
        const QDateTime start = QDateTime::fromString(QStringLiteral("2020-01-01T01:00:00Z"), Qt::ISODate);
        for (int i = 0; i < count; ++i) {
            const QDateTime date = start.addDays(i / kRecordsPerDay).addSecs((i % kRecordsPerDay) * 1800);
            const ModuleKind module = moduleKind::allCases()[i % 3];
            RecordEntry e = store.create(module, date);
            const int article = i % kArticles;
            e.meta.source =
                NewsSource(QStringLiteral("文章 %1").arg(article),
                           article % 2 ? QStringLiteral("https://news.example.cn/a/%1").arg(article) : QString(),
                           passage(article));
            e.meta.durationSeconds = 42.5;
            e.meta.totalScore = 88;
            e.meta.subScores = {{QStringLiteral("完整度"), 90}, {QStringLiteral("准确度"), 86}};
            e.meta.asrModel = QStringLiteral("sherpa-onnx-streaming-paraformer-bilingual-zh-en");
            store.save(e.meta, e.directory);
            last = date;
        }
        // Written long ago, as a real history mostly is: the history's index
        // trusts what it noted of a file only once the file is a few seconds
        // old.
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
    }
};

// CPU time of the whole process: the day folders are read on the thread pool,
// so the benchmark's own CPU column shows only the calling thread.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Fixture &fixture(int count)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto &f = fixtures[count];
    if (!f)
        f = std::make_unique<Fixture>(count);
    return *f;
}

void BM_RecordsByArticle(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<int>(state.range(0)));
    const HistoryStore store(f.dir.path(), f.zone);
    const QString key = NewsSource::articleKey(QString(), passage(4));
    (void)store.records(ModuleKind::readAloud, key); // warm the page cache
    qsizetype found = 0;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        const QList<RecordEntry> hits = store.records(ModuleKind::readAloud, key);
        found = hits.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
    state.counters["allThreadsCpuMs"] =
        (processCpuSeconds() - cpuStart) * 1000 / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordsByArticle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every record of the history, as the history page and the pickers read it.
void BM_WholeHistory(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const HistoryStore store(f.dir.path(), f.zone);
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        QMap<QString, QList<RecordEntry>> days = store.records(from, f.last.addDays(1));
        benchmark::DoNotOptimize(days);
    }
    state.counters["processCpuMs"] =
        benchmark::Counter((processCpuSeconds() - cpu0) * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeHistory)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same read without the history's index, as at the first start of a
// history that has none (or one that is damaged): every "meta.json" is read
// and decoded, and the index is written.
void BM_WholeHistoryWithoutIndex(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const HistoryStore store(f.dir.path(), f.zone);
    const QString index = f.dir.path() + u'/' + HistoryStore::recordsFolder + u'/' + historyIndexFile::fileName;
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(index);
        state.ResumeTiming();
        const double cpu0 = processCpuSeconds();
        QMap<QString, QList<RecordEntry>> days = store.records(from, f.last.addDays(1));
        cpu += processCpuSeconds() - cpu0;
        benchmark::DoNotOptimize(days);
    }
    state.counters["processCpuMs"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["indexBytes"] = double(QFileInfo(index).size());
}
BENCHMARK(BM_WholeHistoryWithoutIndex)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AllDaysAndStreak(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<int>(state.range(0)));
    const HistoryStore store(f.dir.path(), f.zone);
    int streak = 0;
    for (auto _ : state) {
        const QStringList days = store.allDays();
        streak = store.streak(f.last);
        benchmark::DoNotOptimize(days.size());
        benchmark::DoNotOptimize(streak);
    }
    state.counters["streak"] = streak;
}
BENCHMARK(BM_AllDaysAndStreak)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What every start adds: the look through for takes left unfinished, over a
// history where none is (the usual case; each record folder is tested once).
void BM_UnfinishedTakesAtStart(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<int>(state.range(0)));
    qsizetype touched = 0;
    for (auto _ : state) {
        const UnfinishedTakes::Result result = UnfinishedTakes::recover(f.dir.path());
        touched = result.completed.size() + result.kept.size() + result.removed.size();
        benchmark::DoNotOptimize(touched);
    }
    state.counters["touched"] = static_cast<double>(touched);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnfinishedTakesAtStart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
