/*
 * Drives the real program as a separate process on a private session bus and a temporary home.
 * start() must succeed before launch(), because environment() hands the bus address it reads to
 * the program and to the helper tools. Searches run a Python script that reads the accessibility
 * tree and answers with an exit code and text; the coordinates it prints feed xdotool, which moves
 * the mouse and types. Failed searches leave a dump beside the screenshots, numbered by the same
 * counter.
 */
#include "E2EDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace lark::test {

namespace {

// %1 is the folder for the bus socket and %2 the one folder of startable services. The policy lets
// every client own names and send to every other, so access is limited by who can reach the
// socket.
const char *const kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

QString finder()
{
    return QStringLiteral(VOXLARK_SOURCE_DIR "/tests/e2e/atspi_find.py");
}

} // namespace

E2EDesktop::E2EDesktop(QString shotsDir) : m_shots(std::move(shotsDir))
{
    // The whole folder is deleted, not just old pictures, so shotsDir must hold nothing else.
    QDir(m_shots).removeRecursively();
    QDir().mkpath(m_shots);
}

// The program goes first, while its bus still exists. The temporary folders are members and are
// removed after this body, when both processes have been told to end.
E2EDesktop::~E2EDesktop()
{
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished(10'000);
    }
    if (m_busDaemon) {
        m_busDaemon->terminate();
        if (!m_busDaemon->waitForFinished(5'000)) {
            m_busDaemon->kill();
            m_busDaemon->waitForFinished(5'000);
        }
    }
}

bool E2EDesktop::start(QString *why)
{
    if (!m_home.isValid() || !m_bus.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // Checked up front because clickAt, key, type and shot ignore the result of run: a missing
    // tool would otherwise show up only as a search that times out.
    for (const char *tool : {"dbus-daemon", "xdotool", "import"}) {
        if (run(QStringLiteral("which"), {QString::fromLatin1(tool)}, QProcessEnvironment::systemEnvironment())
            == std::nullopt) {
            *why = QStringLiteral("%1 is not installed (scripts/bootstrap installs it)").arg(QString::fromLatin1(tool));
            return false;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *why = QStringLiteral("no X display: run under scripts/with-x-server");
        return false;
    }
    // Only the accessibility bus can be started on this bus: no keyring, no
    // settings daemon, nothing of the machine's own session.
    const QString services = m_bus.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"),
                services + QStringLiteral("/org.a11y.Bus.service"));
    QFile config(m_bus.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // Both values go into one arg call, which replaces them in a single pass, so a "%2" inside the
    // first path would not be filled in by mistake.
    config.write(QString::fromUtf8(kBusConfig).arg(m_bus.path(), services).toUtf8());
    config.close();
    m_busDaemon = std::make_unique<QProcess>();
    // With --nofork the daemon stays the direct child, so the destructor's terminate reaches it.
    // --print-address=1 writes the address to standard output, where it is read below.
    m_busDaemon->start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    if (!m_busDaemon->waitForStarted(10'000)) {
        *why = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    const QDeadlineTimer deadline(10'000);
    // Waits for a complete line, in steps of up to 200 ms, since reading earlier could give no
    // address or half of one.
    while (!m_busDaemon->canReadLine() && !deadline.hasExpired())
        m_busDaemon->waitForReadyRead(200);
    m_busAddress = QString::fromUtf8(m_busDaemon->readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        *why = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_busDaemon->readAllStandardError());
        return false;
    }
    const QString runtime = homePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // A runtime folder is expected to be open to its owner alone; environment() passes this same
    // path as XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// Built afresh on each call, so a value set through setExtraEnvironment reaches the next launch or
// tool but not a program already running.
QProcessEnvironment E2EDesktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), homePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), homePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homePath(QStringLiteral("run")));
    // An inherited value could point to a documents folder outside the temporary home.
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // xdotool and import work on an X display, so the program must open its windows there even
    // when the machine's own session uses Wayland.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("VOXLARK_REDUCE_MOTION"), QStringLiteral("1"));
    // An inherited scale would make widget sizes and screenshots depend on the machine.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("LARK_ASR_PROBE"));
    // Added last, so an extra value replaces one set above under the same name.
    for (const QString &name : m_extra.keys())
        env.insert(name, m_extra.value(name));
    return env;
}

bool E2EDesktop::launch(QString *why)
{
    // The program is expected in the same folder as the probe, whose path is fixed at build time.
    const QString program = QFileInfo(QStringLiteral(VOXLARK_ASR_PROBE)).dir().filePath(QStringLiteral("voxlark"));
    // Replaces the QProcess of an earlier launch. The home folder stays, so a launch after
    // killHard finds the data the killed program left.
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(environment());
    m_app->setProcessChannelMode(QProcess::MergedChannels);
    m_app->start(program, {});
    if (!m_app->waitForStarted(15'000)) {
        *why = QStringLiteral("voxlark did not start: ") + m_app->errorString();
        return false;
    }
    // The window's title is the shown page's ("禾声" on the first start, a
    // page's name once a user exists): any window of the program will do.
    if (!find(QStringLiteral("frame"), QStringLiteral("~"), 60)) {
        *why = QStringLiteral("no window came up: ") + programOutput();
        return false;
    }
    return true;
}

// SIGKILL cannot be handled, so the program gets no chance to save or tidy up. Waiting for its end
// keeps a following launch from overlapping with it on the same home.
void E2EDesktop::killHard()
{
    if (!m_app)
        return;
    ::kill(static_cast<pid_t>(m_app->processId()), SIGKILL);
    m_app->waitForFinished(15'000);
}

// A program that is not running counts as success, however it ended. Otherwise it must exit by
// itself within 20 seconds of SIGTERM; being ended by the signal gives false, but the exit code is
// not looked at.
bool E2EDesktop::quit()
{
    if (!m_app || m_app->state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(m_app->processId()), SIGTERM);
    return m_app->waitForFinished(20'000) && m_app->exitStatus() == QProcess::NormalExit;
}

// Reading consumes the output, so each call gives only what arrived since the last one. Standard
// error is included, because launch merges the channels.
QString E2EDesktop::programOutput()
{
    return m_app ? QString::fromUtf8(m_app->readAll()) : QString();
}

// One run of the search script. Gives its exit code, or -1 when it could not start or hung, and
// then leaves out untouched.
int E2EDesktop::findOnce(const QString &command, const QString &role, const QString &name, int timeoutSeconds,
                         QString *out)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(VOXLARK_PYTHON),
            {finder(), QStringLiteral("voxlark"), command, role, name, QString::number(timeoutSeconds)});
    // The script gets 30 seconds beyond its own timeout, so a timeout of 5 is cut off after 35
    // seconds, leaving room for it to start and report.
    if (!p.waitForFinished((timeoutSeconds + 30) * 1000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitCode();
}

// Repeats short searches until one succeeds or the time is up. Exit code 0 with four numbers is a
// hit; 3 with three words means the object is hidden in a viewport and gives a point to scroll at
// and a direction.
std::optional<E2EDesktop::Spot> E2EDesktop::find(const QString &role, const QString &name, int timeoutSeconds)
{
    const QDeadlineTimer deadline(timeoutSeconds * 1000);
    int scrolls = 0;
    while (true) {
        // Never below one second, so even a timeout of 0 makes one real attempt. The cap of 5
        // below returns control here often enough to check the deadline.
        const int left = std::max(1, int(deadline.remainingTime() / 1000));
        QString out;
        const int rc = findOnce(QStringLiteral("wait"), role, name, std::min(left, 5), &out);
        const QStringList parts = out.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (rc == 0 && parts.size() == 4)
            return Spot{parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()};
        // Scrolling jumps back past the deadline check, so the limit of 60 turns is what ends a
        // search whose object never comes into view.
        if (rc == 3 && parts.size() == 3 && scrolls < 60) {
            // A wheel turn over the viewport that hides it.
            ++scrolls;
            // X reports the wheel as buttons: 5 is a turn down, 4 a turn up. Three clicks are sent
            // at the given point.
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), parts[0], parts[1], QStringLiteral("click"), QStringLiteral("--repeat"),
                 QStringLiteral("3"), parts[2] == QLatin1String("down") ? QStringLiteral("5") : QStringLiteral("4")},
                environment());
            continue;
        }
        if (deadline.hasExpired()) {
            // The name becomes part of a file name, so slashes, which would point into a
            // subfolder, are removed and the rest is cut to 24 characters. QString(name) makes the
            // copy that remove changes.
            dump(QStringLiteral("missing-") + QString(name).remove(QLatin1Char('/')).left(24));
            return std::nullopt;
        }
    }
}

// True means the object was found and a click was sent to it, not that the program reacted;
// callers check that with another search.
bool E2EDesktop::click(const QString &role, const QString &name, int timeoutSeconds)
{
    const std::optional<Spot> spot = find(role, name, timeoutSeconds);
    if (!spot)
        return false;
    clickAt(spot->x, spot->y);
    return true;
}

// An object that would need scrolling gives exit code 3 and so counts as not showing.
bool E2EDesktop::shows(const QString &role, const QString &name)
{
    QString out;
    return findOnce(QStringLiteral("wait"), role, name, 0, &out) == 0;
}

// A failed script gives an empty list, the same as no object of that role.
QStringList E2EDesktop::names(const QString &role)
{
    const std::optional<QByteArray> out =
        run(QStringLiteral(VOXLARK_PYTHON), {finder(), QStringLiteral("voxlark"), QStringLiteral("names"), role},
            environment());
    return QString::fromUtf8(out.value_or(QByteArray())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The exit code is dropped, so an empty string can mean an empty text, no such object or a failed
// search.
QString E2EDesktop::textOf(const QString &role, const QString &name)
{
    QString out;
    findOnce(QStringLiteral("text"), role, name, 0, &out);
    return out;
}

QString E2EDesktop::valueOf(const QString &role, const QString &name)
{
    QString out;
    findOnce(QStringLiteral("value"), role, name, 0, &out);
    return out;
}

void E2EDesktop::clickAt(int x, int y)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
         QStringLiteral("1")},
        environment());
}

void E2EDesktop::key(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), keys},
        environment());
}

void E2EDesktop::type(const QString &text)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text},
        environment());
}

bool E2EDesktop::typeInto(const QString &role, const QString &name, const QString &text)
{
    return typeChecked(role, name, text, [&text](const QString &shown) { return shown == text; });
}

// Types and reads the field back, up to four times, until holds accepts its content. False means
// that the field was not found or that no attempt held.
bool E2EDesktop::typeChecked(const QString &role, const QString &name, const QString &text,
                             const std::function<bool(const QString &)> &holds)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!click(role, name))
            return false;
        // Clears what the field held before, including the wrong text of an earlier attempt.
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
        // Each attempt types more slowly, with 40, 160, 280 and then 400 ms between keys, to give
        // the program time to follow a changed key map.
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(40 + 120 * attempt), text},
            environment());
        QString out;
        findOnce(QStringLiteral("value"), role, name, 0, &out);
        if (holds(out))
            return true;
    }
    return false;
}

// The counter rises before use and is padded to two digits, so the first shot, named setup,
// becomes 01-setup.png and files sort in the order they were made. The path is returned even when
// the capture failed.
QString E2EDesktop::shot(const QString &name)
{
    const QString path =
        QDir(m_shots).filePath(QStringLiteral("%1-%2.png").arg(++m_shotNumber, 2, 10, QLatin1Char('0')).arg(name));
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment());
    return path;
}

// When the tree cannot be read, a file with a placeholder is still written, so the failed search
// leaves a trace.
void E2EDesktop::dump(const QString &name)
{
    const std::optional<QByteArray> tree = run(
        QStringLiteral(VOXLARK_PYTHON), {finder(), QStringLiteral("voxlark"), QStringLiteral("dump")}, environment());
    QFile out(
        QDir(m_shots).filePath(QStringLiteral("%1-%2.txt").arg(++m_shotNumber, 2, 10, QLatin1Char('0')).arg(name)));
    if (out.open(QIODevice::WriteOnly))
        out.write(tree.value_or(QByteArray("(no tree)")));
}

// Gives none for a program that cannot start, runs too long, crashes or exits with a code other
// than 0. Success without output is an empty array, which is why callers must test the optional
// and not its content.
std::optional<QByteArray> E2EDesktop::run(const QString &program, const QStringList &arguments,
                                          const QProcessEnvironment &env, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Collects the killed process before its QProcess is destroyed.
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

} // namespace lark::test
