#pragma once
// Transport failures of Qt's network stack, sorted into the few kinds the
// callers tell apart (retry or not, cancelled or failed) and given fixed
// Chinese texts: Qt's errorString() is English and varies between versions.
#include "util/LarkError.h"

#include <QNetworkReply>

namespace lark {

class NetworkError : public LarkError {
public:
    enum class Kind {
        timedOut,
        networkConnectionLost,
        notConnectedToInternet,
        cannotConnectToHost,
        cannotFindHost,
        secureConnectionFailed,
        // The server's certificate is not one the system trusts: no glitch
        // that waiting would mend, so never retried.
        serverCertificateUntrusted,
        cancelled,
        badServerResponse,
        tooManyRedirects,
        invalidURL,
        other,
    };

    NetworkError(Kind kind, QString detail = {});
    Kind kind() const { return m_kind; }
    // Qt's own text (English), kept for diagnostics only.
    const QString &detail() const { return m_detail; }

    // The kind for a finished reply's error code. `timedOut` is our own
    // inactivity timer (Qt reports its abort() as OperationCanceledError).
    static Kind kindFor(QNetworkReply::NetworkError code, bool timedOut);
    static QString textFor(Kind kind);

    LARK_ERROR_BOILERPLATE(NetworkError)

private:
    Kind m_kind;
    QString m_detail;
};

// The cancellation that callers tell apart from failures: it is never shown
// as an error.
class CancelledError : public LarkError {
public:
    CancelledError() : LarkError(QStringLiteral("已取消")) {}
    LARK_ERROR_BOILERPLATE(CancelledError)
};

} // namespace lark
