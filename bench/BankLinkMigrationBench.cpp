// The start-up pass that brings old bank links up to date runs for every user
// at every launch, on the GUI thread. Over 10,000 records it should cost far
// less than reading them all: only files whose raw bytes hold an old link are
// decoded. The first run shows the steady state (nothing left to rewrite);
// the second rewrites 100 old links among the 10,000 each iteration.
#include "storage/HistoryStore.h"
#include "util/Ids.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace lark;

namespace {

constexpr int kRecords = 10000;
constexpr int kRecordsPerDay = 8;
constexpr int kLegacy = 100;

QString passage(int i)
{
    return QStringLiteral("第%1篇：春天来了，公园里的花都开了，很多人带着孩子出来散步。").arg(i % 40).repeated(3);
}

// CPU time of the whole process (the day folders may be read on the pool).
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Fixture {
    QTemporaryDir dir;
    QList<RecordEntry> legacy;

    Fixture()
    {
        const HistoryStore store(dir.path(), QTimeZone::utc());
        const QDateTime start = QDateTime::fromString(QStringLiteral("2020-01-01T01:00:00Z"), Qt::ISODate);
        for (int i = 0; i < kRecords; ++i) {
            RecordEntry e = store.create(moduleKind::allCases()[i % 3],
                                         start.addDays(i / kRecordsPerDay).addSecs((i % kRecordsPerDay) * 1800));
            // Today's bank links, news links and pasted texts.
            const QString link = i % 3 == 0 ? QStringLiteral("bank:#0123456789abcdef")
                               : i % 3 == 1 ? QStringLiteral("https://news.example.cn/a/%1").arg(i)
                                            : QString();
            e.meta.source = NewsSource(QStringLiteral("文章 %1").arg(i), link, passage(i));
            e.meta.durationSeconds = 42.5;
            e.meta.totalScore = 88;
            e.meta.asrModel = QStringLiteral("sherpa-onnx-streaming-paraformer-bilingual-zh-en");
            store.save(e.meta, e.directory);
            if (i % (kRecords / kLegacy) == 7)
                legacy.append(e);
        }
    }

    // Puts the old form of link back into the chosen records.
    void plantLegacyLinks() const
    {
        const HistoryStore store(dir.path(), QTimeZone::utc());
        for (RecordEntry e : legacy) {
            e.meta.source->link = QStringLiteral("bank:") + ids::newUUID() + QStringLiteral("/2");
            store.save(e.meta, e.directory);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_MigrateNothingLeft(benchmark::State &state)
{
    Fixture &f = fixture();
    const HistoryStore store(f.dir.path(), QTimeZone::utc());
    store.migrateLegacyBankLinks(); // warm the page cache, nothing left after
    const double cpuStart = processCpuSeconds();
    int rewritten = 0;
    for (auto _ : state)
        rewritten += store.migrateLegacyBankLinks();
    state.counters["records"] = kRecords;
    state.counters["rewritten"] = rewritten;
    state.counters["process_cpu_ms"] =
        benchmark::Counter((processCpuSeconds() - cpuStart) * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MigrateNothingLeft)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MigrateHundredOldLinks(benchmark::State &state)
{
    Fixture &f = fixture();
    const HistoryStore store(f.dir.path(), QTimeZone::utc());
    int rewritten = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.plantLegacyLinks();
        state.ResumeTiming();
        rewritten = store.migrateLegacyBankLinks();
    }
    state.counters["records"] = kRecords;
    state.counters["rewritten_per_pass"] = rewritten;
}
BENCHMARK(BM_MigrateHundredOldLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
