/*
 * Moves the records and banks of a data folder to a new place, one entry at a time. migrateAll
 * checks the two roots, moves the root's own data and then runs migrate for each user folder,
 * adding up the counts. Within migrate, moveEntry moves or skips an entry and counts it, and
 * removeIfEmpty then clears the old folders from the inside out. After a failed move, a second run
 * takes up what is still in the old folder.
 */
#include "config/StorageMigrator.h"

#include "config/UserDirectory.h"
#include "util/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace fs = std::filesystem;

namespace lark {

QString MigrationError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::sameOrNested: return QStringLiteral("新目录不能与旧目录相同，也不能在旧目录里面");
    }
    return {};
}

namespace {

const QString kRecords = QStringLiteral("records");
const QString kBanks = QStringLiteral("banks");

QString child(const QString &folder, const QString &name) { return folder + QLatin1Char('/') + name; }

// Absolute, without "." or "..", symbolic links resolved (as far as the path
// exists).
fs::path resolved(const QString &path)
{
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(QFile::encodeName(path).toStdString()), ec);
    // Resolves the part of the path that exists and only tidies the rest, so a new folder that has
    // not been created yet can still be compared.
    fs::path canonical = fs::weakly_canonical(p, ec);
    if (ec)
        canonical = p.lexically_normal();
    // "a/b/" and "a/b" name one folder.
    if (!canonical.has_filename() && canonical.has_parent_path() && canonical != canonical.root_path())
        canonical = canonical.parent_path();
    return canonical;
}

// Compared component by component, so "/data" is not taken to contain
// "/data2", and every folder lies inside "/".
void checkDistinct(const QString &oldFolder, const QString &newFolder)
{
    const fs::path oldPath = resolved(oldFolder);
    const fs::path newPath = resolved(newFolder);
    auto o = oldPath.begin();
    auto n = newPath.begin();
    // Stops at the first difference: "/data" and "/data2" part at their second component and are
    // accepted.
    for (; o != oldPath.end() && n != newPath.end(); ++o, ++n)
        if (*o != *n)
            return;
    // All of the old path matched, so the new one is the same or deeper: "/data" to "/data/x" is
    // refused. The reverse, "/data/x" to "/data", is accepted because the new path runs out first.
    if (o == oldPath.end())
        throw MigrationError(MigrationError::Kind::sameOrNested);
}

void moveEntry(const QString &from, const QString &to, StorageMigrator::Result &result)
{
    if (files::exists(to)) {
        ++result.skipped;
        return;
    }
    // The target's parent is made only when an entry needs it, so an empty old day folder gets no
    // counterpart in the new place.
    files::makePath(QFileInfo(to).path());
    files::move(from, to);
    // A failed move throws before this line, so only finished moves are counted.
    ++result.moved;
}

// Removes a folder left with nothing but a ".DS_Store"; any failure (also a
// folder that is not there) is ignored.
void removeIfEmpty(const QString &folder)
{
    const std::optional<QStringList> names = files::list(folder);
    if (!names)
        return;
    // One other name is enough to keep the folder, so a skipped entry also keeps the folders above
    // it.
    for (const QString &name : *names)
        if (name != QLatin1String(".DS_Store"))
            return;
    try {
        files::removeAll(folder);
    } catch (const LarkError &) {
    }
}

QStringList userFolders(const QString &root)
{
    const QString users = child(root, UserDirectory::folderName);
    QStringList names = files::visibleNames(users);
    // Drops plain files lying among the user folders, which have no data folders to look into.
    names.removeIf([&](const QString &name) { return !files::isDirectory(child(users, name)); });
    return names;
}

} // namespace

// Looks only one level down, so a day folder counts as data even when it holds no records.
bool StorageMigrator::hasOwnData(const QString &folder)
{
    return !files::visibleNames(child(folder, kRecords)).isEmpty()
        || !files::visibleNames(child(folder, kBanks)).isEmpty();
}

bool StorageMigrator::hasData(const QString &root)
{
    if (hasOwnData(root))
        return true;
    const QString users = child(root, UserDirectory::folderName);
    for (const QString &name : userFolders(root))
        if (hasOwnData(child(users, name)))
            return true;
    return false;
}

StorageMigrator::Result StorageMigrator::migrate(const QString &oldFolder, const QString &newFolder, bool allowNested)
{
    // migrateAll passes true for the user folders, having already checked the roots they lie in.
    if (!allowNested)
        checkDistinct(oldFolder, newFolder);
    Result result;

    const QString oldRecords = child(oldFolder, kRecords);
    const QString newRecords = child(newFolder, kRecords);
    // The names are fetched once before the loop starts, so moving entries away does not disturb
    // the iteration.
    for (const QString &day : files::visibleNames(oldRecords)) {
        const QString oldDay = child(oldRecords, day);
        for (const QString &record : files::visibleNames(oldDay))
            moveEntry(child(oldDay, record), child(child(newRecords, day), record), result);
        // Must follow the moves out of this day, and the records folder must come after all its
        // days, since only an emptied folder is removed.
        removeIfEmpty(oldDay);
    }
    removeIfEmpty(oldRecords);

    const QString oldBanks = child(oldFolder, kBanks);
    const QString newBanks = child(newFolder, kBanks);
    // Banks have no day level: each entry, file or folder, is moved whole and counts as one.
    for (const QString &entry : files::visibleNames(oldBanks))
        moveEntry(child(oldBanks, entry), child(newBanks, entry), result);
    removeIfEmpty(oldBanks);
    return result;
}

StorageMigrator::Result StorageMigrator::migrateAll(const QString &oldRoot, const QString &newRoot)
{
    // Comes before any move, so a refused pair of folders leaves the data untouched.
    checkDistinct(oldRoot, newRoot);
    Result total = migrate(oldRoot, newRoot, false);
    const QString oldUsers = child(oldRoot, UserDirectory::folderName);
    const QString newUsers = child(newRoot, UserDirectory::folderName);
    for (const QString &name : userFolders(oldRoot)) {
        // Each user keeps the same folder name under the new root. If the root moved 3 and skipped
        // 1, and one user moved 2 and skipped none, the total is 5 moved and 1 skipped.
        const Result one = migrate(child(oldUsers, name), child(newUsers, name), true);
        total.moved += one.moved;
        total.skipped += one.skipped;
        removeIfEmpty(child(oldUsers, name));
    }
    // Last, because the users folder can be empty only after the user folders in it are gone.
    removeIfEmpty(oldUsers);
    return total;
}

} // namespace lark
