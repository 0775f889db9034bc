#pragma once
// A stored bank package: a named tree of folders and bank references. The
// banks themselves are ordinary stored banks; the package keeps only their ids.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

struct PackageNode {
    QString id;
    // A folder always has one; on a bank node none means the bank's own name.
    std::optional<QString> name;
    // Bank node: the id of the stored bank.
    std::optional<QString> collectionID;
    // Folder node: its nodes in document order. A node with children is a
    // folder whatever else it carries.
    std::optional<QList<PackageNode>> children;

    QJsonObject toJson() const;
    // DecodeError when "id" is missing or a key has the wrong type.
    static PackageNode fromJson(const QJsonObject &o);

    // Written out: the type holds lists of itself.
    bool operator==(const PackageNode &other) const;
};

size_t qHash(const PackageNode &node, size_t seed = 0);

struct BankPackage {
    QString id;
    QString name;
    QDateTime importedAt;
    QList<PackageNode> nodes;
    std::optional<QString> description;

    // The bank ids of the tree, depth first in document order, repeats kept.
    QStringList collectionIDs() const;
    // A copy whose tree keeps only bank nodes whose id is in the set and
    // folders left with at least one child.
    BankPackage pruned(const QSet<QString> &existing) const;

    QJsonObject toJson() const;
    // DecodeError when "id", "name", "importedAt" (whole-second ISO-8601) or
    // "nodes" is missing or malformed.
    static BankPackage fromJson(const QJsonObject &o);

    bool operator==(const BankPackage &) const = default;
};

size_t qHash(const BankPackage &package, size_t seed = 0);

struct PackageImport {
    BankPackage package;
    // One name per reference satisfied by a bank already stored or taken
    // earlier in the same import, in document order.
    QStringList reused;
};

} // namespace lark
