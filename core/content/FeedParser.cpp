/*
 * Turns the bytes of an RSS, RDF, Atom or JSON feed into news items. parse picks the reader from
 * the first significant byte; both readers gather the raw strings of one entry in an Entry and
 * hand it to toItem, which cleans them and drops entries without a link. XmlFeedReader goes
 * through the document once, forward only, and its methods share the reader's position. start and
 * end must therefore run once for each tag read, because read and readInner find their place by
 * m_depth. Unreadable input gives fewer items or none, not an error.
 */
#include "content/FeedParser.h"

#include "content/FeedDates.h"
#include "content/HTMLText.h"
#include "util/Text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <array>

namespace lark::FeedParser {

namespace {

// Compared as plain strings and not fetched, so a declaration has to match one of these exactly.
const QString nsContent = QStringLiteral("http://purl.org/rss/1.0/modules/content/");
const QString nsDublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString nsAtom = QStringLiteral("http://www.w3.org/2005/Atom");
const QString nsRss1 = QStringLiteral("http://purl.org/rss/1.0/");
const QString nsRss090 = QStringLiteral("http://my.netscape.com/rdf/simple/0.9/");
const QString nsRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// One feed entry as read, before cleaning. Text sources are in the order in
// which they win a tie.
struct Entry {
    std::optional<QString> link;
    std::optional<QString> title;
    // The publication date comes first, then the fallback; both stay as written until toItem
    // parses them.
    std::array<std::optional<QString>, 2> dates;
    // The third slot is filled from JSON feeds only.
    std::array<std::optional<QString>, 3> sources;
};

// Gives nullopt when the link is missing or blank; a missing title or text just leaves that field
// empty.
std::optional<NewsItem> toItem(const Entry &e, const QString &feed)
{
    if (!e.link)
        return std::nullopt;
    const QString link = text::trimmed(*e.link);
    if (link.isEmpty())
        return std::nullopt;
    NewsItem item;
    item.link = link;
    item.title = text::nfc(HTMLText::plain(e.title.value_or(QString())));
    // The first date that parses wins, not the first present: a garbled "pubDate" falls back to
    // the Dublin Core date.
    for (const auto &d : e.dates)
        if (d)
            if (auto parsed = FeedDates::parseAny(*d)) {
                item.date = parsed;
                break;
            }
    // The longest source after cleaning wins, counted in graphemes so that markup adds nothing.
    // The strict comparison leaves a tie with the earlier source: lengths 40, 40 and 12 choose the
    // first. Starting at -1 lets even an empty source be taken.
    qsizetype bestLength = -1;
    for (const auto &source : e.sources) {
        if (!source)
            continue;
        QString plain = HTMLText::plain(*source);
        const qsizetype length = text::graphemeCount(plain);
        if (length > bestLength) {
            bestLength = length;
            item.text = std::move(plain);
        }
    }
    item.text = text::nfc(item.text);
    item.feed = feed;
    return item;
}

// Feeds often use HTML entities without declaring them. The common
// typographic ones become their characters; any other is handed back as
// literal text ("&nbsp;", "&foo;") for the HTML cleaning, which knows the
// references it turns into text. Nothing is looked up anywhere else.
class UndeclaredEntities : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        static const QHash<QString, QString> known = {
            {QStringLiteral("copy"), QStringLiteral("\u00A9")},   {QStringLiteral("reg"), QStringLiteral("\u00AE")},
            {QStringLiteral("trade"), QStringLiteral("\u2122")},  {QStringLiteral("mdash"), QStringLiteral("\u2014")},
            {QStringLiteral("ndash"), QStringLiteral("\u2013")},  {QStringLiteral("lsquo"), QStringLiteral("\u2018")},
            {QStringLiteral("rsquo"), QStringLiteral("\u2019")},  {QStringLiteral("middot"), QStringLiteral("\u00B7")},
            {QStringLiteral("bull"), QStringLiteral("\u2022")},   {QStringLiteral("laquo"), QStringLiteral("\u00AB")},
            {QStringLiteral("raquo"), QStringLiteral("\u00BB")},  {QStringLiteral("times"), QStringLiteral("\u00D7")},
            {QStringLiteral("yen"), QStringLiteral("\u00A5")},    {QStringLiteral("deg"), QStringLiteral("\u00B0")},
            {QStringLiteral("emsp"), QStringLiteral("\u2003")},   {QStringLiteral("ensp"), QStringLiteral("\u2002")},
            {QStringLiteral("thinsp"), QStringLiteral("\u2009")}, {QStringLiteral("zwj"), QStringLiteral("\u200D")},
            {QStringLiteral("zwnj"), QStringLiteral("\u200C")},
        };
        if (auto it = known.constFind(name); it != known.constEnd())
            return *it;
        // The XML reader parses this replacement again, which turns "&amp;" into "&"; without that
        // escape "&nbsp;" would be looked up as an entity once more.
        return QStringLiteral("&amp;") + name + u';';
    }
};

// Text leaves "&" alone so that references handed back by UndeclaredEntities, such as "&nbsp;",
// still reach the HTML cleaning as references. Attribute values are written between double quotes,
// so there "&" and the quote must be escaped too.
QString escapeMarkup(QStringView s, bool attribute)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        case u'&': out += attribute ? QLatin1StringView("&amp;") : QLatin1StringView("&"); break;
        case u'"': out += attribute ? QLatin1StringView("&quot;") : QLatin1StringView("\""); break;
        default: out += c;
        }
    }
    return out;
}

enum class Kind { Rss, Rss1, Atom };

// Namespace processing is done here rather than by the reader, so that a feed
// that uses the usual "content:" or "dc:" prefixes without declaring them is
// still read instead of failing as a whole.
class XmlFeedReader {
public:
    explicit XmlFeedReader(const QByteArray &data) : m_reader(data)
    {
        // With processing off, "xmlns" declarations arrive as ordinary attributes, which is where
        // start looks for them.
        m_reader.setNamespaceProcessing(false);
        m_reader.setEntityResolver(&m_entities);
    }

    // Entries are found at whatever depth they stand, since RSS 2.0 puts them inside the channel
    // and RSS 1.0 beside it. The loop also ends on a parse error, because atEnd is then true.
    QList<NewsItem> read(const QString &feed)
    {
        QList<NewsItem> items;
        if (!readRoot())
            return items;
        const QString entryName = m_kind == Kind::Atom ? QStringLiteral("entry") : QStringLiteral("item");
        bool inEntry = false;
        int entryDepth = 0;
        bool linkDecided = false;
        Entry entry;
        while (!m_reader.atEnd()) {
            const auto token = m_reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const auto [ns, local] = start();
                if (!inEntry) {
                    if (local == entryName && isBase(ns)) {
                        inEntry = true;
                        entryDepth = m_depth;
                        entry = Entry();
                        linkDecided = false;
                    }
                } else if (m_depth == entryDepth + 1) {
                    // Only direct children count as fields, so the title of an Atom "source"
                    // element inside an entry does not replace the entry's own.
                    readField(ns, local, entry, linkDecided);
                }
            } else if (token == QXmlStreamReader::EndElement) {
                // m_depth still counts the element being closed, so end must come after this test.
                // With rss, channel and item the entry opens at depth 3 and closes at 3.
                if (inEntry && m_depth == entryDepth) {
                    inEntry = false;
                    if (auto item = toItem(entry, feed))
                        items.append(std::move(*item));
                }
                end();
            }
        }
        // A document that breaks off keeps the entries completed before.
        return items;
    }

private:
    struct Name {
        QString ns;
        QString local;
    };

    // Looks at the first element only and leaves the reader just inside it, with its scope already
    // pushed, so that read can go on from there. Any other root gives false and hence an empty
    // list.
    bool readRoot()
    {
        while (!m_reader.atEnd()) {
            if (m_reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto [ns, local] = start();
            if (local == u"rss") {
                m_kind = Kind::Rss;
                m_base = ns;
            } else if (local == u"RDF" && (ns == nsRdf || ns.isEmpty())) {
                m_kind = Kind::Rss1;
                m_base = nsRss1;
            } else if (local == u"feed" && (ns == nsAtom || ns.isEmpty())) {
                m_kind = Kind::Atom;
                m_base = ns;
            } else {
                return false;
            }
            return true;
        }
        return false;
    }

    // Item fields belong to the feed's own namespace; an RDF feed (RSS 1.0 or
    // 0.90) that forgets its default namespace is read all the same.
    bool isBase(const QString &ns) const
    {
        // For plain RSS and Atom the base is whatever namespace the root resolved to, often the
        // empty one.
        return ns == m_base || (m_kind == Kind::Rss1 && (ns.isEmpty() || ns == nsRss090));
    }

    // Called with the reader on the field's start tag. Fields that are taken are read through
    // their end tag; others are left to the loop in read, which ignores their children by depth.
    void readField(const QString &ns, const QString &local, Entry &e, bool &linkDecided)
    {
        const bool base = isBase(ns);
        // The element is consumed even when the slot is filled. An empty first element fills it
        // too, so a later one of the same name is dropped.
        const auto takeFirst = [this](std::optional<QString> &slot, bool xhtml) {
            QString value = readInner(xhtml);
            if (!slot)
                slot = std::move(value);
        };
        // Must be read before readInner moves the reader on and the attributes of this element are
        // gone.
        const bool xhtml = m_kind == Kind::Atom
                        && m_reader.attributes().value(QLatin1StringView("type")) == QLatin1StringView("xhtml");
        if (m_kind == Kind::Atom) {
            if (base && local == u"link") {
                const auto attrs = m_reader.attributes();
                // The first link with no "rel" or with "alternate" settles the matter; links such
                // as "self" or "enclosure" are passed over.
                if (!linkDecided
                    && (!attrs.hasAttribute(QLatin1StringView("rel"))
                        || attrs.value(QLatin1StringView("rel")) == QLatin1StringView("alternate"))) {
                    linkDecided = true;
                    if (attrs.hasAttribute(QLatin1StringView("href")))
                        e.link = attrs.value(QLatin1StringView("href")).toString();
                }
                readInner(false);
            } else if (base && local == u"title") {
                takeFirst(e.title, xhtml);
            } else if (base && local == u"published") {
                takeFirst(e.dates[0], false);
            } else if (base && local == u"updated") {
                takeFirst(e.dates[1], false);
            } else if (base && local == u"content") {
                takeFirst(e.sources[0], xhtml);
            } else if (base && local == u"summary") {
                takeFirst(e.sources[1], xhtml);
            }
            return;
        }
        if (base && local == u"link")
            takeFirst(e.link, false);
        else if (base && local == u"title")
            takeFirst(e.title, false);
        else if (base && local == u"pubDate")
            takeFirst(e.dates[0], false);
        else if (ns == nsDublinCore && local == u"date")
            takeFirst(e.dates[1], false);
        else if (ns == nsContent && local == u"encoded")
            takeFirst(e.sources[0], false);
        else if (base && local == u"description")
            takeFirst(e.sources[1], false);
    }

    // The content of the current element up to its end tag. Child elements are
    // written back as markup so that the HTML cleaning sees their line breaks;
    // in XHTML content, text is markup-escaped again so that a written "<"
    // stays text.
    QString readInner(bool xhtml)
    {
        QString out;
        // start has already counted the element, so its own end tag is the one met at this same
        // depth; an end tag of a child is met at a greater one and is written out.
        const int depth = m_depth;
        while (!m_reader.atEnd()) {
            const auto token = m_reader.readNext();
            if (token == QXmlStreamReader::Characters) {
                out += xhtml ? escapeMarkup(m_reader.text(), false) : m_reader.text().toString();
            } else if (token == QXmlStreamReader::StartElement) {
                const auto [ns, local] = start();
                out += u'<' + local;
                for (const auto &a : m_reader.attributes()) {
                    const QStringView q = a.qualifiedName();
                    // Declarations have served their purpose in start and mean nothing to the HTML
                    // cleaning.
                    if (q == u"xmlns" || q.startsWith(u"xmlns:"))
                        continue;
                    out += u' ' + q.toString() + QStringLiteral("=\"") + escapeMarkup(a.value(), true) + u'"';
                }
                out += u'>';
            } else if (token == QXmlStreamReader::EndElement) {
                if (m_depth == depth) {
                    // Closes the field here because read will not see this end tag; m_depth is
                    // then back at the entry's depth.
                    end();
                    break;
                }
                out += QStringLiteral("</") + localPart(m_reader.qualifiedName()) + u'>';
                end();
            }
        }
        return out;
    }

    // Drops the prefix so that "xhtml:br" reaches the HTML cleaning as "br".
    static QString localPart(QStringView qualified)
    {
        const qsizetype colon = qualified.indexOf(u':');
        return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
    }

    // Enters an element: records its namespace declarations and resolves its name.
    Name start()
    {
        ++m_depth;
        // Each scope is a full copy of its parent's bindings plus its own, so one lookup is enough
        // and leaving an element just drops the last. The element's declarations go in before its
        // name is resolved, as it may use a prefix it declares itself.
        QHash<QString, QString> scope = m_scopes.isEmpty() ? QHash<QString, QString>() : m_scopes.back();
        for (const auto &a : m_reader.attributes()) {
            const QStringView q = a.qualifiedName();
            if (q == u"xmlns")
                scope.insert(QString(), a.value().toString());
            else if (q.startsWith(u"xmlns:"))
                scope.insert(q.mid(6).toString(), a.value().toString());
        }
        m_scopes.append(scope);
        const QStringView q = m_reader.qualifiedName();
        const qsizetype colon = q.indexOf(u':');
        const QString prefix = colon < 0 ? QString() : q.left(colon).toString();
        const QString local = colon < 0 ? q.toString() : q.mid(colon + 1).toString();
        auto it = scope.constFind(prefix);
        if (it != scope.constEnd())
            return {*it, local};
        return {wellKnownPrefix(prefix), local};
    }

    // Undoes one start; a missed call would shift every later depth comparison.
    void end()
    {
        --m_depth;
        if (!m_scopes.isEmpty())
            m_scopes.removeLast();
    }

    static QString wellKnownPrefix(const QString &prefix)
    {
        if (prefix == u"content")
            return nsContent;
        if (prefix == u"dc")
            return nsDublinCore;
        if (prefix == u"atom")
            return nsAtom;
        if (prefix == u"rdf")
            return nsRdf;
        // A made-up namespace keeps an undeclared prefix apart from the empty one. Otherwise
        // "media:title" in an RSS feed whose base is empty would pass for the item's title.
        return prefix.isEmpty() ? QString() : QStringLiteral("urn:undeclared:") + prefix;
    }

    QXmlStreamReader m_reader;
    UndeclaredEntities m_entities;
    // One scope for each open element, the innermost last, so its size equals m_depth.
    QList<QHash<QString, QString>> m_scopes;
    int m_depth = 0;
    Kind m_kind = Kind::Rss;
    QString m_base;
};

std::optional<QString> jsonString(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

// Broken JSON gives no items at all, unlike broken XML, because the document is parsed as a whole
// first. List members that are not objects are skipped.
QList<NewsItem> parseJsonFeed(const QByteArray &data, const QString &feed)
{
    QList<NewsItem> items;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return items;
    const QJsonValue list = doc.object().value(QLatin1StringView("items"));
    if (!list.isArray())
        return items;
    for (const QJsonValue &v : list.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        Entry e;
        e.link = jsonString(o, QLatin1StringView("url"));
        // Tried only when "url" is missing or not a string.
        if (!e.link)
            e.link = jsonString(o, QLatin1StringView("external_url"));
        e.title = jsonString(o, QLatin1StringView("title"));
        e.dates[0] = jsonString(o, QLatin1StringView("date_published"));
        e.sources[0] = jsonString(o, QLatin1StringView("content_html"));
        e.sources[1] = jsonString(o, QLatin1StringView("content_text"));
        e.sources[2] = jsonString(o, QLatin1StringView("summary"));
        if (auto item = toItem(e, feed))
            items.append(std::move(*item));
    }
    return items;
}

} // namespace

QList<NewsItem> parse(const QByteArray &data, const QString &feed)
{
    // Skips a UTF-8 byte order mark and white space only to find the first significant byte.
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    if (i < data.size() && data[i] == '{')
        return parseJsonFeed(data.mid(i), feed);
    // XML gets the data from its very start, since QXmlStreamReader detects the encoding from the
    // first bytes. Empty input also ends here and gives an empty list.
    return XmlFeedReader(data).read(feed);
}

} // namespace lark::FeedParser
