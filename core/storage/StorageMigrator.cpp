#include "storage/StorageMigrator.h"

#include "storage/HistoryIndexFile.h"
#include "storage/HistoryStore.h"
#include "storage/UserDirectory.h"
#include "util/FileOps.h"
#include "util/Ids.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace lark {

QString MigrationError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::sameOrNested: return QStringLiteral("新目录不能与旧目录相同，也不能在旧目录里面");
    case Kind::stopped: return QStringLiteral("迁移已中止，下次启动时会继续完成");
    }
    return {};
}

namespace {

const QString kBanks = QStringLiteral("banks");
// Imported packages (their names, descriptions and trees) beside "banks":
// they name banks by id, so they go wherever the banks go.
const QString kPackages = QStringLiteral("packages");
// The folders whose entries move one by one, each to the same name.
const QString kEntryFolders[] = {kBanks, kPackages};

QString child(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// Absolute, without "." or "..", symbolic links resolved (as far as the path
// exists).
fs::path resolved(const QString &path)
{
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(QFile::encodeName(path).toStdString()), ec);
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
void checkDistinctPaths(const QString &oldFolder, const QString &newFolder)
{
    const fs::path oldPath = resolved(oldFolder);
    const fs::path newPath = resolved(newFolder);
    auto o = oldPath.begin();
    auto n = newPath.begin();
    for (; o != oldPath.end() && n != newPath.end(); ++o, ++n)
        if (*o != *n)
            return;
    if (o == oldPath.end())
        throw MigrationError(MigrationError::Kind::sameOrNested);
}

struct MoveRun {
    const StorageMigrator::Control &control;
    int total = 0;
    int done = 0;
};

void moveEntry(const QString &from, const QString &to, StorageMigrator::Result &result, MoveRun &run)
{
    if (run.control.stop && run.control.stop->load())
        throw MigrationError(MigrationError::Kind::stopped);
    if (files::exists(to)) {
        ++result.skipped;
    } else {
        files::makePath(QFileInfo(to).path());
        StorageMigrator::moveOne(from, to, run.control);
        ++result.moved;
        if (run.control.moved)
            run.control.moved->append({from, to});
    }
    ++run.done;
    if (run.control.progress)
        run.control.progress(run.done, run.total);
}

// Files that are no data of their own: made by the desktop, or derived from
// the folder's data and made again wherever that data goes (the history's
// index, and the summary file of the bank list).
bool isLeftover(const QString &name)
{
    return name == QLatin1String(".DS_Store") || name == historyIndexFile::fileName
        || name == QLatin1String(".summaries");
}

// Removes a folder left with nothing but such files; any failure (also a
// folder that is not there) is ignored.
void removeIfEmpty(const QString &folder)
{
    const std::optional<QStringList> names = files::list(folder);
    if (!names)
        return;
    for (const QString &name : *names)
        if (!isLeftover(name))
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
    names.removeIf([&](const QString &name) { return !files::isDirectory(child(users, name)); });
    return names;
}

} // namespace

bool StorageMigrator::hasOwnData(const QString &folder)
{
    return !files::visibleNames(child(folder, HistoryStore::recordsFolder)).isEmpty()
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

namespace {

StorageMigrator::Result migrateFolder(const QString &oldFolder, const QString &newFolder, MoveRun &run)
{
    StorageMigrator::Result result;

    const QString oldRecords = child(oldFolder, HistoryStore::recordsFolder);
    const QString newRecords = child(newFolder, HistoryStore::recordsFolder);
    for (const QString &day : files::visibleNames(oldRecords)) {
        const QString oldDay = child(oldRecords, day);
        for (const QString &record : files::visibleNames(oldDay))
            moveEntry(child(oldDay, record), child(child(newRecords, day), record), result, run);
        removeIfEmpty(oldDay);
    }
    removeIfEmpty(oldRecords);

    for (const QString &folder : kEntryFolders) {
        const QString oldEntries = child(oldFolder, folder);
        const QString newEntries = child(newFolder, folder);
        for (const QString &entry : files::visibleNames(oldEntries))
            moveEntry(child(oldEntries, entry), child(newEntries, entry), result, run);
        removeIfEmpty(oldEntries);
    }
    return result;
}

int countOwn(const QString &folder)
{
    int count = 0;
    const QString records = child(folder, HistoryStore::recordsFolder);
    for (const QString &day : files::visibleNames(records))
        count += int(files::visibleNames(child(records, day)).size());
    for (const QString &entries : kEntryFolders)
        count += int(files::visibleNames(child(folder, entries)).size());
    return count;
}

// Removes the hidden staging entries of one folder's day folders, banks and
// packages.
int removeStagingIn(const QString &folder)
{
    QStringList places{child(folder, kBanks), child(folder, kPackages)};
    const QString records = child(folder, HistoryStore::recordsFolder);
    for (const QString &day : files::visibleNames(records))
        places.append(child(records, day));
    int removed = 0;
    for (const QString &place : std::as_const(places)) {
        for (const QString &name : files::list(place).value_or(QStringList())) {
            if (!name.startsWith(StorageMigrator::stagingPrefix))
                continue;
            try {
                files::removeAll(child(place, name));
                ++removed;
            } catch (const LarkError &) {
            }
        }
    }
    return removed;
}

} // namespace

StorageMigrator::Result StorageMigrator::migrate(const QString &oldFolder, const QString &newFolder, bool allowNested)
{
    return migrate(oldFolder, newFolder, allowNested, Control());
}

StorageMigrator::Result StorageMigrator::migrate(const QString &oldFolder, const QString &newFolder, bool allowNested,
                                                 const Control &control)
{
    if (!allowNested)
        checkDistinctPaths(oldFolder, newFolder);
    MoveRun run{control, countOwn(oldFolder)};
    if (control.progress)
        control.progress(0, run.total);
    return migrateFolder(oldFolder, newFolder, run);
}

void StorageMigrator::checkDistinct(const QString &oldFolder, const QString &newFolder)
{
    checkDistinctPaths(oldFolder, newFolder);
}

int StorageMigrator::countEntries(const QString &root)
{
    int count = countOwn(root);
    const QString users = child(root, UserDirectory::folderName);
    for (const QString &name : userFolders(root))
        count += countOwn(child(users, name));
    return count;
}

int StorageMigrator::removeStaging(const QString &root)
{
    int removed = removeStagingIn(root);
    const QString users = child(root, UserDirectory::folderName);
    for (const QString &name : userFolders(root))
        removed += removeStagingIn(child(users, name));
    return removed;
}

void StorageMigrator::moveOne(const QString &source, const QString &target, const Control &control)
{
    const int err = control.alwaysCopy ? EXDEV : files::renameNoReplace(source, target);
    if (err == 0)
        return;
    if (err != EXDEV)
        throw FileError(QStringLiteral("无法把“%1”移动到“%2”：%3").arg(source, target, files::reason(err)));
    // Another file system. The copy is made under a hidden name and flushed
    // before it takes the target's name, and the source goes only once the
    // target is complete: at every instant the entry is whole in at least
    // one place, and the caller's record of this step tells which.
    const QString staging = QFileInfo(target).absolutePath() + QLatin1Char('/') + stagingPrefix + ids::newUUID();
    if (control.beforeCopy)
        control.beforeCopy(source, target, staging);
    files::copyDurably(source, staging);
    if (const int renameErr = files::renameNoReplace(staging, target)) {
        try {
            files::removeAll(staging);
        } catch (const LarkError &) {
        }
        throw FileError(QStringLiteral("无法把“%1”移动到“%2”：%3").arg(source, target, files::reason(renameErr)));
    }
    files::syncFolder(QFileInfo(target).absolutePath());
    try {
        files::removeAll(source);
    } catch (const LarkError &error) {
        throw FileError(QStringLiteral("已把“%1”复制到“%2”，但原处无法删除：%3").arg(source, target, error.message()));
    }
}

StorageMigrator::Result StorageMigrator::migrateAll(const QString &oldRoot, const QString &newRoot)
{
    return migrateAll(oldRoot, newRoot, Control());
}

StorageMigrator::Result StorageMigrator::migrateAll(const QString &oldRoot, const QString &newRoot,
                                                    const Control &control)
{
    checkDistinctPaths(oldRoot, newRoot);
    MoveRun run{control, control.progress ? countEntries(oldRoot) : 0};
    if (control.progress)
        control.progress(0, run.total);
    Result total = migrateFolder(oldRoot, newRoot, run);
    const QString oldUsers = child(oldRoot, UserDirectory::folderName);
    const QString newUsers = child(newRoot, UserDirectory::folderName);
    for (const QString &name : userFolders(oldRoot)) {
        const Result one = migrateFolder(child(oldUsers, name), child(newUsers, name), run);
        total.moved += one.moved;
        total.skipped += one.skipped;
        removeIfEmpty(child(oldUsers, name));
    }
    removeIfEmpty(oldUsers);
    return total;
}

} // namespace lark
