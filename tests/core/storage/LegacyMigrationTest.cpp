/*
 * Runs the start-up migration on throwaway folder trees and checks which folders move, which
 * configuration paths are rewritten and which files stay exactly as they were. Each test writes
 * its files below one temporary folder, passes the resulting paths to LegacyMigration::run, then
 * looks at the disk or loads the outcome through ConfigStore. Where both are used the migration
 * comes first, because the store is pointed at the new folder only.
 */
#include "storage/LegacyMigration.h"
#include "storage/ConfigStore.h"
#include "support/ConfigFixtures.h"
#include "support/FakeAPIKeyStore.h"
#include "support/HostileFiles.h"
#include "util/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lark;
using lark::test::writeFileBytes;

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty expected bytes also
// fails when the file is missing.
QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replacing a file by renaming another over it changes the inode even when the bytes are the same,
// which a content check cannot see.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

class LegacyMigrationTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Built from tmp, so it must stay declared after it. These are only paths: no folder exists
    // until a test writes a file below it.
    LegacyMigration::Folders folders{tmp.filePath("home"), tmp.filePath("home/.local/share"),
                                     tmp.filePath("home/Documents")};
    QString oldSupport() const { return folders.applicationSupport + "/Morrowtalk"; }
    QString newSupport() const { return folders.applicationSupport + "/Voxlark"; }
    QString oldDocs() const { return folders.documents + "/morrow-talk"; }
    QString newDocs() const { return folders.documents + "/voxlark"; }
    QString config() const { return newSupport() + "/config.json"; }
};

} // namespace

TEST_F(LegacyMigrationTest, MovesOldFoldersAndTheConfigurationLoadsFromTheNewOne)
{
    // One path points into each old folder, and the file itself starts in the old application
    // folder. It therefore has to arrive in the new place and have both values changed before the
    // load below can succeed.
    writeFileBytes(oldSupport() + "/config.json",
                   QStringLiteral(R"({"schemaVersion": 2, "users": ["甲"], "storageDirectory": "%1/sub",
                               "modelsDirectory": "%2/models"})")
                       .arg(oldDocs(), oldSupport())
                       .toUtf8());
    writeFileBytes(oldSupport() + "/models/m/tokens.txt", "x");
    writeFileBytes(oldDocs() + "/sub/users/甲/records/r.json", "{}");

    LegacyMigration::run(folders);

    // The old folders must be gone, which tells a move from a copy.
    EXPECT_FALSE(QFileInfo::exists(oldSupport()));
    EXPECT_FALSE(QFileInfo::exists(oldDocs()));
    EXPECT_TRUE(QFileInfo::exists(newSupport() + "/models/m/tokens.txt"));
    EXPECT_TRUE(QFileInfo::exists(newDocs() + "/sub/users/甲/records/r.json"));

    ConfigStore store(newSupport(), std::make_shared<test::FakeAPIKeyStore>());
    const AppConfig c = store.load();
    EXPECT_EQ(c.users, QStringList{"甲"});
    EXPECT_EQ(c.storageDirectory, newDocs() + "/sub");
    EXPECT_EQ(c.modelsDirectory, newSupport() + "/models");
}

TEST_F(LegacyMigrationTest, NothingMovesOntoAnExistingFolder)
{
    // Old and new copies differ in content, so overwriting, swapping or deleting either one shows
    // up in the four reads below.
    writeFileBytes(oldSupport() + "/config.json", "{}");
    writeFileBytes(newSupport() + "/config.json", R"({"users": ["新"]})");
    writeFileBytes(oldDocs() + "/a.txt", "old");
    writeFileBytes(newDocs() + "/a.txt", "new");

    LegacyMigration::run(folders);

    EXPECT_EQ(readRaw(oldSupport() + "/config.json"), QByteArray("{}"));
    EXPECT_EQ(readRaw(config()), QByteArray(R"({"users": ["新"]})"));
    EXPECT_EQ(readRaw(oldDocs() + "/a.txt"), QByteArray("old"));
    EXPECT_EQ(readRaw(newDocs() + "/a.txt"), QByteArray("new"));
}

TEST_F(LegacyMigrationTest, RewritesOldPathsInEveryForm)
{
    const QString home = folders.home;
    struct Case {
        QString stored;
        QString expected;
    };
    // Only the old folder's path is replaced and whatever follows is kept: "morrow-talker" becomes
    // "voxlark" plus the remaining "er".
    const Case cases[] = {
        {home + "/Documents/morrow-talk/sub", home + "/Documents/voxlark/sub"},
        {"~/Documents/morrow-talk", "~/Documents/voxlark"},
        {home + "/.local/share/Morrowtalk/models", home + "/.local/share/Voxlark/models"},
        {"~/.local/share/Morrowtalk", "~/.local/share/Voxlark"},
        {home + "/Documents/morrow-talker", home + "/Documents/voxlarker"}, // start of a longer name
        {"/mnt/disk/morrow-talk", "/mnt/disk/morrow-talk"},                 // another parent
        {home + "/Documents/Morrow-Talk", home + "/Documents/Morrow-Talk"}, // case-sensitive
    };
    for (const Case &c : cases) {
        // Written afresh each round, since the previous run may have changed the file. No old
        // folder exists here, so only the rewriting is exercised.
        writeFileBytes(config(), QJsonDocument(QJsonObject{{"storageDirectory", c.stored}}).toJson());
        LegacyMigration::run(folders);
        EXPECT_EQ(json::readObjectFile(config()).value("storageDirectory").toString(), c.expected)
            << c.stored.toStdString();
    }

    // Folders outside the home folder are matched by their full path.
    LegacyMigration::Folders outside{tmp.filePath("elsewhere"), folders.applicationSupport, folders.documents};
    // With home set to "elsewhere", the documents folder is no longer below it, so the match
    // cannot depend on the home prefix.
    writeFileBytes(config(), QJsonDocument(QJsonObject{{"storageDirectory", oldDocs() + "/x"}}).toJson());
    LegacyMigration::run(outside);
    EXPECT_EQ(json::readObjectFile(config()).value("storageDirectory").toString(), newDocs() + "/x");
}

TEST_F(LegacyMigrationTest, LeavesAnUnchangedOrUnreadableFileUntouched)
{
    // The second file holds an old path but is not UTF-8.
    for (const QByteArray &bytes :
         {QByteArray(R"({"storageDirectory": "/data/voxlark"})"), QByteArray("\xff\xfe ") + oldDocs().toUtf8()}) {
        writeFileBytes(config(), bytes);
        // Equal bytes alone would not reveal a needless save: the inode exposes a replaced file,
        // the modification time one written in place.
        const ino_t inode = inodeOf(config());
        const QDateTime modified = QFileInfo(config()).lastModified();
        LegacyMigration::run(folders);
        EXPECT_EQ(readRaw(config()), bytes);
        EXPECT_EQ(inodeOf(config()), inode);
        EXPECT_EQ(QFileInfo(config()).lastModified(), modified);
    }
}

TEST_F(LegacyMigrationTest, MissingFoldersAndFileAreNoError)
{
    // Nothing has been created yet, and the run must not create the new folders either.
    LegacyMigration::run(folders);
    EXPECT_FALSE(QFileInfo::exists(newSupport()));
    EXPECT_FALSE(QFileInfo::exists(newDocs()));

    writeFileBytes(oldDocs() + "/a.txt", "x");
    LegacyMigration::run(folders); // moves the data root; no config.json anywhere
    EXPECT_TRUE(QFileInfo::exists(newDocs() + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(config()));

    // There is no expectation after this call; it passes by returning normally with an empty
    // application folder.
    LegacyMigration::run({folders.home, QString(), folders.documents}); // no application folder: stop
}

TEST_F(LegacyMigrationTest, AtStartUpAConfigurationThatIsNoRegularFileOrFarTooLargeIsPassedOverAtOnce)
{
    // Both start-up steps read "config.json": the migration leaves such a
    // thing alone and the store starts from the defaults, neither blocking on
    // a pipe nor reading a device or a huge file to its end.
    const QByteArray json =
        QStringLiteral(R"({"storageDirectory": "%1/sub", "users": ["甲"]})").arg(oldDocs()).toUtf8();
    for (const test::HostileFile &hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        // Clears what the previous round left at the path, so each kind starts from an empty
        // place.
        QDir(newSupport()).removeRecursively();
        // Spaces after the closing brace are legal JSON, so 16 MiB of them leaves size as the only
        // ground for refusal. The text holds an old path and a user, so a rewrite or a successful
        // load would be noticed.
        if (hostile.kind == test::HostileFile::Kind::oversized)
            writeFileBytes(config(), json + QByteArray(16 * 1024 * 1024, ' ')); // valid JSON, only far too large
        else
            test::makeHostileFile(config(), hostile.kind, 0);
        // lstat describes the entry itself: it neither follows a symbolic link nor opens a pipe,
        // so the check cannot block.
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(config()).constData(), &before), 0);

        LegacyMigration::run(folders);
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(config()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);

        // Given the same folder, the store must fall back to its defaults. For the oversized file,
        // accepting the content would yield one user and a storage directory.
        ConfigStore store(newSupport(), std::make_shared<test::FakeAPIKeyStore>());
        const AppConfig loaded = store.load();
        EXPECT_TRUE(loaded.users.isEmpty());
        EXPECT_FALSE(loaded.storageDirectory.has_value());
    }
}
