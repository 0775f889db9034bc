/*
 * Walks, filters, compares and serialises the folder tree of a stored package. The tree functions
 * recurse through PackageNode::children, and whether children is set, even to an empty list,
 * decides that a node is a folder. BankPackage's methods hand their top-level nodes to these
 * helpers. Banks are referred to by id only, so pruned is what drops references whose bank is
 * gone.
 */
#include "content/BankPackage.h"

#include "util/Dates.h"
#include "util/Json.h"

#include <QJsonArray>

namespace lark {

namespace {
void collectIDs(const QList<PackageNode> &nodes, QStringList &out)
{
    for (const PackageNode &node : nodes) {
        // Children are tested first, so a collectionID on a folder is ignored. A node with neither
        // adds nothing.
        if (node.children)
            collectIDs(*node.children, out);
        else if (node.collectionID)
            out.append(*node.collectionID);
    }
}

// Works bottom up: a folder is judged by what is left of its children. With F holding a and G, and
// G holding b, the set {b} gives F with G with b, while an empty set gives an empty list.
QList<PackageNode> prune(const QList<PackageNode> &nodes, const QSet<QString> &existing)
{
    QList<PackageNode> out;
    for (const PackageNode &node : nodes) {
        if (node.children) {
            QList<PackageNode> kept = prune(*node.children, existing);
            // This also drops a folder that was empty from the start, and a folder above it that
            // is left with nothing else.
            if (kept.isEmpty())
                continue;
            PackageNode copy = node;
            // Only the children change; the copy keeps the folder's id and name.
            copy.children = std::move(kept);
            out.append(std::move(copy));
        } else if (node.collectionID && existing.contains(*node.collectionID)) {
            out.append(node);
        }
    }
    return out;
}

QJsonArray encodeNodes(const QList<PackageNode> &nodes)
{
    QJsonArray array;
    for (const PackageNode &node : nodes)
        array.append(node.toJson());
    return array;
}

QList<PackageNode> decodeNodes(const QJsonArray &array, QStringView key)
{
    QList<PackageNode> nodes;
    nodes.reserve(array.size());
    // One malformed node makes the whole decode throw; no partial tree is returned.
    for (const QJsonValue &v : array)
        nodes.append(PackageNode::fromJson(json::toObject(v, key)));
    return nodes;
}
} // namespace

QJsonObject PackageNode::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    json::putOptional(o, QStringLiteral("name"), name);
    json::putOptional(o, QStringLiteral("collectionID"), collectionID);
    // An empty list is still written, because leaving the key out would turn the folder into a
    // non-folder on reading.
    if (children)
        o.insert(QStringLiteral("children"), encodeNodes(*children));
    return o;
}

PackageNode PackageNode::fromJson(const QJsonObject &o)
{
    PackageNode node;
    node.id = json::readString(o, u"id");
    node.name = json::readOptionalString(o, u"name");
    node.collectionID = json::readOptionalString(o, u"collectionID");
    if (const auto children = json::readOptionalArray(o, u"children"))
        node.children = decodeNodes(*children, u"children");
    return node;
}

bool PackageNode::operator==(const PackageNode &other) const
{
    if (id != other.id || name != other.name || collectionID != other.collectionID
        || children.has_value() != other.children.has_value())
        return false;
    if (!children)
        return true;
    if (children->size() != other.children->size())
        return false;
    // Compares child by child through this same operator, so order matters at each depth. The size
    // check above keeps the index valid for both lists.
    for (qsizetype i = 0; i < children->size(); ++i)
        if (!((*children)[i] == (*other.children)[i]))
            return false;
    return true;
}

size_t qHash(const PackageNode &node, size_t seed)
{
    seed = qHashMulti(seed, node.id, node.name.has_value(), node.name.value_or(QString()),
                      node.collectionID.has_value(), node.collectionID.value_or(QString()), node.children.has_value());
    // Chaining the seed makes the hash depend on order. Nesting is not fully captured: folder A
    // holding B followed by C hashes like A holding both B and C. Such trees merely collide, and
    // operator== tells them apart.
    if (node.children)
        for (const PackageNode &child : *node.children)
            seed = qHash(child, seed);
    return seed;
}

QStringList BankPackage::collectionIDs() const
{
    QStringList out;
    collectIDs(nodes, out);
    return out;
}

BankPackage BankPackage::pruned(const QSet<QString> &existing) const
{
    // The stored package is left as it is; only the returned copy loses nodes.
    BankPackage copy = *this;
    copy.nodes = prune(nodes, existing);
    return copy;
}

QJsonObject BankPackage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("importedAt"), dates::toIso(importedAt));
    o.insert(QStringLiteral("nodes"), encodeNodes(nodes));
    // Written only when set, matching the optional read in fromJson; the four keys above are
    // required there.
    json::putOptional(o, QStringLiteral("description"), description);
    return o;
}

BankPackage BankPackage::fromJson(const QJsonObject &o)
{
    BankPackage p;
    p.id = json::readString(o, u"id");
    p.name = json::readString(o, u"name");
    p.importedAt = json::readDate(o, u"importedAt");
    p.nodes = decodeNodes(json::readArray(o, u"nodes"), u"nodes");
    p.description = json::readOptionalString(o, u"description");
    return p;
}

size_t qHash(const BankPackage &package, size_t seed)
{
    seed = qHashMulti(seed, package.id, package.name, package.importedAt, package.description.has_value(),
                      package.description.value_or(QString()));
    for (const PackageNode &node : package.nodes)
        seed = qHash(node, seed);
    return seed;
}

} // namespace lark
