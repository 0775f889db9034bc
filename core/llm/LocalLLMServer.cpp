#include "llm/LocalLLMServer.h"

#include "llm/HttpExchange.h"
#include "llm/LLMError.h"
#include "llm/LocalLLM.h"
#include "storage/ConfigStore.h"
#include "util/CancelToken.h"
#include "util/FileOps.h"
#include "util/Ids.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkRequest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <mutex>
#include <vector>

namespace lark {

namespace {

std::mutex g_pidLock;
qint32 g_runningPID = 0;     // guarded by g_pidLock
QByteArray g_runningKeyFile; // the running child's key file; guarded by g_pidLock

// A health answer is a few bytes; anything past this is not one.
constexpr qint64 kHealthBodyBytes = 64 * 1024;

void setRunningPID(qint32 pid, const QString &keyFile = QString())
{
    std::lock_guard lock(g_pidLock);
    g_runningPID = pid;
    g_runningKeyFile = pid > 0 ? QFile::encodeName(keyFile) : QByteArray();
}

// The executable of a process, as the kernel names it; empty when it cannot
// be read (no such process, or another user's).
QString executablePath(qint32 pid)
{
    char buffer[4096] = {};
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    QString path = QString::fromLocal8Bit(buffer, n);
    // A binary replaced by an update since it started.
    if (path.endsWith(QStringLiteral(" (deleted)")))
        path.chop(10);
    return path;
}

// A 32-bit decimal integer with an optional sign, digits only.
std::optional<qint32> parsePID(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = (t.front() == u'+' || t.front() == u'-') ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t.at(k) < u'0' || t.at(k) > u'9')
            return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return qint32(value);
}

QString withoutExtension(const QString &file)
{
    return LocalLLM::displayName(file);
}

} // namespace

// One start in progress, awaited by every acquirer of its key.
struct LocalLLMServer::Start {
    bool done = false;
    std::optional<LocalEndpoint> endpoint;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Holds the start by plain pointer: the caller keeps it alive. (A
    // braced aggregate with a destructor inside co_await is destroyed twice
    // by GCC 12, so the awaiter has a constructor and nothing to destroy.)
    struct Awaiter {
        explicit Awaiter(Start *s) : start(s) {}
        Start *start;
        bool await_ready() const noexcept { return start->done; }
        void await_suspend(std::coroutine_handle<> handle) { start->waiters.push_back(handle); }
        LocalEndpoint await_resume() const
        {
            if (start->error)
                std::rethrow_exception(start->error);
            return *start->endpoint;
        }
    };
};

LocalLLMServer::LocalLLMServer(QString baseFolder, QObject *parent) : QObject(parent), m_base(std::move(baseFolder))
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_active == 0)
            stop();
    });
    // The probe goes to our own loopback port, never through a proxy.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

LocalLLMServer::~LocalLLMServer()
{
    stop();
    // A child that is still ending is waited for here: its QProcess goes with
    // this object, and destroying one that runs would kill it with a warning.
    // It has had SIGTERM; one that ignores it for long is killed.
    const QList<QProcess *> children = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : children) {
        QObject::disconnect(process, nullptr, this, nullptr);
        if (process->state() == QProcess::NotRunning)
            continue;
        constexpr int kGraceMs = 5000;
        if (!process->waitForFinished(kGraceMs)) {
            process->kill();
            process->waitForFinished(-1);
        }
    }
}

LocalLLMServer &LocalLLMServer::shared()
{
    static LocalLLMServer *server = new LocalLLMServer(ConfigStore::defaultDirectory());
    return *server;
}

LocalServerAccess &LocalServerAccess::shared()
{
    return LocalLLMServer::shared();
}

QString LocalLLMServer::logPath() const
{
    return QDir(m_base).filePath(QStringLiteral("llm-server.log"));
}

QString LocalLLMServer::pidPath() const
{
    return QDir(m_base).filePath(QStringLiteral("llm-server.pid"));
}

QString LocalLLMServer::keyPath() const
{
    return QDir(m_base).filePath(QStringLiteral("llm-server.key"));
}

qint32 LocalLLMServer::runningPID()
{
    std::lock_guard lock(g_pidLock);
    return g_runningPID;
}

bool LocalLLMServer::admissionBlocked(const Key &key) const
{
    return (m_current && !(*m_current == key) && m_active > 0) || (m_startingKey && !(*m_startingKey == key));
}

QCoro::Task<LocalEndpoint> LocalLLMServer::acquire(QString file, bool thinking, CancelToken *cancel)
{
    const Key key{file, thinking};
    QPointer<CancelToken> token(cancel);
    m_idleTimer.stop();
    // A server for another key in use, or a start for another key under
    // way: wait for it to be released or finished.
    while (admissionBlocked(key))
        co_await sleepFor(m_timing.admissionPoll, token);

    ++m_active;
    if (m_current && *m_current == key && m_endpoint && m_process && m_process->state() != QProcess::NotRunning)
        co_return LocalEndpoint(*m_endpoint);

    std::shared_ptr<Start> start;
    if (m_starting && m_startingKey && *m_startingKey == key) {
        start = m_starting;
    } else {
        if (m_process)
            stop();
        start = std::make_shared<Start>();
        m_starting = start;
        m_startingKey = key;
        // The start runs on its own: a caller that gives up does not end it,
        // and every joined acquirer gets its outcome.
        runStart(start, key);
    }

    std::exception_ptr failure;
    LocalEndpoint endpoint;
    try {
        endpoint = co_await awaitStart(start);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_starting == start) {
        m_starting.reset();
        m_startingKey.reset();
    }
    if (failure) {
        --m_active;
        std::rethrow_exception(failure);
    }
    co_return endpoint;
}

QCoro::Task<LocalEndpoint> LocalLLMServer::awaitStart(std::shared_ptr<Start> start)
{
    co_return co_await Start::Awaiter(start.get());
}

QCoro::Task<void> LocalLLMServer::runStart(std::shared_ptr<Start> start, Key key)
{
    try {
        start->endpoint = co_await launch(key);
    } catch (...) {
        start->error = std::current_exception();
    }
    start->done = true;
    const auto waiters = std::move(start->waiters);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<void> LocalLLMServer::release()
{
    const qint64 n = m_active - 1;
    m_active = std::max<qint64>(n, 0);
    if (n > 0 || !m_process)
        co_return;
    m_idleTimer.start(std::chrono::milliseconds(qint64(std::max(m_idleTimeout, 0.0) * 1000.0)));
    co_return;
}

void LocalLLMServer::stop()
{
    m_idleTimer.stop();
    QPointer<QProcess> process = m_process;
    m_process.clear();
    m_endpoint.reset();
    m_current.reset();
    setRunningPID(0);
    removeRunFiles();
    if (!process)
        return;
    // No processExited() for this child any more; its QProcess goes once the
    // child has ended (destroying it earlier would kill and wait).
    disconnect(process, &QProcess::finished, this, nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        process->terminate();
}

void LocalLLMServer::terminateNow()
{
    qint32 pid;
    QByteArray keyFile;
    {
        std::lock_guard lock(g_pidLock);
        pid = g_runningPID;
        g_runningPID = 0;
        keyFile.swap(g_runningKeyFile);
    }
    if (pid > 0)
        ::kill(pid, SIGTERM);
    // The key is of no use once the server ends; it does not stay on disk
    // after the application has gone.
    if (!keyFile.isEmpty())
        ::unlink(keyFile.constData());
}

void LocalLLMServer::processExited(QProcess *process)
{
    if (process && m_process == process) {
        m_process.clear();
        m_endpoint.reset();
        m_current.reset();
        setRunningPID(0);
        removeRunFiles();
    }
    if (process)
        process->deleteLater();
}

void LocalLLMServer::removeRunFiles()
{
    QFile::remove(pidPath());
    QFile::remove(keyPath());
}

void LocalLLMServer::killStale()
{
    // A run that ended without cleaning up (a crash, a power cut) left its
    // server's key behind; no server of ours uses it any more.
    QFile::remove(keyPath());
    QFile file(pidPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto pid = parsePID(QString::fromUtf8(file.readAll()));
    file.close();
    if (!pid || *pid <= 1)
        return;
    if (executablePath(*pid).endsWith(QStringLiteral("/llama-server")))
        ::kill(*pid, SIGTERM);
    QFile::remove(pidPath());
}

quint16 LocalLLMServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw LLMError::localServer(QStringLiteral("无法分配端口"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                 && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    if (!ok)
        throw LLMError::localServer(QStringLiteral("无法分配端口"));
    return ntohs(address.sin_port);
}

QCoro::Task<bool> LocalLLMServer::healthy(quint16 port)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/health").arg(port));
    if (!url.isValid())
        co_return false;
    // Only the status counts; a body that never ends or never stops
    // dripping must not hold the start, which checks its own deadline only
    // between probes.
    const HttpExchange::Bounds bounds{m_timing.healthTimeout, m_timing.healthExchange, kHealthBodyBytes};
    HttpExchange exchange(m_network.get(QNetworkRequest(url)), bounds, nullptr);
    try {
        while (!exchange.atEnd()) {
            co_await exchange.waitForActivity();
            exchange.read();
        }
    } catch (const LarkError &) {
        co_return false;
    }
    co_return exchange.status() == 200 && exchange.reply()->error() == QNetworkReply::NoError;
}

void LocalLLMServer::writeKeyFile(const QString &apiKey)
{
    const QString path = keyPath();
    QFile::remove(path);
    // Created for the owner alone before anything is written into it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw files::writeError(path, files::reason(errno));
    const QByteArray bytes = apiKey.toUtf8() + '\n';
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    const int writeErrno = written < 0 ? errno : ENOSPC;
    ::close(fd);
    if (written != bytes.size()) {
        QFile::remove(path);
        throw files::writeError(path, files::reason(writeErrno));
    }
}

QCoro::Task<LocalEndpoint> LocalLLMServer::launch(Key key)
{
    if (!LocalLLM::isInstalled(key.file, m_base))
        throw LLMError::localModelMissing(key.file);
    const QString model = LocalLLM::modelPath(key.file, m_base);
    const auto dir = m_searchFolders ? LocalLLM::serverDirectory(*m_searchFolders) : LocalLLM::serverDirectory();
    if (!dir)
        throw LLMError::localServer(QStringLiteral("找不到 llama-server（应用包不完整）"));

    killStale();
    const quint16 port = freePort();
    const QString apiKey = ids::newUUID();
    QDir().mkpath(m_base);

    {
        QFile log(logPath());
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw files::writeError(logPath(), log);
    }
    writeKeyFile(apiKey);

    auto *process = new QProcess(this);
    process->setProgram(QDir(*dir).filePath(QStringLiteral("llama-server")));
    process->setArguments({
        QStringLiteral("-m"),
        model,
        QStringLiteral("--alias"),
        withoutExtension(key.file),
        QStringLiteral("--host"),
        QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"),
        QString::number(port),
        QStringLiteral("--api-key-file"),
        keyPath(),
        QStringLiteral("-c"),
        QStringLiteral("16384"),
        QStringLiteral("-np"),
        QStringLiteral("1"),
        QStringLiteral("-ngl"),
        QStringLiteral("99"),
        QStringLiteral("--jinja"),
        QStringLiteral("--reasoning"),
        key.thinking ? QStringLiteral("on") : QStringLiteral("off"),
        QStringLiteral("--no-webui"),
    });
    // Nothing of the application's environment is passed on.
    process->setProcessEnvironment(QProcessEnvironment());
    process->setWorkingDirectory(*dir);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(logPath(), QIODevice::Append);
    process->setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    // The child dies with the application, even after a crash.
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
    });
    connect(process, &QProcess::finished, this, [this, process] { processExited(process); });
    process->start();
    if (!process->waitForStarted()) {
        const QString reason = process->errorString();
        disconnect(process, nullptr, this, nullptr);
        process->deleteLater();
        QFile::remove(keyPath());
        throw FileError(QStringLiteral("无法启动 llama-server：") + reason);
    }

    m_process = process;
    const qint32 pid = qint32(process->processId());
    setRunningPID(pid, keyPath());
    try {
        files::writeAtomically(pidPath(), QByteArray::number(pid));
    } catch (const FileError &) {
        // Without the file only a crashed run's server is not found again.
    }

    QPointer<QProcess> child(process);
    const QString baseURL = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    const auto deadline = std::chrono::steady_clock::now() + m_timing.startDeadline;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            stop();
            throw LLMError::localServer(QStringLiteral("本地模型启动超时"));
        }
        if (!child || child->state() == QProcess::NotRunning)
            throw LLMError::localServer(QStringLiteral("本地模型启动失败，日志见 ")
                                        + QFileInfo(logPath()).absoluteFilePath());
        if (co_await healthy(port)) {
            // The probe is answered by whoever holds the port; only count it
            // while our child is still the one running.
            if (child && child->state() != QProcess::NotRunning && m_process == child) {
                m_endpoint = LocalEndpoint{baseURL, apiKey};
                m_current = key;
                co_return LocalEndpoint{baseURL, apiKey};
            }
        }
        co_await sleepFor(m_timing.startPoll, nullptr);
    }
}

} // namespace lark
