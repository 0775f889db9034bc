#pragma once
// One question bank, and the article links that name its items in attempt
// records. Links are a persistent format: records written long ago must still
// resolve, so both forms stay readable forever.
#include "content/BankItem.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

struct BankCollection {
    QString id;
    QString name;
    QDateTime importedAt;
    QList<BankItem> items;
    // True when id came from the imported document (stable across re-imports
    // and machines); false when it was generated.
    bool hasFixedID = false;
    std::optional<QString> description;

    // "bank:" + id + "/" + item id when hasFixedID, otherwise "bank:#" + hash.
    // A generated id never appears in a link, so re-importing a deleted bank
    // keeps old records pointing at the same texts.
    QString articleLink(const BankItem &item) const;
    // Every link the item may have been recorded under, in the order
    // consumers try them: the fixed form (when hasFixedID), then the hash form.
    QStringList articleLinks(const BankItem &item) const;

    // The stored form; "importedAt" in whole-second ISO-8601 UTC.
    QJsonObject toJson() const;
    // DecodeError when a required key is missing or of the wrong type, the date
    // is not whole-second ISO-8601, or any item fails.
    static BankCollection fromJson(const QJsonObject &o);

    bool operator==(const BankCollection &) const = default;
};

size_t qHash(const BankCollection &c, size_t seed = 0);

struct BankLinkTarget {
    BankCollection collection;
    BankItem item;
};

// The collection and item an article link names among the collections in the
// given order, or nothing. Never fails.
std::optional<BankLinkTarget> resolve(const QList<BankCollection> &collections, const QString &link);
// The id of the one collection a link of the id form names, so that only that
// collection need be read; nothing for a link by content hash (which any
// collection may hold) or one that names no item.
std::optional<QString> linkedCollectionID(const QString &link);

} // namespace lark
