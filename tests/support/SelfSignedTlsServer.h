#pragma once
// A TLS listener on 127.0.0.1 whose certificate no system trusts: a key and a
// self-signed certificate made with openssl when the server starts. Clients
// that check certificates end the handshake; the server counts how often one
// tried. It runs on the thread that creates it, so the test's event loop
// (while a coroutine is driven) serves it.
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

namespace lark::test {

class SelfSignedTlsServer : public QTcpServer {
public:
    SelfSignedTlsServer();

    // False when openssl could not make the certificate or the port is not open.
    bool isReady() const { return m_ready; }
    QString baseUrl() const; // "https://127.0.0.1:PORT"
    int connections() const { return m_connections; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_ready = false;
    int m_connections = 0;
};

} // namespace lark::test
