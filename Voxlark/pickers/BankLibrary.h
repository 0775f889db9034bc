#pragma once
// The user's banks and packages as one tree of rows: first one row per
// package with its folders and banks below it, then one row per bank that no
// package refers to. A plain value, rebuilt from the store's summaries on
// every reload: listing the banks never reads their texts.
#include "content/BankPackage.h"
#include "content/BankSummary.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace lark {

struct LibraryRow {
    // Identity in the list, in the expanded set and in the selection set: a
    // bank's id, "pkg:" + a package's id, or a folder node's id.
    QString id;
    QString title;
    QString subtitle;
    bool isPackage = false;
    // Present exactly on bank rows.
    std::optional<BankSummary> collection;
    // Present on package and folder rows (possibly empty), absent on bank rows.
    std::optional<QList<LibraryRow>> children;
    std::optional<QString> description;

    // A bank row: its number of texts; any other row: the sum over its children.
    int count() const;
    bool operator==(const LibraryRow &other) const;
};
size_t qHash(const LibraryRow &row, size_t seed = 0);

// One row as drawn: the row and how deep in the tree it sits.
struct VisibleRow {
    const LibraryRow *row = nullptr;
    int depth = 0;
};

// The depth-first list of the rows on screen: a row, then its children when
// its id is expanded. A collapsed row hides its whole subtree. The pointers
// point into `rows`.
QList<VisibleRow> visibleRows(const QList<LibraryRow> &rows, const QSet<QString> &expanded, int depth = 0);

struct BankLibrary {
    QList<BankSummary> collections; // the store's order: newest import first
    QList<BankPackage> packages;    // the store's order

    static inline const QString packagePrefix = QStringLiteral("pkg:");

    // The banks no package refers to, in stored order.
    QList<BankSummary> standalone() const;
    // The first bank with the id.
    const BankSummary *collection(const QString &id) const;
    // Every bank id (also those inside packages) and "pkg:" + every package id.
    QSet<QString> selectableIDs() const;
    // Package rows in stored order, then one row per given bank in the given
    // order.
    QList<LibraryRow> rows(const QList<BankSummary> &standalone) const;

    LibraryRow packageRow(const BankPackage &package) const;
    std::optional<LibraryRow> row(const PackageNode &node) const;
    static LibraryRow leaf(const BankSummary &collection, const std::optional<QString> &name);
};

} // namespace lark
