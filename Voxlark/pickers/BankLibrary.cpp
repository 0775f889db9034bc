/*
 * Turns the flat lists of banks and packages into a tree of rows, and that tree into the list
 * drawn on screen. rows() builds a package row through packageRow(), which walks the nodes with
 * row() and ends in leaf() for banks. References are resolved by id against the collections list,
 * and one that finds no bank yields no row. visibleRows() then flattens the result by the expanded
 * ids.
 */
#include "pickers/BankLibrary.h"

#include <QHashFunctions>

namespace lark {

// Recursive: a folder holding banks of 3 and 5 texts gives 8, and one without children gives 0.
int LibraryRow::count() const
{
    if (collection)
        return int(collection->count);
    int total = 0;
    if (children)
        for (const LibraryRow &child : *children)
            total += child.count();
    return total;
}

bool LibraryRow::operator==(const LibraryRow &other) const
{
    return id == other.id && title == other.title && subtitle == other.subtitle && isPackage == other.isPackage
        && collection == other.collection && children == other.children && description == other.description;
}

// Covers the fields operator== compares, so equal rows hash alike; a field added there may be
// added here, but one dropped there must go here too.
size_t qHash(const LibraryRow &row, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, row.id);
    seed = hash(seed, row.title);
    seed = hash(seed, row.subtitle);
    seed = hash(seed, row.isPackage);
    if (const std::optional<BankSummary> &c = row.collection)
        seed = qHashMulti(seed, c->id, c->name, c->importedAt, c->count, c->hasFixedID,
                          c->description.value_or(QString()));
    // The presence flags tell an absent value from an empty one: a row without children and a row
    // with an empty list mix in different values.
    seed = hash(seed, row.collection.has_value());
    if (row.children)
        for (const LibraryRow &child : *row.children)
            seed = hash(seed, qHash(child));
    seed = hash(seed, row.children.has_value());
    seed = hash(seed, row.description.value_or(QString()));
    return hash(seed, row.description.has_value());
}

static void appendVisible(QList<VisibleRow> &out, const QList<LibraryRow> &rows, const QSet<QString> &expanded,
                          int depth)
{
    for (const LibraryRow &row : rows) {
        out.append({&row, depth});
        // An expanded id below a collapsed row has no effect until that row is expanded as well.
        if (row.children && expanded.contains(row.id))
            appendVisible(out, *row.children, expanded, depth + 1);
    }
}

QList<VisibleRow> visibleRows(const QList<LibraryRow> &rows, const QSet<QString> &expanded, int depth)
{
    QList<VisibleRow> out;
    appendVisible(out, rows, expanded, depth);
    return out;
}

QList<BankSummary> BankLibrary::standalone() const
{
    QSet<QString> referenced;
    for (const BankPackage &package : packages)
        for (const QString &id : package.collectionIDs())
            referenced.insert(id);
    QList<BankSummary> out;
    for (const BankSummary &c : collections)
        if (!referenced.contains(c.id))
            out.append(c);
    return out;
}

// The pointer leads into the collections list, so it must not be kept across a change of that
// list.
const BankSummary *BankLibrary::collection(const QString &id) const
{
    for (const BankSummary &c : collections)
        if (c.id == id)
            return &c;
    return nullptr;
}

QSet<QString> BankLibrary::selectableIDs() const
{
    QSet<QString> ids;
    for (const BankSummary &c : collections)
        ids.insert(c.id);
    // The prefix keeps a package "a", listed as "pkg:a", apart from a bank "a". Folder ids are not
    // included.
    for (const BankPackage &p : packages)
        ids.insert(packagePrefix + p.id);
    return ids;
}

// The standalone banks are passed in so that the caller can sort them first; packages keep their
// own order.
QList<LibraryRow> BankLibrary::rows(const QList<BankSummary> &standalone) const
{
    QList<LibraryRow> out;
    out.reserve(packages.size() + standalone.size());
    for (const BankPackage &package : packages)
        out.append(packageRow(package));
    for (const BankSummary &c : standalone)
        out.append(leaf(c, std::nullopt));
    return out;
}

LibraryRow BankLibrary::packageRow(const BankPackage &package) const
{
    QList<LibraryRow> children;
    for (const PackageNode &node : package.nodes)
        if (auto r = row(node))
            children.append(std::move(*r));
    // Every reference counts, repeats included, so a bank named twice adds
    // its texts twice.
    int total = 0;
    // References to banks that are not in the list add nothing.
    for (const QString &id : package.collectionIDs())
        if (const BankSummary *c = collection(id))
            total += int(c->count);
    LibraryRow out;
    out.id = packagePrefix + package.id;
    out.title = package.name;
    out.subtitle = QStringLiteral("题库包 · %1 条").arg(total);
    out.isPackage = true;
    out.children = std::move(children);
    out.description = package.description;
    return out;
}

// A node with children is a folder even if it also names a bank. A folder stays when none of its
// banks are found, with a count of 0, while a bank node without a match gives nullopt and is
// skipped by the caller.
std::optional<LibraryRow> BankLibrary::row(const PackageNode &node) const
{
    if (node.children) {
        QList<LibraryRow> rows;
        for (const PackageNode &child : *node.children)
            if (auto r = row(child))
                rows.append(std::move(*r));
        LibraryRow out;
        out.id = node.id;
        out.title = node.name.value_or(QString());
        out.children = std::move(rows);
        // count() sums the children, so they must be in place before this.
        out.subtitle = QStringLiteral("%1 条").arg(out.count());
        return out;
    }
    if (!node.collectionID)
        return std::nullopt;
    const BankSummary *c = collection(*node.collectionID);
    if (!c)
        return std::nullopt;
    return leaf(*c, node.name);
}

// The node's name, when present, replaces only the title. The id stays the bank's own, so rows for
// one bank in several places share it.
LibraryRow BankLibrary::leaf(const BankSummary &collection, const std::optional<QString> &name)
{
    LibraryRow out;
    out.id = collection.id;
    out.title = name.value_or(collection.name);
    out.subtitle = QStringLiteral("%1 条").arg(collection.count);
    out.collection = collection;
    out.description = collection.description;
    return out;
}

} // namespace lark
