/*
 * Reads and writes the list of news feeds and finds a name to show for each. A feed may be stored
 * as a bare address or as an object; both end in the same constructor, and writing always produces
 * the object form. Names are guessed from the address when decoding finds none, and again at
 * display time if the name is blank.
 */
#include "config/NewsFeed.h"

#include "util/Ids.h"
#include "util/Json.h"
#include "util/Text.h"

#include <QJsonArray>
#include <QUrl>

namespace lark {

namespace {

const QString kSspaiDomain = QStringLiteral("sspai.com");
const QString kIthomeDomain = QStringLiteral("ithome.com");

} // namespace

// Equality includes the id, so decoding the same JSON twice gives feeds that compare unequal.
NewsFeed::NewsFeed(QString name, QString url) : id(ids::newUUID()), name(std::move(name)), url(std::move(url)) {}

QString NewsFeed::displayName() const
{
    // Spaces of every width and tabs, but no line breaks: a name that is only
    // a line break is shown as it is.
    const QString shown = text::trimmedSpacesAndTabs(name);
    if (!shown.isEmpty())
        return shown;
    return guessName(text::trimmedSpacesAndTabs(url));
}

QString NewsFeed::guessName(const QString &url)
{
    QString taken = url;
    // An address without a scheme parses as a path and has no host, so "sspai.com/feed" is
    // searched as whole text and still gets its site name.
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.host().isEmpty())
        taken = parsed.host();
    if (taken.contains(kSspaiDomain))
        return QStringLiteral("少数派");
    if (taken.contains(kIthomeDomain))
        return QStringLiteral("IT之家");
    if (taken.startsWith(QStringLiteral("www.")))
        return taken.mid(4);
    return taken;
}

NewsFeed NewsFeed::fromJson(const QJsonValue &v)
{
    if (v.isString()) {
        const QString url = v.toString();
        return NewsFeed(guessName(url), url);
    }
    const QJsonObject o = json::toObject(v, u"newsFeeds");
    const QString url = json::readString(o, u"url");
    QString name = json::readString(o, u"name", QString());
    // A name of spaces is not empty and is kept here; displayName replaces it when shown.
    if (name.isEmpty())
        name = guessName(url);
    return NewsFeed(name, url);
}

QJsonObject NewsFeed::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("url"), url}};
}

QList<NewsFeed> NewsFeed::listFromJson(const QJsonValue &v, QStringView key)
{
    QList<NewsFeed> feeds;
    // One malformed entry makes the whole list fail, since nothing is caught here.
    for (const QJsonValue &item : json::toArray(v, key))
        feeds.append(fromJson(item));
    return feeds;
}

QJsonArray NewsFeed::listToJson(const QList<NewsFeed> &feeds)
{
    QJsonArray a;
    for (const NewsFeed &f : feeds)
        a.append(f.toJson());
    return a;
}

size_t qHash(const NewsFeed &f, size_t seed) noexcept
{
    return qHashMulti(seed, f.id, f.name, f.url);
}

} // namespace lark
