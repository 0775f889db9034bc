/*
 * Runs a pulseaudio daemon as a child process in a temporary folder and queries it through pactl.
 * start() prepares the folders and the child's environment, launches the daemon, then polls until
 * the socket exists and pactl names the null sink. Only then does it change this process's own
 * PULSE_SERVER. stop() ends the child, and both the destructor and the timeout path go through it.
 */
#include "support/PulseAudioServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace lark::test {

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

bool PulseAudioServer::start(QString *why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        *why = QStringLiteral("pulseaudio is not installed (scripts/bootstrap installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // The XDG convention wants the runtime folder open to its owner alone, that is mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = runtime + QStringLiteral("/native");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // The child must not inherit a pointer to the desktop's own sound server or session bus.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    // The daemon logs to stderr, so merging the channels puts that log where readAll() looks for
    // the failure messages.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // No default script: only the socket and the null sink, no device
    // detection, no session bus, no idle exit.
    m_process->start(program,
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                      QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                      QStringLiteral("-L"),
                      QStringLiteral("module-null-sink sink_name=%1").arg(QString::fromUtf8(sinkName))});
    if (!m_process->waitForStarted(10000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // Set before the polling starts, because pactl() hands this address to the process it runs.
    m_address = QStringLiteral("unix:") + socket;

    // Ready once pactl gets an answer.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            *why = QStringLiteral("pulseaudio exited: ") + QString::fromLocal8Bit(m_process->readAll());
            m_process.reset();
            return false;
        }
        // The socket check comes first so that pactl is not launched while there is nothing to
        // connect to. A reply naming the sink shows that both modules loaded, not just the socket
        // one.
        if (QFileInfo::exists(socket) && pactl({QStringLiteral("info")}).contains(sinkName)) {
            qputenv("PULSE_SERVER", m_address.toLocal8Bit());
            return true;
        }
        QThread::msleep(50);
    }
    *why = QStringLiteral("pulseaudio did not answer: ") + QString::fromLocal8Bit(m_process->readAll());
    // The log has to be read before this call, since stop() destroys the process object.
    stop();
    return false;
}

void PulseAudioServer::stop()
{
    // Covers a server that never started and a second call, such as the destructor's after an
    // explicit stop().
    if (!m_process)
        return;
    m_process->terminate();
    // A polite request gets five seconds before the kill; the second wait collects the child
    // before its QProcess goes away.
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

QByteArray PulseAudioServer::pactl(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    // A timeout or a non-zero exit gives an empty result, which start() reads as "not ready yet".
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace lark::test
