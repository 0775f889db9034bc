#pragma once
// One running application per user and configuration folder: the first start
// holds a lock file there and listens on a local socket; a later start finds
// the lock taken, asks the first to come to the front and exits.
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace lark {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &configDirectory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false when another instance
    // holds it.
    bool acquire();
    // Asks the running instance to raise its window; true when it answered.
    bool raiseRunning() const;

    // The socket name for a configuration folder (per user, per folder).
    static QString serverName(const QString &configDirectory);

signals:
    // Another start asked this one to show its window.
    void raiseRequested();

private:
    QString m_directory;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace lark
