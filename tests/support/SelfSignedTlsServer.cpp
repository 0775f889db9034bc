/*
 * Makes a key and certificate with the openssl tool, then listens on a loopback port for TLS
 * clients. The constructor does all the setup and leaves isReady() false if a step fails, so check
 * that before using baseUrl(). Each accepted connection is counted and handed to a QSslSocket,
 * whose handshake goes on in the event loop.
 */
#include "support/SelfSignedTlsServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>

namespace lark::test {

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

SelfSignedTlsServer::SelfSignedTlsServer()
{
    const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // A tool that is missing, hangs for a minute, crashes or reports an error ends here, with
    // m_ready still false.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return;
    m_key = QSslKey(readFile(keyPath), QSsl::Rsa);
    m_certificate = QSslCertificate(readFile(certPath));
    // listen() comes last in the chain, so no port is opened unless the key and certificate parsed
    // and TLS is available.
    m_ready =
        !m_key.isNull() && !m_certificate.isNull() && QSslSocket::supportsSsl() && listen(QHostAddress::LocalHost, 0);
}

QString SelfSignedTlsServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(serverPort());
}

void SelfSignedTlsServer::incomingConnection(qintptr socketDescriptor)
{
    // Counted before the handshake, so a client that rejects the certificate is included.
    ++m_connections;
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        socket->deleteLater();
        return;
    }
    // Frees each socket when its client goes, rather than keeping it until the server is
    // destroyed.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->startServerEncryption();
}

} // namespace lark::test
