/*
 * Downloads single documents under limits that a whole operation shares, and derives addresses
 * from index paths. Successive downloads take the same budget object, which is how their time and
 * bytes add up. During a request, signal handlers and a timer note the first reason to stop and
 * abort the reply. The coroutine then resumes, charges the received bytes and reports a stop
 * first, a bad HTTP status second and a transport error last.
 */
#include "content/URLImportDownload.h"

#include "util/ByteSize.h"
#include "util/ReplyPtr.h"

#include "content/BankStore.h"
#include "content/URLImportError.h"
#include "util/NetworkError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>

namespace lark {

URLImportBudget::URLImportBudget(const URLImportLimits &limits) : m_limits(limits)
{
    // The deadline counts from construction, not from the first request, so a budget belongs to
    // one operation and should be made when that starts.
    m_clock.start();
}

qint64 URLImportBudget::remainingMs() const
{
    // Turns negative once the deadline has passed, so test for <= 0 rather than for zero.
    return m_limits.deadlineMs - m_clock.elapsed();
}

namespace urlImport {

namespace {

enum class Stop { none, tooLarge, overBudget, deadline };

} // namespace

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QString lastPathComponent(const QUrl &url)
{
    const QStringList parts = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QUrl folderOf(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    // "/a/b.json" gives "/a/"; a path without any slash gives "/".
    if (!path.endsWith(u'/')) {
        const qsizetype slash = path.lastIndexOf(u'/');
        path = slash < 0 ? QStringLiteral("/") : path.left(slash + 1);
    } else {
        // "…/banks/" names the folder "banks": its parent holds it.
        path.chop(1);
        // "/a/banks/" has become "/a/banks" and yields "/a/". For "/" alone the chop leaves an
        // empty path, no slash is found and the result stays "/".
        const qsizetype slash = path.lastIndexOf(u'/');
        path = slash < 0 ? QStringLiteral("/") : path.left(slash + 1);
    }
    QUrl folder = url;
    folder.setQuery(QString());
    folder.setFragment(QString());
    // The path is already percent-encoded. Tolerant mode keeps its escapes, while the default
    // decoded mode would turn each "%" into "%25".
    folder.setPath(path.isEmpty() ? QStringLiteral("/") : path, QUrl::TolerantMode);
    return folder;
}

QUrl appendPath(const QUrl &folder, const QString &relativePath)
{
    QString path = folder.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    const QStringList parts = relativePath.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += u'/';
        // Encoding happens per component, after the split, so the joining slashes stay literal: "a
        // b/c?.json" becomes "a%20b/c%3F.json".
        path += QString::fromLatin1(QUrl::toPercentEncoding(parts[i]));
    }
    QUrl url = folder;
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QStringList acceptedPaths(const QStringList &paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &path : paths) {
        // Duplicates are matched by exact, case-sensitive text and the first one keeps its place:
        // a, b, a gives a, b.
        if (!BankStore::isSafePath(path) || seen.contains(path))
            continue;
        seen.insert(path);
        out.append(path);
    }
    return out;
}

// The address is taken by value so that it lives in the coroutine frame across the suspension.
// Session and budget are plain pointers and must outlive the task.
QCoro::Task<QByteArray> download(QNetworkAccessManager *session, QUrl url, URLImportBudget *budget, bool alwaysNetwork)
{
    const QString address = addressText(url);
    const URLImportLimits &limits = budget->limits();
    const qint64 remaining = budget->remainingMs();
    // An operation that is already out of time fails here, before a request is sent.
    if (remaining <= 0)
        throw URLImportError::network(address,
                                      QStringLiteral("操作超时（超过 %1 秒）").arg(limits.deadlineMs / 1000.0));

    QNetworkRequest request(url);
    request.setTransferTimeout(limits.idleTimeoutMs);
    if (alwaysNetwork)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    ReplyPtr reply(session->get(request));
    QNetworkReply *r = reply.get();

    QByteArray body;
    Stop stop = Stop::none;
    // The tighter limit wins and decides which message appears. With the default limits and 240
    // MiB spent, 16 MiB remain, so the cap is 16 MiB and the reason is overBudget; when both
    // limits are equal it is tooLarge.
    const qint64 cap = std::min(limits.maxDocumentBytes, budget->remainingBytes());
    const Stop capKind = cap < limits.maxDocumentBytes ? Stop::overBudget : Stop::tooLarge;
    // Only the first reason is kept. It is recorded before abort() because aborting emits signals
    // at once, and the code after the wait needs the flag to tell this stop from Qt's own
    // time-out.
    auto halt = [&stop, r](Stop why) {
        if (stop == Stop::none) {
            stop = why;
            r->abort();
        }
    };
    // A declared length over the cap ends the request early. Without that header the running count
    // below does the work.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            halt(capKind);
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&, r] {
        if (stop != Stop::none)
            return;
        body += r->readAll();
        if (body.size() > cap)
            halt(capKind);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [&] { halt(Stop::deadline); });
    // QTimer takes an int, so a longer remaining time is clamped instead of overflowing.
    deadline.start(static_cast<int>(std::min<qint64>(remaining, std::numeric_limits<int>::max())));

    if (!r->isFinished())
        co_await r;
    // The reply is deleted later, after this frame; its handlers use the frame.
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    deadline.stop();
    // Picks up data that no readyRead handler consumed, and applies the cap to it again. After a
    // stop the body is not used, so the rest is left unread.
    if (stop == Stop::none && r->bytesAvailable() > 0) {
        body += r->readAll();
        if (body.size() > cap)
            stop = capKind;
    }
    // Charged before anything below can throw, so failed and aborted downloads also use up the
    // operation's byte total.
    budget->spend(body.size());

    switch (stop) {
    case Stop::tooLarge:
        throw URLImportError::network(
            address, QStringLiteral("文件超过 %1 的上限").arg(byteSize::limitText(limits.maxDocumentBytes)));
    case Stop::overBudget:
        throw URLImportError::network(
            address, QStringLiteral("下载总量超过 %1 的上限").arg(byteSize::limitText(limits.maxTotalBytes)));
    case Stop::deadline:
        throw URLImportError::network(address,
                                      QStringLiteral("操作超时（超过 %1 秒）").arg(limits.deadlineMs / 1000.0));
    case Stop::none: break;
    }
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the transport error because Qt also reports statuses such as 404 as reply
    // errors, which would lose the number. With no HTTP response the status is invalid and the
    // next check decides.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw URLImportError::http(address, status.toInt());
    if (r->error() != QNetworkReply::NoError) {
        // Nothing here aborts the reply except the flagged stops above, so a
        // cancellation is Qt's idle time-out.
        const bool timedOut = r->error() == QNetworkReply::OperationCanceledError;
        throw URLImportError::network(address, NetworkError::textFor(NetworkError::kindFor(r->error(), timedOut)));
    }
    co_return body;
}

} // namespace urlImport
} // namespace lark
