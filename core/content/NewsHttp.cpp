#include "content/NewsHttp.h"

#include "util/ReplyPtr.h"

#include "content/NewsError.h"
#include "content/NewsService.h"
#include "util/NetworkError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <memory>

namespace lark::NewsHttp {

namespace {

struct Abort {
    bool tooLarge = false;
    bool redirectRefused = false;
};

// Codes Qt derives from an HTTP status (4xx as content errors, 5xx as server
// errors); every other code is a failure of the transport.
bool isStatusCode(QNetworkReply::NetworkError code)
{
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

} // namespace

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QCoro::Task<Response> get(QNetworkAccessManager *session, QUrl url, qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, NewsService::userAgent);
    request.setTransferTimeout(NewsService::requestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    const ReplyPtr owned(session->get(request));
    QNetworkReply *reply = owned.get();
    const auto abort = std::make_shared<Abort>();

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, abort](const QUrl &to) {
        const bool downgrade = reply->url().scheme().compare(u"https", Qt::CaseInsensitive) == 0
                            && to.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
        if (isWebAddress(to) && !downgrade) {
            emit reply->redirectAllowed();
            return;
        }
        abort->redirectRefused = true;
        reply->abort();
    });
    // The announced or received size stops a download early; the buffered
    // size catches compressed bodies that grow as they are decompressed.
    const auto limit = [reply, abort, maxBytes](qint64 size) {
        if (abort->tooLarge || size <= maxBytes)
            return;
        abort->tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [limit](qint64 received, qint64 total) { limit(std::max(received, total)); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit] { limit(reply->bytesAvailable()); });

    co_await reply;

    if (abort->tooLarge)
        throw NewsError(NewsError::Kind::tooLarge);
    if (abort->redirectRefused)
        throw NetworkError(NetworkError::Kind::badServerResponse, reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply->error();
    // An error with a successful status (a broken or oversized compressed
    // body, a cut connection) is a failure of the transfer, not an answer.
    const bool successStatus = status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    if (code != QNetworkReply::NoError && (!status.isValid() || successStatus || !isStatusCode(code))) {
        // With no abort of ours, a cancelled transfer is the inactivity time-out.
        throw NetworkError(NetworkError::kindFor(code, code == QNetworkReply::OperationCanceledError),
                           reply->errorString());
    }
    Response response;
    if (status.isValid())
        response.status = status.toInt();
    response.body = reply->readAll();
    if (response.body.size() > maxBytes)
        throw NewsError(NewsError::Kind::tooLarge);
    co_return response;
}

} // namespace lark::NewsHttp
