#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace lark {

namespace {

const QByteArray raiseMessage = "raise\n";

} // namespace

SingleInstance::SingleInstance(const QString &configDirectory, QObject *parent)
    : QObject(parent), m_directory(configDirectory),
      m_lock(QDir(configDirectory).filePath(QStringLiteral("voxlark.lock")))
{
    // A lock left by a crashed start is taken over (its process is gone);
    // a live holder is never considered stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName(const QString &configDirectory)
{
    const QByteArray key = QDir(configDirectory).absolutePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("voxlark-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::acquire()
{
    QDir().mkpath(m_directory);
    if (!m_lock.tryLock(100))
        return false;
    const QString name = serverName(m_directory);
    // We hold the lock, so a socket file by that name is a crashed start's.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name))
        qWarning("voxlark: cannot listen on %s: %s", qPrintable(name), qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one fixed message means anything; a peer sends
                // nothing else, and whatever else arrives is dropped.
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == raiseMessage)
                    emit raiseRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::raiseRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_directory));
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(raiseMessage);
    if (!socket.waitForBytesWritten(2000))
        return false;
    socket.waitForDisconnected(1000);
    return true;
}

} // namespace lark
