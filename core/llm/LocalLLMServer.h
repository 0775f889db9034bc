#pragma once
// Runs llama.cpp's llama-server as a child process so that a local GGUF model
// answers the same chat-completions protocol as a cloud service. At most one
// child exists; it listens on 127.0.0.1 on a port chosen for every launch and
// demands a key made for every launch. It starts on the first acquire, is
// shared by every caller for the same model file and thinking setting, stops
// idleTimeout seconds after the last release, when another model is needed,
// on stop(), and gets SIGTERM at application exit (terminateNow()).
//
// The object lives on the GUI thread and all its coroutines run there, so its
// state needs no lock; after every suspension the state is read afresh. Only
// the running process id is shared with other threads, for terminateNow().
//
// Files in the base folder: "llm-server.log" (the child's output, new for
// every launch), "llm-server.pid" (its process id, for cleaning up after a
// crash) and "llm-server.key" (the launch's key, mode 0600, removed when the
// server stops, at application exit, and at the next start after a crash).
// The key is handed over in that file rather than on the command line, which
// every local user can read.
#include "llm/LocalServerAccess.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace lark {

class LocalLLMServer : public QObject, public LocalServerAccess {
    Q_OBJECT
public:
    using Endpoint = LocalEndpoint;

    // Waits and polls; tests shorten them.
    struct Timing {
        std::chrono::milliseconds admissionPoll{200}; // waiting for another model's users
        std::chrono::milliseconds startPoll{300};     // between health probes
        std::chrono::milliseconds startDeadline{120'000};
        std::chrono::milliseconds healthTimeout{2'000};  // idle
        std::chrono::milliseconds healthExchange{5'000}; // the whole probe
    };

    // `baseFolder` is the application folder (the one holding "llm").
    explicit LocalLLMServer(QString baseFolder, QObject *parent = nullptr);
    ~LocalLLMServer() override;

    // The process-wide server for the application folder; never destroyed,
    // so no child is waited for while the application exits.
    static LocalLLMServer &shared();

    QCoro::Task<LocalEndpoint> acquire(QString file, bool thinking, CancelToken *cancel) override;
    QCoro::Task<void> release() override;
    // Stops the server now, whoever uses it; does not wait for the child.
    void stop();
    // For application exit, from any thread: SIGTERM to the running child,
    // once, and its key file removed. Leaves the pid file for the next
    // launch's clean-up.
    static void terminateNow();

    // Seconds from the last release to the idle stop (300).
    double idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(double seconds) { m_idleTimeout = seconds; }
    void setTiming(const Timing &timing) { m_timing = timing; }
    // Where llama-server is searched; LocalLLM::serverSearchFolders() unless
    // set.
    void setServerSearchFolders(QStringList folders) { m_searchFolders = std::move(folders); }

    QString logPath() const;
    QString pidPath() const;
    QString keyPath() const;

    // Successful acquires not yet released.
    qint64 active() const { return m_active; }
    // The process id of the running child, 0 when there is none.
    static qint32 runningPID();

    // Ends a server an earlier run left behind: its key file goes, the
    // process named in the pid file gets SIGTERM when its executable is a
    // llama-server, and the pid file goes unless it names no usable process
    // id. Runs before every launch and once at application start.
    void killStale();
    // A port the system considers free on 127.0.0.1.
    static quint16 freePort();
    // Whether GET /health on that port answers 200.
    QCoro::Task<bool> healthy(quint16 port);

private:
    struct Key {
        QString file;
        bool thinking = false;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct Start;

    QCoro::Task<void> runStart(std::shared_ptr<Start> start, Key key);
    QCoro::Task<LocalEndpoint> launch(Key key);
    QCoro::Task<LocalEndpoint> awaitStart(std::shared_ptr<Start> start);
    void processExited(QProcess *process);
    bool admissionBlocked(const Key &key) const;
    void removeRunFiles();
    void writeKeyFile(const QString &apiKey);

    QString m_base;
    double m_idleTimeout = 300;
    Timing m_timing;
    std::optional<QStringList> m_searchFolders;
    QPointer<QProcess> m_process;
    std::optional<LocalEndpoint> m_endpoint;
    std::optional<Key> m_current;
    std::optional<Key> m_startingKey;
    std::shared_ptr<Start> m_starting;
    qint64 m_active = 0;
    QTimer m_idleTimer;
    QNetworkAccessManager m_network;
};

} // namespace lark
