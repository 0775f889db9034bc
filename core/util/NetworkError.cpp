/*
 * Sorts Qt's reply error codes into the kinds callers act on, and gives each kind its fixed
 * Chinese text. A finished reply's code goes through kindFor, the resulting kind goes to the
 * constructor, and the constructor takes the message from textFor. The functions share no state,
 * so they can be called in any order.
 */
#include "util/NetworkError.h"

namespace lark {

// The base is initialised before the members, so it still reads `detail` intact; the move into
// m_detail comes after. Only an invalidURL with a detail shows it to the user.
NetworkError::NetworkError(Kind kind, QString detail)
    : LarkError(kind == Kind::invalidURL && !detail.isEmpty() ? QStringLiteral("下载地址无效：") + detail
                                                              : textFor(kind)),
      m_kind(kind), m_detail(std::move(detail))
{}

NetworkError::Kind NetworkError::kindFor(QNetworkReply::NetworkError code, bool timedOut)
{
    // Must precede the switch: an abort() by our own timer arrives as OperationCanceledError,
    // which would otherwise count as cancelled.
    if (timedOut)
        return Kind::timedOut;
    switch (code) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return Kind::timedOut;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError: return Kind::networkConnectionLost;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError: return Kind::notConnectedToInternet;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError: return Kind::cannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError: return Kind::cannotFindHost;
    case QNetworkReply::SslHandshakeFailedError: return Kind::secureConnectionFailed;
    case QNetworkReply::OperationCanceledError: return Kind::cancelled;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return Kind::tooManyRedirects;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::UnknownContentError: return Kind::badServerResponse;
    // HTTP failures such as ContentNotFoundError end here. invalidURL and
    // serverCertificateUntrusted are never returned, so a caller has to choose those itself.
    default: return Kind::other;
    }
}

QString NetworkError::textFor(Kind kind)
{
    switch (kind) {
    case Kind::timedOut: return QStringLiteral("请求超时。");
    case Kind::networkConnectionLost: return QStringLiteral("网络连接已中断。");
    case Kind::notConnectedToInternet: return QStringLiteral("似乎已断开与互联网的连接。");
    case Kind::cannotConnectToHost: return QStringLiteral("无法连接服务器。");
    case Kind::cannotFindHost: return QStringLiteral("未能找到指定主机名的服务器。");
    case Kind::secureConnectionFailed: return QStringLiteral("无法建立与服务器的安全连接。");
    case Kind::serverCertificateUntrusted: return QStringLiteral("服务器的证书不受系统信任，已停止连接。");
    case Kind::cancelled: return QStringLiteral("已取消");
    case Kind::badServerResponse: return QStringLiteral("服务器响应错误。");
    case Kind::tooManyRedirects: return QStringLiteral("重定向次数过多。");
    case Kind::invalidURL: return QStringLiteral("下载地址无效。");
    case Kind::other: return QStringLiteral("网络请求失败。");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace lark
