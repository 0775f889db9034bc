/*
 * Converts a practised text to and from JSON and derives the key that groups attempts on it.
 */
#include "config/NewsSource.h"

#include "util/Json.h"

namespace lark {

QString NewsSource::articleKey(const QString &link, const QString &passage)
{
    // The prefix marks keys made from pasted text: an empty link with passage "abc" gives
    // "text:abc". The title plays no part, but any edit to such a passage starts a new group.
    return link.isEmpty() ? QStringLiteral("text:") + passage : link;
}

QJsonObject NewsSource::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("link"), link);
    o.insert(QStringLiteral("passage"), passage);
    json::putOptional(o, QStringLiteral("audioURL"), audioURL);
    return o;
}

NewsSource NewsSource::fromJson(const QJsonValue &v)
{
    const QJsonObject o = json::toObject(v, u"source");
    NewsSource s;
    s.title = json::readString(o, u"title");
    s.link = json::readString(o, u"link");
    s.passage = json::readString(o, u"passage");
    s.audioURL = json::readOptionalString(o, u"audioURL");
    return s;
}

size_t qHash(const NewsSource &s, size_t seed) noexcept
{
    // The flag separates a missing recording from an empty address.
    return qHashMulti(seed, s.title, s.link, s.passage, s.audioURL.has_value(), s.audioURL.value_or(QString()));
}

} // namespace lark
