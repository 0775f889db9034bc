// The slow paths as a learner meets them: the real build/bin/voxlark under an
// X server, on a home made for it, pinned to two CPUs (taskset -c 0,1); a key
// or a click put into the X server (XTest) and timed until the window's last
// repaint before a quiet gap of 2 s, 5 s where a bank of 100,000 texts is
// opened or the program starts (DAMAGE on the top-level window; the gap is
// not counted: VOXLARK_SETTLE_TRACE=1 prints every damage of a figure).
// Every repetition is a fresh process; each benchmark runs 10 repetitions and
// reports the median, the min and the max. "firstMs" is the first repaint
// after the input (the first answer seen). A click moves the pointer to its
// place and presses at once, as a hand does. A click on a list row is
// followed, 500 ms later, by Qt's own repaint of that row (the list waits out
// a double click before it scrolls to the row, and repaints the row even when
// nothing moves): that lone repaint is not the page's answer, and is reported
// apart as "rowMs" instead of in the figure.
//
// Where a click needs a place on the screen (a bank's card, a text's row, a
// button), a first start with the accessibility bridge on finds it, as a
// screen reader would (tests/e2e/atspi_find.py); the timed starts run without
// the bridge, except the screen-reader path. Those starts and their clients
// use a session bus of the run's own that can start the accessibility bus and
// nothing else. The whole program needs an X server:
//   scripts/with-x-server build-bench/bench/bench_RealWindowBench
// One path (the rest the same way, with its benchmark's name):
//   the calendar (Ctrl+4, 10,000 attempts, a streak of ~2,900 days), idle
//   and with two busy loops on the same CPUs:
//     scripts/with-x-server build-bench/bench/bench_RealWindowBench --benchmark_filter=CalendarKey
//   the 100,000-text bank's card in "题库管理" until its list is painted:
//     scripts/with-x-server build-bench/bench/bench_RealWindowBench --benchmark_filter=LargeBankCardClick
//   a bank text of one 200 KB line (open it, then the next click, then
//   handed to read aloud and to retell):
//     scripts/with-x-server build-bench/bench/bench_RealWindowBench --benchmark_filter=LongLine
//   a click on a text of the 100,000-text bank while a client walks the
//   window through the accessibility bus:
//     scripts/with-x-server build-bench/bench/bench_RealWindowBench --benchmark_filter=ScreenReaderRowClick
//   refusing a package chosen again in the file-open panel, with the 60 MB
//   bank stored:
//     scripts/with-x-server build-bench/bench/bench_RealWindowBench --benchmark_filter=PackageRefused
//   the first start after "cp -a" of the data folder against a normal start
//   (process start to the window mapped and settled; peakMiB):
//     scripts/with-x-server build-bench/bench/bench_RealWindowBench --benchmark_filter=StartSettled
// VOXLARK_PROGRAM names another program (an earlier build); VOXLARK_BENCH_HOME
// a home made earlier by "bench_StartupBench --make-home DIR" (the calendar's);
// VOXLARK_BENCH_BANKS_HOME one made by "bench_RealWindowBench --make-banks-home
// DIR" (the banks').
#include "content/BankStore.h"
#include "shell/WindowClock.h"
#include "support/LargeBank.h"
#include "support/PracticeHome.h"
#include "support/ui/WindowFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

using namespace lark;
using namespace lark::bench;
using namespace std::chrono_literals;

namespace {

// A page that reads on a worker paints at once and again when the worker is
// done: the gap must outlast the worker, or the figure stops at the first
// paint. It costs the run time, not the figure (VOXLARK_SETTLE_MS sets it).
const std::chrono::milliseconds kGap{
    qEnvironmentVariableIntValue("VOXLARK_SETTLE_MS") > 0 ? qEnvironmentVariableIntValue("VOXLARK_SETTLE_MS") : 2000};
// Opening a bank of 100,000 texts paints at once (the library says what is
// being opened) and reads the bank on a worker before the list is painted; a
// start paints its first page and then what its workers read.
const std::chrono::milliseconds kOpenGap = std::max(kGap, std::chrono::milliseconds(5000));
const QString kCpus = QStringLiteral("0,1");

QString programPath()
{
    return qEnvironmentVariable("VOXLARK_PROGRAM",
                                QFileInfo(QStringLiteral(VOXLARK_ASR_PROBE)).dir().filePath(QStringLiteral("voxlark")));
}

// The calendar's home: 10,000 attempts.
QString historyHome()
{
    if (qEnvironmentVariableIsSet("VOXLARK_BENCH_HOME"))
        return qEnvironmentVariable("VOXLARK_BENCH_HOME");
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        bench::makePracticeHome(dir->path(), 10'000);
    }
    return dir->path();
}

// The banks' home: a bank of 100,000 texts, one of about 60 MB (8,000 long
// texts), and one whose first text is a single line of about 200 KB.
void makeBanksHome(const QString &home)
{
    bench::makePracticeHome(home, 0);
    {
        const BankStore store(home + QStringLiteral("/Documents/voxlark/users/") + test::SessionEnvironment::userName);
        store.save(bench::largeBank(QStringLiteral("big"), QStringLiteral("十万条"), 100'000, 1));
        store.save(bench::largeBank(QStringLiteral("heavy"), QStringLiteral("长文"), 8'000, 103));
        BankCollection line = bench::largeBank(QStringLiteral("line"), QStringLiteral("一行"), 2, 1);
        line.items[0].title = QStringLiteral("一行长文");
        line.items[0].text = QStringLiteral("这是一段没有换行的很长的正文，读起来不难，").repeated(7'000);
        line.items[1].title = QStringLiteral("短文");
        store.save(line);
        // A package already imported once, so that choosing it again is
        // refused.
        QDir().mkpath(home + QStringLiteral("/pkg"));
        QFile bank(home + QStringLiteral("/pkg/a.json"));
        QFile package(home + QStringLiteral("/pkg/small.package.json"));
        if (bank.open(QIODevice::WriteOnly) && package.open(QIODevice::WriteOnly)) {
            bank.write(R"({"name":"小题库","items":[{"title":"一","text":"第一段文字"}]})");
            package.write(R"({"name":"小包","children":[{"collection":"a.json"}]})");
            bank.close();
            package.close();
            (void)store.importPackage(package.fileName());
        }
        (void)store.summaries();
    }
}

// VOXLARK_BENCH_BANKS_HOME names one made earlier with --make-banks-home.
QString banksHome()
{
    if (qEnvironmentVariableIsSet("VOXLARK_BENCH_BANKS_HOME"))
        return qEnvironmentVariable("VOXLARK_BENCH_BANKS_HOME");
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        makeBanksHome(dir->path());
    }
    return dir->path();
}

WindowClock *xServer = nullptr;

bool xReady(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/with-x-server");
        return false;
    }
    if (!xServer || !xServer->ok()) {
        state.SkipWithError("cannot reach the X server, or it has no DAMAGE extension");
        return false;
    }
    return true;
}

// A started program with its window up and quiet.
struct Running {
    std::unique_ptr<Program> program;
    xcb_window_t window = 0;
    Clock::time_point started;
    QString why;
};

Running start(const QString &home, bool accessible = false)
{
    Running r;
    xServer->drain();
    r.started = Clock::now();
    r.program = std::make_unique<Program>(Launch{programPath(), home, kCpus, accessible});
    r.window = xServer->waitForWindowOf(r.program->pid(), Clock::now() + 60s);
    if (!r.window)
        r.why = QStringLiteral("the main window was not mapped");
    return r;
}

bool focus(xcb_window_t window)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)})
        == 0;
}

struct Place {
    int x = 0, y = 0;
};

// The key or click, then the time until the window settles; nullopt (and the
// benchmark skipped) when nothing was painted.
template <typename Act>
std::optional<double> timed(benchmark::State &state, Running &r, Act act, std::chrono::milliseconds gap = kGap,
                            std::optional<Place> clicked = std::nullopt)
{
    r.program->drain();
    if (!xServer->quiet(kGap, Clock::now() + 60s)) {
        state.SkipWithError("the window never came to rest");
        return std::nullopt;
    }
    xServer->drain();
    const Clock::time_point from = Clock::now();
    if (!act()) {
        state.SkipWithError("the X server took no input from its test extension");
        return std::nullopt;
    }
    Clock::time_point first;
    std::vector<Damage> damages;
    Clock::time_point last = xServer->settled(gap, from + 120s, &first, &damages);
    if (last == Clock::time_point{}) {
        state.SkipWithError("the window did not repaint");
        return std::nullopt;
    }
    // The first answer the learner sees, beside the settled figure.
    state.counters["firstMs"] = msBetween(from, first);
    // A list view waits a double-click interval and 100 ms after a click on
    // a row (500 ms by default), in case a second click follows, and then
    // scrolls to the row, repainting it even where nothing moves. That lone
    // repaint of the clicked row is Qt's, not the page's answer: it is left
    // out of the figure and reported apart as rowMs.
    if (clicked) {
        while (damages.size() > 1) {
            const Damage &row = damages.back();
            const Damage &before = damages[damages.size() - 2];
            const bool late = row.at - from >= 450ms && row.at - before.at >= 300ms;
            if (!late || !row.contains(clicked->x, clicked->y) || row.height > 120)
                break;
            state.counters["rowMs"] = msBetween(from, row.at);
            damages.pop_back();
        }
        last = damages.back().at;
    }
    return msBetween(from, last);
}

void spread(benchmark::internal::Benchmark *b)
{
    b->Iterations(1)
        ->Repetitions(10)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Argument: the number of busy loops pinned to the program's two CPUs.
void BM_CalendarKey(benchmark::State &state)
{
    if (!xReady(state))
        return;
    const QString home = historyHome();
    for (auto _ : state) {
        Running r = start(home);
        if (!r.why.isEmpty() || !xServer->quiet(kGap, Clock::now() + 60s) || !focus(r.window)) {
            state.SkipWithError("the window did not come up");
            return;
        }
        BusyLoops busy(int(state.range(0)), {0, 1});
        const auto ms = timed(state, r, [] { return xServer->pressWithControl('4'); });
        if (!ms)
            return;
        state.SetIterationTime(*ms / 1000);
    }
}
BENCHMARK(BM_CalendarKey)->Arg(0)->Arg(2)->ArgName("busyLoops")->Apply(spread);

// Places found through the accessibility bus, in the window's coordinates.
// The centre of the first showing object of the role and name (see
// atspi_find.py) in the window of the running program.
std::optional<Place> find(Running &r, const QString &role, const QString &name)
{
    QProcess finder;
    finder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VOXLARK_SOURCE_DIR "/tests/e2e/atspi_find.py"), QStringLiteral("voxlark"),
                  QStringLiteral("wait"), role, name, QStringLiteral("60")});
    if (!finder.waitForFinished(90'000) || finder.exitCode() != 0)
        return std::nullopt;
    const QStringList parts = QString::fromUtf8(finder.readAllStandardOutput()).split(QLatin1Char(' '));
    int ox = 0, oy = 0;
    if (parts.size() < 2 || !xServer->originOf(r.window, &ox, &oy))
        return std::nullopt;
    return Place{parts[0].toInt() - ox, parts[1].toInt() - oy};
}

bool clickAt(xcb_window_t window, Place at)
{
    return xServer->moveTo(window, at.x, at.y) && xServer->click();
}

// A click as a learner makes it: the pointer already over the place (its
// hover repaint and tooltip left to settle, untimed), then the button.
std::optional<double> timedClick(benchmark::State &state, Running &r, Place at, std::chrono::milliseconds gap = kGap)
{
    return timed(
        state, r, [&] { return xServer->moveTo(r.window, at.x, at.y) && xServer->click(); }, gap, at);
}

struct BankPlaces {
    QString why;
    Place bigCard, lineCard, importButton, bigRow[2], longRow, shortRow, toReadAloud, toRetell;
};

// Finds, once, every place the bank paths click: a start with the bridge on
// walks the way they go.
const BankPlaces &bankPlaces()
{
    static BankPlaces *places = [] {
        auto *p = new BankPlaces;
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            p->why = QStringLiteral("needs dbus-daemon, to find the places through the accessibility bus");
            return p;
        }
        const QString home = banksHome();
        const auto step = [&](Running &r, Place *into, const QString &role, const QString &name, bool click) {
            if (!p->why.isEmpty())
                return;
            const auto found = find(r, role, name);
            if (!found) {
                p->why = QStringLiteral("could not find %1 through the accessibility bus").arg(name);
                return;
            }
            *into = *found;
            if (click && (!clickAt(r.window, *found) || !xServer->quiet(kGap, Clock::now() + 60s)))
                p->why = QStringLiteral("the click on %1 did not settle").arg(name);
        };
        {
            Running r = start(home, true);
            if (!r.why.isEmpty() || !xServer->quiet(kGap, Clock::now() + 60s) || !focus(r.window)
                || !xServer->pressWithControl('6')) {
                p->why = QStringLiteral("the bank page did not come up");
                return p;
            }
            step(r, &p->lineCard, QStringLiteral("*"), QStringLiteral("~一行"), false);
            step(r, &p->importButton, QStringLiteral("push button"), QStringLiteral("导入 JSON / 题库包"), false);
            step(r, &p->bigCard, QStringLiteral("*"), QStringLiteral("~十万条"), true);
            // The texts come once the worker has read the bank: the finder
            // waits for them.
            step(r, &p->bigRow[0], QStringLiteral("list item"), QStringLiteral("~第 2 篇"), false);
            step(r, &p->bigRow[1], QStringLiteral("list item"), QStringLiteral("~第 3 篇"), false);
        }
        {
            Running r = start(home, true);
            if (!r.why.isEmpty() || !xServer->quiet(kGap, Clock::now() + 60s) || !focus(r.window)
                || !xServer->pressWithControl('6')) {
                p->why = QStringLiteral("the bank page did not come up");
                return p;
            }
            step(r, &p->lineCard, QStringLiteral("*"), QStringLiteral("~一行"), true);
            step(r, &p->shortRow, QStringLiteral("list item"), QStringLiteral("~短文"), false);
            step(r, &p->longRow, QStringLiteral("list item"), QStringLiteral("~一行长文"), true);
            step(r, &p->toReadAloud, QStringLiteral("push button"), QStringLiteral("去朗读"), false);
            step(r, &p->toRetell, QStringLiteral("push button"), QStringLiteral("去复述"), false);
        }
        return p;
    }();
    return *places;
}

// The program started on the banks' home, on the bank page and quiet.
Running onBankPage(benchmark::State &state, bool accessible = false)
{
    Running r = start(banksHome(), accessible);
    if (r.why.isEmpty()
        && (!xServer->quiet(kGap, Clock::now() + 60s) || !focus(r.window) || !xServer->pressWithControl('6')
            || !xServer->quiet(kGap, Clock::now() + 60s)))
        r.why = QStringLiteral("the bank page did not come up");
    if (!r.why.isEmpty())
        state.SkipWithError(r.why.toStdString().c_str());
    return r;
}

bool placesReady(benchmark::State &state)
{
    if (!xReady(state))
        return false;
    if (!bankPlaces().why.isEmpty()) {
        state.SkipWithError(bankPlaces().why.toStdString().c_str());
        return false;
    }
    return true;
}

void BM_LargeBankCardClick(benchmark::State &state)
{
    if (!placesReady(state))
        return;
    const BankPlaces &at = bankPlaces();
    for (auto _ : state) {
        Running r = onBankPage(state);
        if (!r.why.isEmpty())
            return;
        const double before = statusMiBOf(r.program->pid(), "VmRSS");
        const auto ms = timedClick(state, r, at.bigCard, kOpenGap);
        if (!ms)
            return;
        state.SetIterationTime(*ms / 1000);
        // What the open bank holds, and the most the program held meanwhile.
        state.counters["openMiB"] = statusMiBOf(r.program->pid(), "VmRSS") - before;
        state.counters["peakMiB"] = peakMiBOf(r.program->pid());
    }
}
BENCHMARK(BM_LargeBankCardClick)->Apply(spread);

// Argument: what is timed. 0: the click on the bank's card; 1: the click on
// its 200 KB text; 2: the next click (the short text); 3: "去朗读" with the
// long text open; 4: "去复述" with it open. The steps before the timed one
// run untimed, each until the window is quiet.
void BM_LongLine(benchmark::State &state)
{
    if (!placesReady(state))
        return;
    const BankPlaces &at = bankPlaces();
    const int timedStep = int(state.range(0));
    const Place steps[] = {at.lineCard, at.longRow, at.shortRow, at.toReadAloud, at.toRetell};
    for (auto _ : state) {
        Running r = onBankPage(state);
        if (!r.why.isEmpty())
            return;
        const std::vector<int> before = timedStep == 0 ? std::vector<int>{}
                                      : timedStep == 1 ? std::vector<int>{0}
                                                       : std::vector<int>{0, 1};
        for (const int s : before)
            if (!clickAt(r.window, steps[s]) || !xServer->quiet(kGap, Clock::now() + 120s)) {
                state.SkipWithError("a step before the timed one did not settle");
                return;
            }
        {
            const int s = timedStep;
            const auto ms = timedClick(state, r, steps[s]);
            if (!ms)
                return;
            state.SetIterationTime(*ms / 1000);
        }
    }
}
BENCHMARK(BM_LongLine)->DenseRange(0, 4)->ArgName("step")->Apply(spread);

// A package that was imported before chosen again in the file-open panel,
// with the 60 MB bank stored: from the key that accepts the panel (its path
// typed into it untimed) until the window, showing the refusal, settles.
void BM_PackageRefused(benchmark::State &state)
{
    if (!placesReady(state))
        return;
    const BankPlaces &at = bankPlaces();
    const QString package = banksHome() + QStringLiteral("/pkg/small.package.json");
    for (auto _ : state) {
        Running r = onBankPage(state);
        if (!r.why.isEmpty())
            return;
        if (!clickAt(r.window, at.importButton)) {
            state.SkipWithError("the import button took no click");
            return;
        }
        const xcb_window_t panel = xServer->waitForWindowOf(r.program->pid(), Clock::now() + 60s, false);
        if (!panel || !focus(panel)
            || QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), package})
                   != 0) {
            state.SkipWithError("the file-open panel did not come up");
            return;
        }
        const auto ms = timed(state, r, [] { return xServer->press(0xff0d); }); // Return
        if (!ms)
            return;
        state.SetIterationTime(*ms / 1000);
    }
}
BENCHMARK(BM_PackageRefused)->Apply(spread);

// A click on one of two texts of the open 100,000-text bank. Argument 1: the
// bridge on and a client walking the window's whole tree over and over, as a
// screen reader following the window does ("walks": the complete walks of
// the repetition); 0: the same click with no bridge, to compare with.
void BM_ScreenReaderRowClick(benchmark::State &state)
{
    if (!placesReady(state))
        return;
    const BankPlaces &at = bankPlaces();
    const bool reader = state.range(0) != 0;
    int row = 0;
    int walks = 0;
    for (auto _ : state) {
        Running r = onBankPage(state, reader);
        if (!r.why.isEmpty())
            return;
        if (!clickAt(r.window, at.bigCard) || !xServer->quiet(kOpenGap, Clock::now() + 120s)) {
            state.SkipWithError("the bank did not open");
            return;
        }
        if (!reader) {
            row = 1 - row;
            const auto ms = timedClick(state, r, at.bigRow[row]);
            if (!ms)
                return;
            state.SetIterationTime(*ms / 1000);
            continue;
        }
        QProcess walker;
        walker.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("while :; do /usr/bin/python3 '%1' voxlark dump >/dev/null && echo walked; done")
                          .arg(QStringLiteral(VOXLARK_SOURCE_DIR "/tests/e2e/atspi_find.py"))});
        // Once one walk is through, the client is under way.
        if (!walker.waitForReadyRead(120'000)) {
            state.SkipWithError("the accessibility client could not read the window");
            return;
        }
        row = 1 - row;
        const auto ms = timedClick(state, r, at.bigRow[row]);
        walker.kill();
        walker.waitForFinished(10'000);
        walks += int(walker.readAllStandardOutput().count("walked"));
        if (!ms)
            return;
        state.SetIterationTime(*ms / 1000);
    }
    state.counters["walks"] = walks;
}
BENCHMARK(BM_ScreenReaderRowClick)->Arg(0)->Arg(1)->ArgName("reader")->Apply(spread);

// Argument: 1 to restore the data folder from a "cp -a" copy before each
// start (untimed), 0 for a normal start. Timed from the process start until
// the window, mapped, has settled; "peakMiB" is the resident high-water mark
// then.
void BM_StartSettled(benchmark::State &state)
{
    if (!xReady(state))
        return;
    const QString home = banksHome();
    const QString data = home + QStringLiteral("/Documents/voxlark");
    double peak = 0;
    for (auto _ : state) {
        if (state.range(0) != 0) {
            const QString copy = data + QStringLiteral(".restore");
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), data, copy}) != 0
                || !QDir(data).removeRecursively() || !QDir().rename(copy, data)) {
                state.SkipWithError("the data folder could not be copied back");
                return;
            }
        }
        Running r = start(home);
        if (!r.why.isEmpty()) {
            state.SkipWithError(r.why.toStdString().c_str());
            return;
        }
        const Clock::time_point last = xServer->settled(kOpenGap, Clock::now() + 120s);
        if (last == Clock::time_point{}) {
            state.SkipWithError("the window did not paint");
            return;
        }
        state.SetIterationTime(msBetween(r.started, last) / 1000);
        peak = std::max(peak, peakMiBOf(r.program->pid()));
    }
    state.counters["peakMiB"] = peak;
}
BENCHMARK(BM_StartSettled)->Arg(0)->Arg(1)->ArgName("restored")->Apply(spread);

// A session bus of the run's own that can start the accessibility bus and
// nothing else (no keyring, nothing of the machine's session), for the starts
// with the bridge on and the clients that read them.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString services = m_dir.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"),
                    services + QStringLiteral("/org.a11y.Bus.service"));
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<servicedir>%2</servicedir><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.path(), services)
                .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10'000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10'000)) {
        }
        const QByteArray address = m_daemon.readLine().trimmed();
        if (!address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5'000))
            m_daemon.kill();
        m_daemon.waitForFinished(5'000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        xServer = new WindowClock;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--make-banks-home") == 0) {
        makeBanksHome(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    const auto bus = std::make_unique<PrivateBus>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
