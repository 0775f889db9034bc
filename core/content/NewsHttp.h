#pragma once
// The one GET request of the news service: the service's User-Agent, a
// 15-second inactivity time-out, a size limit, and redirects followed only
// between web addresses (never from https down to http).
#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace lark::NewsHttp {

struct Response {
    std::optional<int> status; // present for HTTP answers
    QByteArray body;
};

// Throws NetworkError when the transport fails (an HTTP status of any value is
// no failure here) and NewsError::tooLarge when the body passes maxBytes.
QCoro::Task<Response> get(QNetworkAccessManager *session, QUrl url, qint64 maxBytes);

bool isWebAddress(const QUrl &url);

} // namespace lark::NewsHttp
