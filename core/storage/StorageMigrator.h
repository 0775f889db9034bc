#pragma once
// Moves practice data (each folder's "records", "banks" and the "packages"
// that name those banks) from one folder to another entry by entry, never
// overwriting: an entry whose name already exists at the target stays where
// it is and is counted as skipped.
#include "util/LarkError.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace lark {

class MigrationError : public LarkError {
public:
    enum class Kind { sameOrNested, stopped };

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
        int moved = 0;   // one per record folder and per entry of "banks" and "packages"
        int skipped = 0; // left behind because the target name was taken
        bool operator==(const Result &) const = default;
    };

    // One entry's way from its old place to its new one.
    struct Step {
        QString source;
        QString target;
    };

    // What a caller may watch and steer of a move; every member may be left
    // empty. The hooks run on the moving thread.
    struct Control {
        // Entries handled so far (moved or skipped) of all there are.
        std::function<void(int done, int total)> progress;
        // Set from another thread: the move ends after the entry in hand,
        // with MigrationError stopped, leaving what has moved moved.
        const std::atomic<bool> *stop = nullptr;
        // Before an entry is copied to another file system: where it comes
        // from, where it goes and the hidden folder or file beside the target
        // that receives the copy before it is renamed into place. Throws to
        // refuse the copy (the move then fails with that error).
        std::function<void(const QString &source, const QString &target, const QString &staging)> beforeCopy;
        // Filled with each entry moved, in order (for undoing a failed move).
        QList<Step> *moved = nullptr;
        // Copies even where a rename would do (tests of the copy on one file
        // system).
        bool alwaysCopy = false;
    };

    // The hidden name prefix of a copy being made at a target (another file
    // system): such an entry is never complete data.
    static inline const QString stagingPrefix = QStringLiteral(".voxlark-move-");

    // Whether the folder's "records" or "banks" holds a visible entry.
    static bool hasOwnData(const QString &folder);
    // Whether the data root or any of its user folders has own data.
    static bool hasData(const QString &root);

    // Moves the old folder's record folders (keeping their day folders),
    // bank entries and package entries into the new folder, then removes the emptied folders.
    // MigrationError when the new folder is the old one or inside it (checked
    // only without allowNested); FileError when a move fails, which stops the
    // migration with what was moved so far left moved.
    static Result migrate(const QString &oldFolder, const QString &newFolder, bool allowNested);
    static Result migrate(const QString &oldFolder, const QString &newFolder, bool allowNested, const Control &control);
    // Moves a whole data root: its own data and that of every user folder.
    static Result migrateAll(const QString &oldRoot, const QString &newRoot);
    static Result migrateAll(const QString &oldRoot, const QString &newRoot, const Control &control);
    // MigrationError sameOrNested when the new folder is the old one or lies
    // inside it (symbolic links resolved).
    static void checkDistinct(const QString &oldFolder, const QString &newFolder);
    // How many entries a migrateAll from this root would handle.
    static int countEntries(const QString &root);
    // Moves one entry to a target where nothing exists, as every migration
    // does: one rename on the same file system, else a durable copy under
    // a hidden staging name beside the target, renamed into place, and only
    // then the source removed.
    static void moveOne(const QString &source, const QString &target, const Control &control);
    // Removes copies left half-made (hidden staging entries) where a move
    // puts entries: in the root's and every user folder's day folders,
    // "banks" and "packages". Gives how many were removed.
    static int removeStaging(const QString &root);
};

} // namespace lark
