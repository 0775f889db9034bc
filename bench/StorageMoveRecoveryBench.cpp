// What a start adds when the last run was killed in the middle of moving the
// data root: the recovery that finishes the move before anything reads the
// history. 10,000 records (a "meta.json" and a 4 KB "audio.m4a" each, in
// day folders of 8) of one user, the run killed when half of them had moved:
// the recovery settles the copy in hand, clears half-made copies, moves the
// other 5,000 and saves "config.json". The new root on the same file system
// (renames), and on another one when /dev/shm is a different file system
// from the temporary folder (copies). Each repetition builds its fixture
// untimed; run with --benchmark_repetitions and under `taskset -c 0,1` for
// the two-core figure.
#include "config/AppConfig.h"
#include "config/ConfigStore.h"
#include "config/StorageMove.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>

using namespace lark;

namespace {

constexpr int kRecords = 10'000;
constexpr int kRecordsPerDay = 8;

// An APIKeyStore that holds nothing: the benchmark never reaches a keyring.
class NoKeys : public APIKeyStore {
public:
    std::optional<QString> readKey(const QString &) override { return std::nullopt; }
    void writeKey(const QString &, const QString &) override {}
    void deleteKey(const QString &) override {}
};

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

struct InterruptedMove {
    QTemporaryDir base;
    std::unique_ptr<QTemporaryDir> otherDisk;
    QString config, from, to;

    explicit InterruptedMove(bool otherFileSystem)
    {
        config = base.path() + QStringLiteral("/config");
        from = base.path() + QStringLiteral("/old");
        if (otherFileSystem) {
            otherDisk = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/voxlark-bench-XXXXXX"));
            to = otherDisk->path() + QStringLiteral("/new");
        } else {
            to = base.path() + QStringLiteral("/new");
        }
        const QByteArray audio(4096, 'a');
        const QString user = QStringLiteral("/users/小林/records/");
        for (int i = 0; i < kRecords; ++i) {
            // The first half already moved when the run was killed.
            const QString root = i < kRecords / 2 ? to : from;
            const QString record = root + user
                                 + QDate(2020, 1, 1).addDays(i / kRecordsPerDay).toString(QStringLiteral("yyyy-MM-dd"))
                                 + QStringLiteral("/%1").arg(i, 6, 10, QLatin1Char('0'));
            QDir().mkpath(record);
            writeBytes(record + QStringLiteral("/meta.json"),
                       QStringLiteral("{\"id\":\"%1\",\"module\":\"readAloud\",\"totalScore\":88}").arg(i).toUtf8());
            writeBytes(record + QStringLiteral("/audio.m4a"), audio);
        }
        ConfigStore store(config, std::make_shared<NoKeys>(), from);
        AppConfig stored;
        stored.users = QStringList{QStringLiteral("小林")};
        stored.currentUser = QStringLiteral("小林");
        store.save(stored);
        StorageMoveJournal(config).begin({from, to, to});
    }
};

void BM_StartFinishesAnInterruptedMove(benchmark::State &state)
{
    const bool otherFileSystem = state.range(0) != 0;
    if (otherFileSystem) {
        QTemporaryDir probe(QStringLiteral("/dev/shm/voxlark-bench-XXXXXX"));
        if (!probe.isValid() || deviceOf(probe.path()) == deviceOf(QDir::tempPath())) {
            state.SkipWithError("no second file system beside the temporary folder");
            return;
        }
    }
    for (auto _ : state) {
        InterruptedMove fixture(otherFileSystem);
        QElapsedTimer timer;
        timer.start();
        ConfigStore store(fixture.config, std::make_shared<NoKeys>(), fixture.from);
        AppConfig config = store.load();
        const StorageMoveRecovery::Outcome outcome = StorageMoveRecovery::run(store, config);
        state.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
        if (!outcome.completed || outcome.result.moved != kRecords / 2)
            state.SkipWithError("the recovery did not finish the move");
    }
    state.counters["records"] = kRecords;
}

} // namespace

BENCHMARK(BM_StartFinishesAnInterruptedMove)
    ->ArgName("otherFileSystem")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
