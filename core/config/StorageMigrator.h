#pragma once
// Moves practice data (each folder's "records" and "banks") from one folder to
// another entry by entry, never overwriting: an entry whose name already
// exists at the target stays where it is and is counted as skipped.
#include "util/LarkError.h"

#include <QString>

namespace lark {

class MigrationError : public LarkError {
public:
    enum class Kind { sameOrNested };

    explicit MigrationError(Kind kind) : LarkError(messageFor(kind)), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    static QString messageFor(Kind kind);

    bool operator==(const MigrationError &other) const { return m_kind == other.m_kind; }
    LARK_ERROR_BOILERPLATE(MigrationError)

private:
    Kind m_kind;
};

class StorageMigrator {
public:
    StorageMigrator() = delete;

    struct Result {
        int moved = 0;   // one per record folder and per entry of "banks"
        int skipped = 0; // left behind because the target name was taken
        bool operator==(const Result &) const = default;
    };

    // Whether the folder's "records" or "banks" holds a visible entry.
    static bool hasOwnData(const QString &folder);
    // Whether the data root or any of its user folders has own data.
    static bool hasData(const QString &root);

    // Moves the old folder's record folders (keeping their day folders) and
    // bank entries into the new folder, then removes the emptied folders.
    // MigrationError when the new folder is the old one or inside it (checked
    // only without allowNested); FileError when a move fails, which stops the
    // migration with what was moved so far left moved.
    static Result migrate(const QString &oldFolder, const QString &newFolder, bool allowNested);
    // Moves a whole data root: its own data and that of every user folder.
    static Result migrateAll(const QString &oldRoot, const QString &newRoot);
};

} // namespace lark
