/*
 * Builds the links that name a bank's items, finds the item behind a link, and converts a bank to
 * and from JSON. articleLink and articleLinks write the two link forms, and resolve and
 * linkedCollectionID take them apart again through the shared prefix and splitOnce, so a change to
 * either form has to be made on both sides. linkedCollectionID only looks at the link's text,
 * while resolve searches the banks it is given.
 */
#include "content/BankCollection.h"

#include "util/Dates.h"
#include "util/Json.h"

#include <QJsonArray>

namespace lark {

namespace {
const QString kPrefix = QStringLiteral("bank:");

// Splits at "/" into at most two pieces, skipping empty pieces before the
// first one; the second piece is everything after the "/" that ends the
// first, so an item id may itself hold "/".
QStringList splitOnce(const QString &rest)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) != u'/')
            continue;
        // A piece ends here only if it holds something: "/a/b/c" skips the first slash and gives
        // "a" and "b/c".
        if (i > start) {
            pieces.append(rest.mid(start, i - start));
            start = i + 1;
            break;
        }
        start = i + 1;
    }
    // "a/" leaves nothing after the slash and yields one piece, which the callers reject by asking
    // for exactly two.
    if (start < rest.size())
        pieces.append(rest.mid(start));
    return pieces;
}
} // namespace

QString BankCollection::articleLink(const BankItem &item) const
{
    if (hasFixedID)
        return kPrefix + id + u'/' + item.id;
    return BankItem::hashLink(item.hash);
}

QStringList BankCollection::articleLinks(const BankItem &item) const
{
    // The first entry has to stay equal to what articleLink returns for the same item.
    if (hasFixedID)
        return {kPrefix + id + u'/' + item.id, BankItem::hashLink(item.hash)};
    return {BankItem::hashLink(item.hash)};
}

QJsonObject BankCollection::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("importedAt"), dates::toIso(importedAt));
    QJsonArray array;
    for (const BankItem &item : items)
        array.append(item.toJson());
    o.insert(QStringLiteral("items"), array);
    o.insert(QStringLiteral("hasFixedID"), hasFixedID);
    json::putOptional(o, QStringLiteral("description"), description);
    return o;
}

BankCollection BankCollection::fromJson(const QJsonObject &o)
{
    BankCollection c;
    c.id = json::readString(o, u"id");
    c.name = json::readString(o, u"name");
    c.importedAt = json::readDate(o, u"importedAt");
    const QJsonArray array = json::readArray(o, u"items");
    c.items.reserve(array.size());
    for (const QJsonValue &v : array)
        c.items.append(BankItem::fromJson(json::toObject(v, u"items")));
    // An absent key reads as false, matching the plain reader in BankDocument.cpp, which does not
    // require it either.
    c.hasFixedID = json::readBool(o, u"hasFixedID", false);
    c.description = json::readOptionalString(o, u"description");
    return c;
}

size_t qHash(const BankCollection &c, size_t seed)
{
    // has_value is mixed in separately because value_or alone would hash a missing description
    // like an empty one.
    seed = qHashMulti(seed, c.id, c.name, c.importedAt, c.hasFixedID, c.description.has_value(),
                      c.description.value_or(QString()));
    // Each item's hash seeds the next, so the order of items counts, as it does in operator==.
    for (const BankItem &item : c.items)
        seed = qHash(item, seed);
    return seed;
}

std::optional<BankLinkTarget> resolve(const QList<BankCollection> &collections, const QString &link)
{
    if (!link.startsWith(kPrefix))
        return std::nullopt;
    const QString rest = link.mid(kPrefix.size());
    // Tested before splitting, so that "#" is never taken as the start of a collection id.
    if (rest.startsWith(u'#')) {
        const QString hash = rest.mid(1);
        // When several items share a hash, the first one in list order wins.
        for (const BankCollection &c : collections)
            for (const BankItem &item : c.items)
                if (item.hash == hash)
                    return BankLinkTarget{c, item};
        return std::nullopt;
    }
    const QStringList pieces = splitOnce(rest);
    if (pieces.size() != 2)
        return std::nullopt;
    for (const BankCollection &c : collections) {
        if (c.id != pieces[0])
            continue;
        // Only the first collection with this id is searched.
        for (const BankItem &item : c.items)
            if (item.id == pieces[1])
                return BankLinkTarget{c, item};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> linkedCollectionID(const QString &link)
{
    if (!link.startsWith(kPrefix) || link.startsWith(kPrefix + u'#'))
        return std::nullopt;
    const QStringList pieces = splitOnce(link.mid(kPrefix.size()));
    if (pieces.size() != 2)
        return std::nullopt;
    return pieces[0];
}

} // namespace lark
