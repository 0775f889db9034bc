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
//
// BM_ProcessStartToFirstWindow starts the real build/bin/voxlark (or the
// program VOXLARK_PROGRAM names) on a home folder holding such a move, on the
// offscreen platform, and times from its start until it reports its first
// window painted (the "voxlark.startup" log); the time until the main window
// is painted, once the move is done, is the counter "mainWindow_s". Each
// iteration is a fresh process on a fresh fixture.
#include "config/AppConfig.h"
#include "storage/ConfigStore.h"
#include "storage/StorageMove.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>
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

    // Laid out as a home folder: the configuration where the program looks
    // for it, the old root in the documents folder.
    explicit InterruptedMove(bool otherFileSystem)
    {
        config = base.path() + QStringLiteral("/.local/share/Voxlark");
        from = base.path() + QStringLiteral("/Documents/voxlark");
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
        stored.setupCompleted = true;
        stored.autoUpdate = false;
        stored.storageDirectory = from;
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

namespace {

QString programPath()
{
    return qEnvironmentVariable("VOXLARK_PROGRAM",
                                QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/voxlark"));
}

// Reads the program's standard error until a line holding `text`; the
// seconds since `clock` started then, or a negative number when the program
// ended or a minute passed first.
double secondsUntilLine(QProcess &program, QByteArray &buffer, const QByteArray &text, const QElapsedTimer &clock)
{
    for (;;) {
        for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
            const bool found = buffer.left(end).contains(text);
            buffer.remove(0, end + 1);
            if (found)
                return double(clock.nsecsElapsed()) * 1e-9;
        }
        if (clock.elapsed() > 60'000 || program.state() == QProcess::NotRunning)
            return -1;
        program.waitForReadyRead(20);
        buffer += program.readAllStandardError();
    }
}

void BM_ProcessStartToFirstWindow(benchmark::State &state)
{
    const bool otherFileSystem = state.range(0) != 0;
    if (!QFileInfo(programPath()).isExecutable()) {
        state.SkipWithError("no program to start (build the target voxlark, or set VOXLARK_PROGRAM)");
        return;
    }
    if (otherFileSystem) {
        QTemporaryDir probe(QStringLiteral("/dev/shm/voxlark-bench-XXXXXX"));
        if (!probe.isValid() || deviceOf(probe.path()) == deviceOf(QDir::tempPath())) {
            state.SkipWithError("no second file system beside the temporary folder");
            return;
        }
    }
    double mainWindow = 0;
    for (auto _ : state) {
        InterruptedMove fixture(otherFileSystem);
        const QString home = fixture.base.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("voxlark.startup.info=true"));
        // No desktop keyring here: it is not asked, and not waited for.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        QDir().mkpath(home + QStringLiteral("/.runtime"));
        QFile::setPermissions(home + QStringLiteral("/.runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess program;
        program.setProcessEnvironment(env);
        QByteArray buffer;
        QElapsedTimer clock;
        clock.start();
        program.start(programPath(), {});
        const double first = secondsUntilLine(program, buffer, "first window painted", clock);
        const double main = first >= 0 ? secondsUntilLine(program, buffer, "main window painted", clock) : -1;
        state.SetIterationTime(first >= 0 ? first : 0);
        mainWindow += main;
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(30'000)) {
            program.kill();
            program.waitForFinished();
        }
        if (first < 0 || main < 0) {
            std::fprintf(stderr, "%s\n", (buffer + program.readAllStandardError()).constData());
            state.SkipWithError("the program showed no window");
            break;
        }
        if (StorageMoveJournal(fixture.config).exists())
            state.SkipWithError("the program did not finish the move");
    }
    state.counters["mainWindow_s"] = benchmark::Counter(mainWindow, benchmark::Counter::kAvgIterations);
    state.counters["records"] = kRecords;
}

} // namespace

BENCHMARK(BM_ProcessStartToFirstWindow)
    ->ArgName("otherFileSystem")
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // QCoreApplication for the program's path; the benchmarks run no loop.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
