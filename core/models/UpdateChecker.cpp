/*
 * Turns the release feed on the asset server into at most one update offer. check() requests the
 * feed, passes its bytes through parse() to get the entries, and lets evaluate() weigh them
 * against the caller's current version using compare(). The addresses in an offer come from the
 * entry's own fields or from default paths under the base address. fetchChangelog() is a separate
 * request that takes its address from the caller. Both coroutines build their requests with
 * feedRequest(), but check() reports a failure by throwing, while fetchChangelog() turns it into
 * an empty result.
 */
#include "models/UpdateChecker.h"

#include "util/ReplyPtr.h"

#include "config/AssetServer.h"
#include "util/Json.h"
#include "util/NetworkError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <memory>

namespace lark {

AppVersionInfo AppVersionInfo::fromJson(const QJsonObject &o)
{
    // The version is the one field read with neither an optional nor a fallback, because every
    // comparison and default path depends on it.
    AppVersionInfo info;
    info.version = json::readString(o, u"version");
    info.date = json::readOptionalString(o, u"date");
    info.force = json::readBool(o, u"force", false);
    info.url = json::readOptionalString(o, u"url");
    info.changelog = json::readOptionalString(o, u"changelog");
    info.sha256 = json::readOptionalString(o, u"sha256");
    return info;
}

QJsonObject AppVersionInfo::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), version);
    json::putOptional(o, QStringLiteral("date"), date);
    o.insert(QStringLiteral("force"), force);
    json::putOptional(o, QStringLiteral("url"), url);
    json::putOptional(o, QStringLiteral("changelog"), changelog);
    json::putOptional(o, QStringLiteral("sha256"), sha256);
    return o;
}

namespace UpdateChecker {

QUrl baseURL()
{
    // The trailing slash matters: resolving a relative path replaces whatever follows the last
    // slash of the base, so a server address with a path of its own would lose its last segment.
    return QUrl(assetServerURL() + QLatin1Char('/'));
}

QUrl versionsURL(const QUrl &base)
{
    return base.resolved(QUrl(QStringLiteral("build/versions.json")));
}

namespace {

// Splits a version into its numeric parts for compare(). Each piece contributes only its leading
// digits, so "v1.2.3-beta" gives 1, 2, 3 and a piece with no leading digit gives 0. Empty pieces
// vanish, so "1..2" gives 1, 2.
QList<qint64> versionParts(const QString &version)
{
    QString s = version;
    auto strip = [](QChar c) { return c == u'v' || c == u'V' || c == u' '; };
    while (!s.isEmpty() && strip(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && strip(s.back()))
        s.chop(1);
    QList<qint64> parts;
    for (const QString &piece : s.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        qsizetype end = 0;
        while (end < piece.size() && piece.at(end).isNumber())
            ++end;
        // Only a plain ASCII decimal run counts; other digits or overflow give 0.
        bool ok = false;
        const QString run = piece.left(end);
        bool ascii = true;
        for (QChar c : run)
            ascii = ascii && c >= u'0' && c <= u'9';
        const qint64 value = ascii ? run.toLongLong(&ok) : 0;
        parts.append(ok ? value : 0);
    }
    return parts;
}

QList<AppVersionInfo> decodeArray(const QJsonArray &array)
{
    QList<AppVersionInfo> out;
    for (const QJsonValue &v : array)
        out.append(AppVersionInfo::fromJson(json::toObject(v, u"versions")));
    return out;
}

// A feed field as an absolute address under `base`, or the default path when
// the field is missing, unreadable or names anything but a web address.
QUrl resolveField(const std::optional<QString> &field, const QUrl &base, const QString &defaultPath)
{
    // The scheme and host are tested after resolving, since a relative field takes both from the
    // base. A field with a scheme such as "file" fails the test and falls through to the default
    // path.
    if (field && !field->isEmpty()) {
        const QUrl relative(*field, QUrl::StrictMode);
        if (relative.isValid()) {
            const QUrl absolute = base.resolved(relative);
            const QString scheme = absolute.scheme().toLower();
            if (absolute.isValid() && (scheme == u"https" || scheme == u"http") && !absolute.host().isEmpty())
                return absolute;
        }
    }
    return base.resolved(QUrl(defaultPath));
}

QNetworkRequest feedRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // AlwaysNetwork bypasses the local cache, and the header below asks caches on the way to
    // revalidate, so a new release is not hidden by an old copy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // In milliseconds. Qt aborts when no bytes move for this long, so a slow but steady transfer
    // may take longer in total.
    request.setTransferTimeout(15000);
    request.setRawHeader("Cache-Control", "no-cache");
    return request;
}

} // namespace

// Compares part by part as numbers, so "1.10" is above "1.9". The shorter version is padded with
// zeros, which makes "1.2" equal to "1.2.0".
int compare(const QString &a, const QString &b)
{
    const QList<qint64> x = versionParts(a);
    const QList<qint64> y = versionParts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 l = i < x.size() ? x.at(i) : 0;
        const qint64 r = i < y.size() ? y.at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QList<AppVersionInfo> parse(const QByteArray &bytes)
{
    // Two layouts are accepted: a bare array of entries, or an object holding them under
    // "versions".
    const QJsonDocument doc = json::parseDocument(bytes);
    if (doc.isArray())
        return decodeArray(doc.array());
    if (!doc.isObject())
        throw DecodeError(QStringLiteral("更新信息格式错误"));
    return decodeArray(json::readArray(doc.object(), u"versions"));
}

std::optional<AvailableUpdate> evaluate(const QList<AppVersionInfo> &entries, const QString &current, const QUrl &base)
{
    std::optional<AppVersionInfo> latest;
    bool forced = false;
    for (const AppVersionInfo &entry : entries) {
        if (compare(entry.version, current) <= 0)
            continue;
        // One forced entry anywhere above the current version forces the whole update, even if the
        // newest entry is not forced. From 1.0, with 1.1 forced and 1.2 not, the offer is 1.2 with
        // isForced set.
        forced = forced || entry.force;
        // The strict comparison keeps the earlier feed entry when two have equal versions.
        if (!latest || compare(entry.version, latest->version) > 0)
            latest = entry;
    }
    if (!latest)
        return std::nullopt;
    AvailableUpdate update;
    update.latest = *latest;
    update.isForced = forced;
    update.downloadURL =
        resolveField(latest->url, base, QStringLiteral("build/Voxlark-") + latest->version + imageExtension);
    update.changelogURL =
        resolveField(latest->changelog, base, QStringLiteral("changelog/") + latest->version + QStringLiteral(".md"));
    return update;
}

// The version and base address are taken by value because the coroutine still needs them after it
// resumes, when a caller's temporaries may be gone.
QCoro::Task<std::optional<AvailableUpdate>> check(QString current, QNetworkAccessManager *nam, QUrl base)
{
    ReplyPtr reply(nam->get(feedRequest(versionsURL(base))));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before error(), because Qt also reports an HTTP failure such as 404 as a network
    // error. Without a response the status is invalid, and the error test below decides.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw NetworkError(NetworkError::Kind::badServerResponse, reply->errorString());
    if (reply->error() != QNetworkReply::NoError)
        throw NetworkError(NetworkError::kindFor(reply->error(), false), reply->errorString());
    co_return evaluate(parse(reply->readAll()), current, base);
}

QCoro::Task<std::optional<QString>> fetchChangelog(QUrl url, QNetworkAccessManager *nam)
{
    ReplyPtr reply(nam->get(feedRequest(url)));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        co_return std::nullopt;
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    // An empty body passes all checks and gives an empty text, which differs from no text.
    const QByteArray body = reply->readAll();
    // Stateless makes a multi-byte character cut off at the end of the body count as an error
    // instead of being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    // Decoding happens when the result is converted to QString above, so the error flag means
    // something only from here on.
    if (decoder.hasError())
        co_return std::nullopt;
    co_return text;
}

} // namespace UpdateChecker
} // namespace lark
