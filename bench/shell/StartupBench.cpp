// Start-up of the main window with a long history, two ways.
//
// In process: the application state (configuration, model scan, migrations)
// and the main window built and shown until the pages view is on screen, with
// 10,000 attempts in the user's history. The history is made once; every
// iteration starts afresh on it.
//
// Whole process, under an X server (run the program under
// scripts/with-x-server): the real build/bin/voxlark is started on a home
// folder made for it (one user, and 0 or 10,000 attempts), and timed from its
// start until X maps its main window; then, with the window up, from the key
// that opens the history page (Ctrl+5, put into the X server as a key press of
// its test extension, as a keyboard would; no helper process is started inside
// the timed span) until the page reports its list filled (the program's
// "voxlark.history" log). Each iteration is a fresh process.
//
// Whole process with large banks (a bank of 100,000 texts and one of about
// 60 MB): the start as usual, and the first start after the data folder was
// copied with "cp -a" and put back in its place (a backup restored), which
// gives every file a new inode and status time but keeps its modification
// time. "peakMiB" is the program's resident high-water mark once its window
// is up and the first page has settled.
#include "content/BankStore.h"
#include "shell/MainWindow.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/StageView.h"
#include "shell/WindowClock.h"
#include "support/LargeBank.h"
#include "support/PracticeHome.h"
#include "support/ui/WidgetTestSupport.h"
#include "support/ui/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace lark;

namespace {

test::WindowFixture &fixture()
{
    static test::WindowFixture *f = [] {
        auto *made = new test::WindowFixture;
        made->addRecords(10'000);
        return made;
    }();
    return *f;
}

void BM_StartToMainViewShown(benchmark::State &state)
{
    test::WindowFixture &f = fixture();
    const AppConfig config = f.configFor(test::WindowFixture::Start::oneUser);
    for (auto _ : state) {
        f.makeApp(config);
        auto window = std::make_unique<MainWindow>(*f.app);
        window->show();
        QCoreApplication::processEvents();
        PagesView *view = window->stageView()->host() ? window->stageView()->host()->pagesView() : nullptr;
        if (!view || !view->isVisible())
            state.SkipWithError("the main view did not show");
        benchmark::DoNotOptimize(view);
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToMainViewShown)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// A home as makePracticeHome makes it with no attempts, and the large banks in the
// user's folder, summarised as the program leaves them.
int makeHomeWithBanks(const QString &home)
{
    bench::makePracticeHome(home, 0);
    const BankStore store(home + QStringLiteral("/Documents/voxlark/users/") + test::SessionEnvironment::userName);
    store.save(bench::largeBank(QStringLiteral("big"), QStringLiteral("十万条"), 100'000, 1));
    // About 60 MB of JSON in 8,000 long texts.
    store.save(bench::largeBank(QStringLiteral("heavy"), QStringLiteral("长文"), 8'000, 103));
    (void)store.summaries();
    return 0;
}

namespace {

using bench::Clock;
using bench::peakMiBOf;
using bench::WindowClock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program of this build; VOXLARK_PROGRAM names another (an earlier build,
// to compare with).
QString programPath()
{
    return qEnvironmentVariable("VOXLARK_PROGRAM",
                                QFileInfo(QStringLiteral(VOXLARK_ASR_PROBE)).dir().filePath(QStringLiteral("voxlark")));
}

// A home folder made once per size and kept for the whole run;
// VOXLARK_BENCH_HOME names one made earlier with --make-home (10,000
// attempts), to spare the making on repeated runs.
QString homeWith(int records)
{
    if (records == 10'000 && qEnvironmentVariableIsSet("VOXLARK_BENCH_HOME"))
        return qEnvironmentVariable("VOXLARK_BENCH_HOME");
    static std::map<int, std::unique_ptr<QTemporaryDir>> homes;
    std::unique_ptr<QTemporaryDir> &dir = homes[records];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        bench::makePracticeHome(dir->path(), records);
    }
    return dir->path();
}

// One connection for the whole run, made before the application's own.
// It watches for the program's windows as they are mapped.
WindowClock *mapWatch = nullptr;

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// An X server to start the program on and a watch for its windows, or the
// benchmark is skipped with the reason.
bool xReady(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/with-x-server");
        return false;
    }
    if (!mapWatch || !mapWatch->ok()) {
        state.SkipWithError("cannot reach the X server");
        return false;
    }
    return true;
}

void BM_ExecToMainWindowMapped(benchmark::State &state)
{
    if (!xReady(state))
        return;
    const QString home = homeWith(int(state.range(0)));
    WindowClock &watch = *mapWatch;
    for (auto _ : state) {
        watch.drain();
        const Clock::time_point start = Clock::now();
        bench::Program program(bench::Launch{programPath(), home, QString(), false});
        const xcb_window_t window = watch.waitForWindowOf(program.pid(), start + std::chrono::seconds(30), false);
        const double seconds = secondsSince(start);
        if (!window) {
            state.SkipWithError("the main window was not mapped");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ExecToMainWindowMapped)
    ->Arg(0)
    ->Arg(10'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: 1 to restore the data folder from a "cp -a" copy before each
// start (outside the timed span), 0 for the start as usual.
void BM_ExecWithLargeBanksToMainWindowMapped(benchmark::State &state)
{
    if (!xReady(state))
        return;
    static std::unique_ptr<QTemporaryDir> made;
    if (!made) {
        made = std::make_unique<QTemporaryDir>();
        makeHomeWithBanks(made->path());
    }
    const QString home = made->path();
    const QString data = home + QStringLiteral("/Documents/voxlark");
    const bool restored = state.range(0) != 0;
    WindowClock &watch = *mapWatch;
    double peak = 0;
    for (auto _ : state) {
        if (restored) {
            const QString copy = data + QStringLiteral(".restore");
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), data, copy}) != 0
                || !QDir(data).removeRecursively() || !QDir().rename(copy, data)) {
                state.SkipWithError("the data folder could not be copied back");
                return;
            }
        }
        watch.drain();
        const Clock::time_point start = Clock::now();
        bench::Program program(bench::Launch{programPath(), home, QString(), false});
        const xcb_window_t window = watch.waitForWindowOf(program.pid(), start + std::chrono::seconds(30), false);
        const double seconds = secondsSince(start);
        if (!window) {
            state.SkipWithError("the main window was not mapped");
            return;
        }
        state.SetIterationTime(seconds);
        // The first page's lists are filled once shown; its peak counts.
        ::usleep(1'500'000);
        peak = std::max(peak, peakMiBOf(program.pid()));
    }
    state.counters["peakMiB"] = peak;
}
BENCHMARK(BM_ExecWithLargeBanksToMainWindowMapped)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("restored")
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Drops the pages of every file under the folder from the kernel's file
// cache (only these files: nothing else on the machine is touched), as a
// busy machine's memory pressure would.
void evictFromFileCache(const QString &folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Arguments: the number of attempts, and 1 to start each program with the
// history's files out of the file cache (cold) or 0 to leave them (warm).
// "slowestMs" is the slowest visit of the repetition; in the "_max" row of a
// run with repetitions, the slowest visit of them all.
void BM_HistoryKeyToListFilled(benchmark::State &state)
{
    if (!xReady(state))
        return;
    const QString home = homeWith(int(state.range(0)));
    const bool cold = state.range(1) != 0;
    WindowClock &watch = *mapWatch;
    double slowest = 0;
    for (auto _ : state) {
        watch.drain();
        // Cold: the history's files are not in the file cache when the
        // program starts (and starts reading them).
        if (cold)
            evictFromFileCache(home + QStringLiteral("/Documents"));
        bench::Program program(bench::Launch{programPath(), home, QString(), false});
        const xcb_window_t window =
            watch.waitForWindowOf(program.pid(), Clock::now() + std::chrono::seconds(30), false);
        if (!window) {
            state.SkipWithError("the main window was not mapped");
            return;
        }
        // Settled: the window drawn and idle, as when a learner reaches for
        // the keyboard.
        ::usleep(1'500'000);
        if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)})) {
            state.SkipWithError("xdotool could not focus the window");
            return;
        }
        const Clock::time_point start = Clock::now();
        if (!watch.pressWithControl('5')) {
            state.SkipWithError("the X server took no key press from its test extension");
            return;
        }
        if (!program.waitForLine("history list filled", start + std::chrono::seconds(30))) {
            state.SkipWithError("the history list was not filled");
            return;
        }
        const double seconds = secondsSince(start);
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["slowestMs"] = slowest * 1000;
}
BENCHMARK(BM_HistoryKeyToListFilled)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Iterations(5)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--make-home") == 0) {
        QCoreApplication core(argc, argv);
        bench::makePracticeHome(QString::fromLocal8Bit(argv[2]), 10'000);
        return 0;
    }
    // A home with the two large banks and no attempts, to look at one start
    // closely (strace, perf) outside the benchmark.
    if (argc == 3 && qstrcmp(argv[1], "--make-bank-home") == 0) {
        QCoreApplication core(argc, argv);
        return makeHomeWithBanks(QString::fromLocal8Bit(argv[2]));
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        mapWatch = new WindowClock;
    qputenv("QT_SCALE_FACTOR", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::applyFixedLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
