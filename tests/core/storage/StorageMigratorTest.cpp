/*
 * Runs StorageMigrator against real temporary folders and checks both sides of a move. A test lays
 * out files with put, calls migrate, migrateAll or removeStaging, and compares the result with
 * what tree and contentOf find afterwards. A move returns a pair: entries moved, and entries left
 * behind because the target already had them. An entry is a whole record folder or one item
 * directly inside banks or packages, so the pair does not count files. The last two tests need a
 * second file system, where a plain rename cannot work, and are skipped without one.
 */
#include "storage/StorageMigrator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lark;

namespace {

// The parent folders are made first because opening a file for writing does not create them. A
// failed assertion ends only this helper, so the calling test goes on with the file absent.
void put(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Gives "<missing>" for a file that cannot be opened, so a comparison can tell an absent file from
// an empty one.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file under a folder, relative to it, sorted.
QStringList tree(const QString &root)
{
    QStringList out;
    // Hidden brings in dot files, and System brings in pipes and dangling links. Empty folders do
    // not appear in the list, so the tests look for those with QFileInfo::exists or entryList.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, and the expected lists are compared element by element.
    out.sort();
    return out;
}

// Gives true only when migrateAll refuses with a MigrationError. A wrong message or kind still
// gives true but fails the test through the EXPECT lines, so a refusal for another reason does not
// pass.
bool sameNested(const QString &oldRoot, const QString &newRoot)
{
    try {
        StorageMigrator::migrateAll(oldRoot, newRoot);
    } catch (const MigrationError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("新目录不能与旧目录相同，也不能在旧目录里面"));
        EXPECT_EQ(e, MigrationError(MigrationError::Kind::sameOrNested));
        return true;
    }
    return false;
}

// A failed stat gives 0, so two unreadable paths look like one device and the cross-device tests
// are skipped instead of run on a false premise.
dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

TEST(StorageMigrator, RefusesTheSameOrANestedFolder)
{
    QTemporaryDir tmp;
    const QString old = tmp.path() + QStringLiteral("/data");
    put(old + QStringLiteral("/records/2025-03-05/r1/meta.json"));
    // The alias is a symbolic link to the old folder, so the cases using it can only be refused if
    // links are resolved before the paths are compared.
    QFile::link(old, tmp.path() + QStringLiteral("/alias"));

    EXPECT_TRUE(sameNested(old, old));
    EXPECT_TRUE(sameNested(old, old + QStringLiteral("/")));
    // The target does not exist yet, so the nesting check must also work on paths that cannot be
    // resolved as a whole. The alias/sub/folder case adds a link above the missing part.
    EXPECT_TRUE(sameNested(old, old + QStringLiteral("/users/bob")));
    EXPECT_TRUE(sameNested(old, old + QStringLiteral("/../data/new")));
    EXPECT_TRUE(sameNested(old, tmp.path() + QStringLiteral("/alias")));
    EXPECT_TRUE(sameNested(old, tmp.path() + QStringLiteral("/alias/sub/folder")));
    EXPECT_TRUE(sameNested(tmp.path() + QStringLiteral("/alias"), old + QStringLiteral("/x")));
    // migrate must refuse by itself and not rely on migrateAll having checked first.
    EXPECT_THROW(StorageMigrator::migrate(old, old + QStringLiteral("/x"), false), MigrationError);
    EXPECT_EQ(tree(old), QStringList{QStringLiteral("records/2025-03-05/r1/meta.json")}) << "nothing moved";

    // A sibling whose name merely starts alike is a different folder.
    const auto sibling = StorageMigrator::migrateAll(old, old + QStringLiteral("2"));
    // "data2" begins with "data", so a bare string prefix test would wrongly call it nested. The
    // one record folder moves, which gives {1, 0}.
    EXPECT_EQ(sibling, (StorageMigrator::Result{1, 0}));

    // The old folder inside the new one is fine.
    put(tmp.path() + QStringLiteral("/outer/inner/banks/b.json"));
    EXPECT_EQ(
        StorageMigrator::migrateAll(tmp.path() + QStringLiteral("/outer/inner"), tmp.path() + QStringLiteral("/outer")),
        (StorageMigrator::Result{1, 0}));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/outer/banks/b.json")));
}

TEST(StorageMigrator, MovesRootDataIntoTheFirstUsersFolder)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    put(root + QStringLiteral("/records/2025-03-05/r1/meta.json"), "one");
    put(root + QStringLiteral("/records/2025-03-05/r2/audio.m4a"));
    put(root + QStringLiteral("/records/2025-03-06/r3/meta.json"));
    put(root + QStringLiteral("/banks/collections.json"));
    put(root + QStringLiteral("/banks/topics/t.json"));
    EXPECT_TRUE(StorageMigrator::hasOwnData(root));

    const QString user = root + QStringLiteral("/users/小明");
    // Three record folders (r1, r2, r3) and two bank entries (collections.json and the folder
    // topics) make 5. The target lies inside the root and is accepted here with true as the third
    // argument, while the first test passes false with a nested target and expects a
    // MigrationError.
    EXPECT_EQ(StorageMigrator::migrate(root, user, true), (StorageMigrator::Result{5, 0}));
    EXPECT_EQ(tree(root),
              (QStringList{"users/小明/banks/collections.json", "users/小明/banks/topics/t.json",
                           "users/小明/records/2025-03-05/r1/meta.json", "users/小明/records/2025-03-05/r2/audio.m4a",
                           "users/小明/records/2025-03-06/r3/meta.json"}));
    EXPECT_EQ(contentOf(user + QStringLiteral("/records/2025-03-05/r1/meta.json")), "one");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/records")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/banks")));
    // hasOwnData looks at the root's own folders, which are now gone, while hasData also counts
    // what lies under users, so the two answers part here.
    EXPECT_FALSE(StorageMigrator::hasOwnData(root));
    EXPECT_TRUE(StorageMigrator::hasData(root));
}

TEST(StorageMigrator, NeverOverwritesAndLeavesHiddenEntries)
{
    QTemporaryDir oldDir, newDir;
    const QString old = oldDir.path(), neu = newDir.path();
    put(old + QStringLiteral("/records/2025-03-05/taken/meta.json"), "old");
    put(old + QStringLiteral("/records/2025-03-05/free/meta.json"), "free");
    put(old + QStringLiteral("/records/2025-03-06/r/meta.json"));
    put(old + QStringLiteral("/records/2025-03-06/.DS_Store"));
    put(old + QStringLiteral("/records/2025-03-07/r/meta.json"));
    put(old + QStringLiteral("/records/2025-03-07/.hidden"));
    put(old + QStringLiteral("/records/.cache/x"));
    put(old + QStringLiteral("/records/notes.txt"));
    put(old + QStringLiteral("/banks/.partial.json"));
    put(old + QStringLiteral("/banks/b.json"), "old bank");
    put(neu + QStringLiteral("/records/2025-03-05/taken/meta.json"), "new");
    put(neu + QStringLiteral("/banks/b.json"), "new bank");

    // Moved are free and the r folders of 03-06 and 03-07, which gives 3. Left are taken and
    // b.json, which gives 2. The dot entries and the loose file notes.txt are in neither number.
    EXPECT_EQ(StorageMigrator::migrateAll(old, neu), (StorageMigrator::Result{3, 2}));
    EXPECT_EQ(contentOf(neu + QStringLiteral("/records/2025-03-05/taken/meta.json")), "new");
    EXPECT_EQ(contentOf(neu + QStringLiteral("/banks/b.json")), "new bank");
    EXPECT_EQ(contentOf(neu + QStringLiteral("/records/2025-03-05/free/meta.json")), "free");
    EXPECT_EQ(tree(old),
              (QStringList{"banks/.partial.json", "banks/b.json", "records/.cache/x",
                           "records/2025-03-05/taken/meta.json", "records/2025-03-07/.hidden", "records/notes.txt"}));
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("/records/2025-03-06"))) << "only .DS_Store was left";
    // A hidden entry must not be carried over quietly either; records/.cache stays in the old
    // folder, as the list above shows.
    EXPECT_FALSE(QFileInfo::exists(neu + QStringLiteral("/records/.cache")));

    // Running again moves nothing more and overwrites nothing.
    EXPECT_EQ(StorageMigrator::migrateAll(old, neu), (StorageMigrator::Result{0, 2}));
}

TEST(StorageMigrator, MovesEveryUserAndRemovesEmptiedFolders)
{
    QTemporaryDir oldDir, newDir;
    // The target folder "fresh" does not exist, so the migrator has to create it.
    const QString old = oldDir.path(), neu = newDir.path() + QStringLiteral("/fresh");
    put(old + QStringLiteral("/users/alice/records/2025-03-05/r/meta.json"));
    put(old + QStringLiteral("/users/alice/banks/b.json"));
    // Derived files go with the folders they were derived from.
    put(old + QStringLiteral("/users/alice/records/.index"));
    put(old + QStringLiteral("/users/alice/banks/.summaries"));
    put(old + QStringLiteral("/users/bob/records/2025-03-06/r/meta.json"));
    put(old + QStringLiteral("/users/bob/settings.txt"));
    put(old + QStringLiteral("/users/.trash/records/2025-03-01/r/meta.json"));
    put(old + QStringLiteral("/users/stray-file"));
    put(old + QStringLiteral("/records/2025-03-07/r/meta.json"));
    EXPECT_TRUE(StorageMigrator::hasData(old));

    // Alice's record and bank, bob's record and the root's own record make 4. The hidden folder
    // .trash and the plain file stray-file are not taken for users.
    EXPECT_EQ(StorageMigrator::migrateAll(old, neu), (StorageMigrator::Result{4, 0}));
    EXPECT_EQ(tree(neu),
              (QStringList{"records/2025-03-07/r/meta.json", "users/alice/banks/b.json",
                           "users/alice/records/2025-03-05/r/meta.json", "users/bob/records/2025-03-06/r/meta.json"}));
    EXPECT_EQ(tree(old), (QStringList{"users/.trash/records/2025-03-01/r/meta.json", "users/bob/settings.txt",
                                      "users/stray-file"}));
    // Alice's folder can go because .index and .summaries do not keep records and banks alive.
    // Bob's folder stays, since settings.txt is not something the migrator moves.
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("/users/alice")));
}

TEST(StorageMigrator, PackagesGoWithTheirBanksUnderTheSameRules)
{
    QTemporaryDir oldDir, newDir;
    const QString old = oldDir.path(), neu = newDir.path() + QStringLiteral("/fresh");
    const QString alice = QStringLiteral("/users/alice");
    put(old + alice + QStringLiteral("/banks/B1.json"), "bank");
    put(old + alice + QStringLiteral("/packages/P1.json"), "package one");
    put(old + alice + QStringLiteral("/packages/P2.json"), "old package two");
    put(old + alice + QStringLiteral("/packages/.P3.json.tmp"), "half written");
    put(neu + alice + QStringLiteral("/packages/P2.json"), "new package two");
    // The root's own packages, as an older version kept them.
    put(old + QStringLiteral("/packages/P0.json"), "root package");

    // Counts B1, P1, P2 and P0 but not the hidden .P3.json.tmp. It looks at the old folder alone,
    // so P2 counts although the target has one too; the move below splits the same 4 into 3 moved
    // and 1 left.
    EXPECT_EQ(StorageMigrator::countEntries(old), 4);
    EXPECT_EQ(StorageMigrator::migrateAll(old, neu), (StorageMigrator::Result{3, 1}));
    EXPECT_EQ(contentOf(neu + alice + QStringLiteral("/packages/P1.json")), "package one");
    EXPECT_EQ(contentOf(neu + alice + QStringLiteral("/packages/P2.json")), "new package two") << "never overwritten";
    EXPECT_EQ(contentOf(neu + QStringLiteral("/packages/P0.json")), "root package");
    EXPECT_EQ(tree(old), (QStringList{"users/alice/packages/.P3.json.tmp", "users/alice/packages/P2.json"}));
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("/packages"))) << "emptied, so removed";

    // The first user's take-over carries the root's packages into the
    // user's folder.
    QTemporaryDir single;
    put(single.path() + QStringLiteral("/banks/B.json"));
    put(single.path() + QStringLiteral("/packages/P.json"), "mine");
    // One bank and one package make 2, so packages take part in the single-folder migrate as well
    // as in migrateAll.
    EXPECT_EQ(StorageMigrator::migrate(single.path(), single.path() + QStringLiteral("/users/小明"), true),
              (StorageMigrator::Result{2, 0}));
    EXPECT_EQ(tree(single.path()), (QStringList{"users/小明/banks/B.json", "users/小明/packages/P.json"}));
}

TEST(StorageMigrator, HalfMadeCopiesOfPackagesAreCleared)
{
    QTemporaryDir tmp;
    const QString user = tmp.path() + QStringLiteral("/users/alice");
    put(user + QStringLiteral("/packages/") + StorageMigrator::stagingPrefix + QStringLiteral("1234"), "partial");
    put(user + QStringLiteral("/packages/P.json"), "whole");
    // The call gets the data root, so it must find its way down into each user's packages folder.
    // It returns the number of left-overs removed, and the whole P.json does not count.
    EXPECT_EQ(StorageMigrator::removeStaging(tmp.path()), 1);
    EXPECT_EQ(tree(tmp.path()), QStringList{QStringLiteral("users/alice/packages/P.json")});
}

TEST(StorageMigrator, EmptyFoldersHaveNoData)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    EXPECT_EQ(StorageMigrator::migrateAll(root, root + QStringLiteral("-elsewhere")), (StorageMigrator::Result{0, 0}));
    // An old folder that does not exist counts as having nothing to move, not as an error.
    EXPECT_EQ(StorageMigrator::migrate(root + QStringLiteral("/missing"), root + QStringLiteral("/x"), false),
              (StorageMigrator::Result{0, 0}));

    struct Case {
        QStringList files;
        bool own;
        bool any;
    };
    // A visible day folder counts as data even when it holds just .DS_Store, while a hidden entry
    // directly in records or banks does not. A hidden user folder is passed over whatever it
    // contains.
    const Case cases[] = {
        {{}, false, false},
        {{"records/.hidden"}, false, false},
        {{"records/2025-03-05/.DS_Store"}, true, true},
        {{"banks/b.json"}, true, true},
        {{"users/bob/banks/.x"}, false, false},
        {{"users/bob/records/2025-03-05/r/meta.json"}, false, true},
        {{"users/.bob/records/2025-03-05/r/meta.json"}, false, false},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh folder, so files of an earlier case cannot make a later one true.
        QTemporaryDir dir;
        for (const QString &f : c.files)
            put(dir.path() + QLatin1Char('/') + f);
        EXPECT_EQ(StorageMigrator::hasOwnData(dir.path()), c.own) << c.files.join(',').toStdString();
        EXPECT_EQ(StorageMigrator::hasData(dir.path()), c.any) << c.files.join(',').toStdString();
    }
}

// Holds two temporary folders on different file systems. rename cannot cross between them, so the
// tests built on this reach the copy-then-remove path.
class CrossDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/voxlark-migrate-XXXXXX"));
        // On a single device a rename would succeed and the tests would pass without copying
        // anything, so they are skipped in that case. Skipping in SetUp keeps the test body from
        // running.
        if (!other->isValid() || deviceOf(other->path()) == deviceOf(local.path()))
            GTEST_SKIP() << "no second file system next to the temporary folder";
    }
    QTemporaryDir local;
    // Created in SetUp because it needs its own path template; its destructor removes the folder.
    std::unique_ptr<QTemporaryDir> other;
};

TEST_F(CrossDeviceTest, CopiesThenRemovesWhenTheNewFolderIsOnAnotherFileSystem)
{
    const QString old = local.path(), neu = other->path() + QStringLiteral("/data");
    put(old + QStringLiteral("/users/小明/records/2025-03-05/r/meta.json"), "meta");
    put(old + QStringLiteral("/users/小明/records/2025-03-05/r/audio.m4a"), QByteArray(100000, 'a'));
    put(old + QStringLiteral("/users/小明/banks/coll/items.json"), "items");
    // The link text is relative, so it names whichever items.json lies beside the link. Copied as
    // a link, it must resolve inside the new folder, which the symLinkTarget check below confirms.
    QFile::link(QStringLiteral("items.json"), old + QStringLiteral("/users/小明/banks/coll/link.json"));

    // The record with its two files is one entry and the folder coll is the other, which gives {2,
    // 0}.
    EXPECT_EQ(StorageMigrator::migrateAll(old, neu), (StorageMigrator::Result{2, 0}));
    const QString user = neu + QStringLiteral("/users/小明");
    EXPECT_EQ(contentOf(user + QStringLiteral("/records/2025-03-05/r/meta.json")), "meta");
    EXPECT_EQ(contentOf(user + QStringLiteral("/records/2025-03-05/r/audio.m4a")), QByteArray(100000, 'a'));
    EXPECT_EQ(QFileInfo(user + QStringLiteral("/banks/coll/link.json")).symLinkTarget(),
              user + QStringLiteral("/banks/coll/items.json"));
    EXPECT_TRUE(tree(old).isEmpty()) << tree(old).join(',').toStdString();
    // tree lists files only, so this also catches emptied folders that were not removed.
    EXPECT_TRUE(QDir(old).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(CrossDeviceTest, AFailedCopyLosesNothingAndLeavesNoPartialCopy)
{
    const QString old = local.path(), neu = other->path();
    put(old + QStringLiteral("/records/2025-03-05/a/meta.json"), "a");
    put(old + QStringLiteral("/records/2025-03-05/b/meta.json"), "b");
    put(old + QStringLiteral("/records/2025-03-05/b/audio.m4a"), QByteArray(50000, 'b'));
    // A pipe cannot be copied, so the copy of b fails half-way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(old + QStringLiteral("/records/2025-03-05/b/zz.pipe")).constData(), 0600), 0);

    // A failed copy surfaces as FileError, not as the MigrationError used for a refusal. Entry a
    // stays in the new folder, since migrateAll does not take back what it has already moved.
    EXPECT_THROW(StorageMigrator::migrateAll(old, neu), FileError);
    EXPECT_EQ(contentOf(neu + QStringLiteral("/records/2025-03-05/a/meta.json")), "a");
    EXPECT_EQ(contentOf(old + QStringLiteral("/records/2025-03-05/b/meta.json")), "b");
    EXPECT_EQ(contentOf(old + QStringLiteral("/records/2025-03-05/b/audio.m4a")), QByteArray(50000, 'b'));
    // Hidden entries are listed too, so a partial copy of b would show even under a dot name.
    EXPECT_EQ(QDir(neu + QStringLiteral("/records/2025-03-05"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a")});
}
