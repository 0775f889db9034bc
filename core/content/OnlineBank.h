#pragma once
// What an online address holds: a bank index to choose from, or a bank file or
// package that has been imported.
#include "content/BankCollection.h"
#include "content/BankPackage.h"
#include "util/LarkError.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <variant>

namespace lark {

struct IndexEntry {
    // As written in the index, trimmed; relative to the index's folder.
    QString path;
    // Where the entry is downloaded from.
    QUrl url;
    std::optional<QString> description;

    QString id() const { return path; }
    // The last path component without its extension, and without ".package"
    // for a package document.
    QString title() const;
    bool isPackage() const;

    bool operator==(const IndexEntry &) const = default;
};

size_t qHash(const IndexEntry &entry, size_t seed = 0);

struct BankIndex {
    // The address that was requested (also after a merge).
    QUrl url;
    QList<IndexEntry> entries;
};

// A bank file parsed and saved, or a package imported with its banks.
using ImportedBank = std::variant<BankCollection, PackageImport>;

// An index (nothing stored) or what was imported.
using RemoteBank = std::variant<BankIndex, ImportedBank>;

struct EntryImport {
    IndexEntry entry;
    // Exactly one of the two is set.
    std::optional<ImportedBank> imported;
    std::shared_ptr<const LarkError> failure;
};

} // namespace lark
