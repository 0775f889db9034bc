/*
 * Checks that moving the data root loses nothing, however the move ends. StorageMove::run writes a
 * plan to the StorageMoveJournal in the configuration folder, moves the entries through
 * StorageMigrator, and leaves the plan there until the new root has been stored.
 * StorageMoveRecovery::run reads that plan at the next start and finishes the move. The early
 * tests build interrupted states by hand or stop a run through its Control, while the later ones
 * start a child process and kill it with SIGKILL at many points. Files are compared byte by byte
 * on both sides.
 */
#include "storage/StorageMove.h"
#include "storage/ConfigStore.h"
#include "support/FakeAPIKeyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace lark;

namespace {

// A failed assertion ends only this helper, so the path is printed to show which file the calling
// test will lack.
void putFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(content);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file under a folder (hidden ones too) by its path relative to it,
// with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    // A QMap keeps its keys sorted, so two trees compare equal regardless of the order in which
    // the iterator met the files. Empty folders leave no trace in it.
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), fileBytes(path));
    }
    return out;
}

// Every path under a folder, folders too, whose last name begins with the
// staging prefix.
QStringList stagingUnder(const QString &root)
{
    QStringList out;
    // Folders are listed as well as files because a half-made copy is a folder for a record and a
    // single file for a plain bank or package.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(StorageMigrator::stagingPrefix))
            out.append(path);
    }
    return out;
}

// Gives 0 when stat fails, so an unreadable path counts as no second file system.
dev_t storageMoveDevice(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// A data root with records of the root itself and of two users, banks as
// files and as a folder, and packages: every file of it by its path relative
// to the root.
QMap<QString, QByteArray> fillDataRoot(const QString &root, int recordsPerDay)
{
    QMap<QString, QByteArray> files;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    // The empty owner stands for the root itself, whose records, banks and packages lie directly
    // in it. Each owner has 3 * recordsPerDay records, 3 banks and 2 packages, so a value of 2
    // makes 11 entries per owner and 33 in all.
    const QStringList owners{QString(), QStringLiteral("users/alice/"), QStringLiteral("users/bob/")};
    for (const QString &owner : owners) {
        for (int day = 1; day <= 3; ++day) {
            for (int r = 0; r < recordsPerDay; ++r) {
                const QString record =
                    QStringLiteral("%1records/2026-03-0%2/rec-%3/").arg(owner).arg(day).arg(r, 3, 10, QLatin1Char('0'));
                // Record 0 gets 6000 bytes and record 1 gets 6013, so swapped or cut-off audio
                // differs in length as well as in content. The loop below fills every byte of the
                // uninitialized array.
                QByteArray audio(6000 + r * 13, Qt::Uninitialized);
                for (char &c : audio)
                    c = char(random.bounded(256));
                files.insert(record + QStringLiteral("audio.m4a"), audio);
                files.insert(record + QStringLiteral("meta.json"),
                             QStringLiteral("{\"id\":\"%1%2-%3\"}").arg(owner).arg(day).arg(r).toUtf8());
            }
        }
        files.insert(owner + QStringLiteral("banks/a.json"), QByteArray("{\"bank\":\"a\"}"));
        files.insert(owner + QStringLiteral("banks/b.json"), QByteArray("{\"bank\":\"b\"}"));
        files.insert(owner + QStringLiteral("banks/folder-bank/items.json"), QByteArray("[1,2,3]"));
        // Imported packages name the banks above by id; they travel with them.
        files.insert(owner + QStringLiteral("packages/9F0C2A14-0000-4000-8000-00000000000A.json"),
                     QStringLiteral("{\"name\":\"%1包一\",\"nodes\":[{\"collectionID\":\"a\"}]}").arg(owner).toUtf8());
        files.insert(owner + QStringLiteral("packages/9F0C2A14-0000-4000-8000-00000000000B.json"),
                     QStringLiteral("{\"name\":\"%1包二\",\"nodes\":[{\"collectionID\":\"b\"}]}").arg(owner).toUtf8());
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        putFile(root + QLatin1Char('/') + it.key(), it.value());
    return files;
}

// The helper program is expected in the same folder as the test program.
QString storageMoveChild()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/storage-move-child");
}

// Sets up a configuration folder, an old root and a new root side by side. Because the
// configuration lies outside both roots, moving or clearing a root does not touch the plan or the
// stored settings.
class StorageMoveTest : public ::testing::Test {
protected:
    QTemporaryDir base;
    QString configDir() const { return base.path() + QStringLiteral("/config"); }
    QString oldRoot() const { return base.path() + QStringLiteral("/old"); }
    QString newRoot() const { return base.path() + QStringLiteral("/new"); }
    // Shared by every store the test makes, so keys outlive a simulated restart just as a real
    // keyring outlives the process.
    std::shared_ptr<test::FakeAPIKeyStore> keys = std::make_shared<test::FakeAPIKeyStore>();
    // Builds a new ConfigStore on each call, so what a test reads comes from the configuration
    // folder and not from an earlier object. The old root is passed as the default and is the
    // answer while the configuration names no other.
    ConfigStore store() const { return ConfigStore(configDir(), keys, oldRoot()); }

    // What a start after the move finds: the recovery run, then the data
    // root the configuration names.
    QString restart(StorageMoveRecovery::Outcome *outcome = nullptr)
    {
        ConfigStore s = store();
        AppConfig config = s.load();
        const StorageMoveRecovery::Outcome o = StorageMoveRecovery::run(s, config);
        if (outcome)
            *outcome = o;
        // The configuration is loaded again because the recovery may have stored a new root, and
        // only what is on disk counts after a start.
        return s.storageDirectory(s.load());
    }
};

TEST_F(StorageMoveTest, ThePlanIsOnDiskBeforeTheFirstEntryMovesAndEachCopyIsNotedBeforeItBegins)
{
    fillDataRoot(oldRoot(), 2);
    StorageMoveJournal journal(configDir());
    // The third field is the root to be stored in the configuration once the move is done. The
    // take-over test leaves it empty, and the data root then stays as it was.
    const StorageMovePlan plan{oldRoot(), newRoot(), newRoot()};
    // Counted before the run, since the move empties the old root; with two records a day it is
    // 33.
    const int total = StorageMigrator::countEntries(oldRoot());
    bool sawStart = false;
    int copiesNoted = 0;
    StorageMigrator::Control control;
    // Both roots share a file system, so entries would otherwise be renamed and there would be no
    // copy to note.
    control.alwaysCopy = true;
    control.progress = [&](int done, int) {
        const std::optional<StorageMoveJournal::Contents> contents = journal.read();
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->plan, plan);
        // Progress is reported once with 0 before anything moves. The plan must be readable by
        // then, or a process killed during the first entry would leave nothing to recover from.
        if (done == 0) {
            sawStart = true;
            EXPECT_TRUE(filesUnder(newRoot()).isEmpty());
            return;
        }
        // The copy just made is the one the plan names.
        ASSERT_TRUE(contents->copy);
        // The report comes after the staging copy has been renamed to the target and the source
        // removed, so of the three noted paths only the target is left.
        EXPECT_TRUE(QFileInfo::exists(contents->copy->target));
        EXPECT_FALSE(QFileInfo::exists(contents->copy->source));
        EXPECT_FALSE(QFileInfo::exists(contents->copy->staging));
        EXPECT_TRUE(QFileInfo(contents->copy->staging).fileName().startsWith(StorageMigrator::stagingPrefix));
        ++copiesNoted;
    };
    const StorageMove::Outcome outcome = StorageMove::run(journal, plan, control);
    EXPECT_TRUE(sawStart);
    // One report per entry, each with its copy noted, so no entry was moved without a note.
    EXPECT_EQ(copiesNoted, total);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.planKept);
    EXPECT_EQ(outcome.result.moved, total);
    // Until the caller has stored the new root, the plan stays.
    EXPECT_TRUE(journal.exists());
}

TEST_F(StorageMoveTest, AMoveClearsHalfMadeCopiesAnEarlierRunLeftInEitherRoot)
{
    const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 1);
    putFile(newRoot() + "/users/alice/records/2026-03-01/" + StorageMigrator::stagingPrefix + "old/audio.m4a",
            QByteArray(20000, 'x'));
    // A left-over in the old root must be cleared and not moved along as if it were a bank, which
    // the comparison of the new root with all would show.
    putFile(oldRoot() + "/banks/" + StorageMigrator::stagingPrefix + "older", "x");
    StorageMoveJournal journal(configDir());
    const StorageMove::Outcome outcome = StorageMove::run(journal, {oldRoot(), newRoot(), newRoot()}, {});
    EXPECT_FALSE(outcome.error);
    // The target's day folder was already there because of the left-over, so the record must still
    // move into an existing folder.
    EXPECT_EQ(filesUnder(newRoot()), all);
    EXPECT_TRUE(stagingUnder(oldRoot()).isEmpty());
}

TEST_F(StorageMoveTest, ANestedTargetTouchesNothingAndWritesNoPlan)
{
    const QMap<QString, QByteArray> before = fillDataRoot(oldRoot(), 1);
    StorageMoveJournal journal(configDir());
    // The refusal is thrown, while a failure during the move is reported in the outcome. It has to
    // come before the plan is written, or the next start would find a plan that cannot be carried
    // out.
    EXPECT_THROW(StorageMove::run(journal, {oldRoot(), oldRoot() + QStringLiteral("/inner"), std::nullopt}, {}),
                 MigrationError);
    EXPECT_FALSE(journal.exists());
    EXPECT_EQ(filesUnder(oldRoot()), before);
}

// The rule tested is that an existing target is whole, because it gets its name by a rename after
// the copy is complete. settleCopy therefore removes the source when the target exists, and
// otherwise drops the staging copy and keeps the source. In "renamed, source half removed" the
// source has only meta.json left, so keeping it would lose audio.m4a.
TEST_F(StorageMoveTest, SettlingTheCopyInHandKeepsExactlyOneWholeEntry)
{
    const QString source = oldRoot() + QStringLiteral("/records/2026-03-01/rec");
    const QString target = newRoot() + QStringLiteral("/records/2026-03-01/rec");
    const QString staging = newRoot() + QStringLiteral("/records/2026-03-01/") + StorageMigrator::stagingPrefix + "x";
    struct Case {
        const char *what;
        bool sourceWhole, sourcePartial, stagingThere, targetThere;
        bool sourceAfter, targetAfter;
    } cases[] = {
        {"copy begun", true, false, true, false, true, false},
        {"copy complete, not yet renamed", true, false, true, false, true, false},
        {"renamed, source not yet removed", true, false, false, true, false, true},
        {"renamed, source half removed", false, true, false, true, false, true},
        {"noted, nothing copied yet", true, false, false, false, true, false},
    };
    for (const Case &c : cases) {
        // Both roots are cleared so that files of the previous case cannot decide this one.
        QDir(oldRoot()).removeRecursively();
        QDir(newRoot()).removeRecursively();
        if (c.sourceWhole) {
            putFile(source + "/audio.m4a", "A");
            putFile(source + "/meta.json", "M");
        }
        if (c.sourcePartial)
            putFile(source + "/meta.json", "M");
        if (c.stagingThere)
            putFile(staging + "/audio.m4a", "A");
        if (c.targetThere) {
            putFile(target + "/audio.m4a", "A");
            putFile(target + "/meta.json", "M");
        }
        StorageMove::settleCopy({source, target, staging});
        EXPECT_FALSE(QFileInfo::exists(staging)) << c.what;
        EXPECT_EQ(QFileInfo::exists(source), c.sourceAfter) << c.what;
        EXPECT_EQ(QFileInfo::exists(target), c.targetAfter) << c.what;
        // Existence alone is not enough: the surviving side must hold both files, which rules out
        // keeping a half-removed source.
        const QString whole = c.sourceAfter ? source : target;
        EXPECT_EQ(fileBytes(whole + "/audio.m4a"), "A") << c.what;
        EXPECT_EQ(fileBytes(whole + "/meta.json"), "M") << c.what;
    }
}

TEST_F(StorageMoveTest, AStartFinishesAnInterruptedMoveAndSaysSo)
{
    const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 2);
    // What an interrupted run leaves: half the entries moved, the plan,
    // a copy half made and a stale staging folder of an older run.
    StorageMoveJournal journal(configDir());
    const StorageMovePlan plan{oldRoot(), newRoot(), newRoot()};
    // The plan is written by hand and migrateAll is called directly, so the journal holds a plan
    // with no copy noted, and nothing undoes or settles the moved entries before the restart.
    journal.begin(plan);
    int handled = 0;
    StorageMigrator::Control control;
    std::atomic<bool> stop = false;
    control.stop = &stop;
    control.progress = [&](int done, int total) {
        handled = done;
        // With 33 entries, total / 2 is 16, so the flag is set at the 16th report and the rest of
        // the entries stay in the old root.
        if (done >= total / 2)
            stop = true;
    };
    // migrateAll reports a stop by throwing, whereas StorageMove::run catches a stop and sets
    // outcome.stopped.
    EXPECT_THROW(StorageMigrator::migrateAll(oldRoot(), newRoot(), control), MigrationError);
    ASSERT_GT(handled, 0);
    // The journal names neither of these two staging folders, so the recovery can find them only
    // by their prefix.
    putFile(newRoot() + "/users/bob/banks/" + StorageMigrator::stagingPrefix + "old/items.json", "partial");
    putFile(newRoot() + "/records/2026-03-03/" + StorageMigrator::stagingPrefix + "y/audio.m4a", "partial");

    StorageMoveRecovery::Outcome outcome;
    const QString root = restart(&outcome);
    EXPECT_TRUE(outcome.found);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.title, StorageMoveRecovery::completedTitle);
    EXPECT_TRUE(outcome.notice.contains(newRoot())) << qPrintable(outcome.notice);
    // cleanPath keeps a trailing slash or a doubled separator from counting as a different root.
    EXPECT_EQ(QDir::cleanPath(root), QDir::cleanPath(newRoot()));
    EXPECT_EQ(filesUnder(newRoot()), all);
    EXPECT_TRUE(filesUnder(oldRoot()).isEmpty());
    EXPECT_FALSE(journal.exists());

    // The next start finds nothing to do and says nothing.
    const QString again = restart(&outcome);
    EXPECT_FALSE(outcome.found);
    EXPECT_TRUE(outcome.notice.isEmpty());
    EXPECT_EQ(again, root);
}

TEST_F(StorageMoveTest, AStartFinishesTheFirstUsersTakeOverOfTheRootsDataAndListsTheUser)
{
    // Records and banks directly in the root, from before users existed.
    QMap<QString, QByteArray> own;
    // fillDataRoot also makes alice and bob, whose files must not be taken over; own keeps just
    // what lies directly in the root.
    const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 2);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (!it.key().startsWith(QStringLiteral("users/")))
            own.insert(it.key(), it.value());
    // The folder lies inside the old root. Such a target is refused in the nested test above, but
    // here the plan's fourth field names the user who takes over the data.
    const QString folder = oldRoot() + QStringLiteral("/users/小林");
    QDir().mkpath(folder);
    StorageMoveJournal journal(configDir());
    std::atomic<bool> stop = false;
    StorageMigrator::Control control;
    control.stop = &stop;
    control.progress = [&](int done, int total) {
        if (done >= total / 2)
            stop = true;
    };
    const StorageMove::Outcome outcome =
        StorageMove::run(journal, {oldRoot(), folder, std::nullopt, QStringLiteral("小林")}, control);
    // A stop is neither a failure nor a completed move: nothing goes back, and the plan remains
    // for the next start to finish.
    ASSERT_TRUE(outcome.stopped);
    ASSERT_TRUE(journal.exists());

    StorageMoveRecovery::Outcome recovered;
    // The root does not change, since the plan's third field is empty; only the user's entry in
    // the configuration is new.
    EXPECT_EQ(restart(&recovered), oldRoot());
    EXPECT_TRUE(recovered.completed);
    EXPECT_TRUE(recovered.notice.contains(QStringLiteral("小林")));
    const AppConfig config = store().load();
    // Only the user named in the plan is listed. The folders of alice and bob exist as well but
    // are not picked up from the disk.
    EXPECT_EQ(config.users, QStringList{QStringLiteral("小林")});
    EXPECT_EQ(config.currentUser, QStringLiteral("小林"));
    EXPECT_FALSE(config.storageDirectory);
    // Each file is checked on both sides, so an entry copied but not removed from the root fails
    // as surely as a lost one.
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        EXPECT_EQ(fileBytes(folder + QLatin1Char('/') + it.key()), it.value()) << qPrintable(it.key());
        EXPECT_FALSE(QFileInfo::exists(oldRoot() + QLatin1Char('/') + it.key())) << qPrintable(it.key());
    }
    EXPECT_FALSE(journal.exists());
}

TEST_F(StorageMoveTest, AStartWhoseNewRootIsGoneKeepsTheOldRootAndThePlan)
{
    const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 1);
    StorageMoveJournal journal(configDir());
    // Even the parent folder is missing, as with a drive that is not connected. The recovery must
    // tell this from a folder it may create, or it would move the data to the wrong place.
    journal.begin({oldRoot(), base.path() + QStringLiteral("/unplugged/data"), base.path() + "/unplugged/data"});
    StorageMoveRecovery::Outcome outcome;
    const QString root = restart(&outcome);
    EXPECT_TRUE(outcome.found);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.title, StorageMoveRecovery::failedTitle);
    EXPECT_EQ(root, oldRoot());
    // Nothing was made at the missing place, and nothing moved.
    EXPECT_FALSE(QFileInfo::exists(base.path() + "/unplugged"));
    EXPECT_EQ(filesUnder(oldRoot()), all);
    // The plan stays, so a later start can finish the move once the place is back.
    EXPECT_TRUE(journal.exists());
}

TEST_F(StorageMoveTest, AnUnreadablePlanIsToldOnceAndTheConfigurationStays)
{
    putFile(configDir() + QLatin1Char('/') + StorageMoveJournal::fileName, "{not json");
    StorageMoveRecovery::Outcome outcome;
    // There is no configuration file here, so the default root is the answer.
    EXPECT_EQ(restart(&outcome), oldRoot());
    EXPECT_TRUE(outcome.found);
    EXPECT_FALSE(outcome.completed);
    EXPECT_FALSE(outcome.notice.isEmpty());
    // The second start finds no plan, so the first one must have put the unreadable file out of
    // the way; otherwise the notice would return at every start.
    restart(&outcome);
    EXPECT_FALSE(outcome.found);
}

TEST_F(StorageMoveTest, AFailedMoveGoesBackSoTheOldRootStillHoldsEverything)
{
    const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 2);
    // A place that cannot take entries, late in the order: bob's banks
    // folder is a file at the target.
    putFile(newRoot() + QStringLiteral("/users/bob/banks"), "in the way");
    StorageMoveJournal journal(configDir());
    // The second pass uses the same data without filling the root again, so it also depends on the
    // first having put everything back.
    for (const bool copying : {false, true}) {
        SCOPED_TRACE(copying ? "copying" : "renaming");
        StorageMigrator::Control control;
        control.alwaysCopy = copying;
        const StorageMove::Outcome outcome = StorageMove::run(journal, {oldRoot(), newRoot(), newRoot()}, control);
        // The failure is returned in the outcome and not thrown, because the entries already moved
        // must first go back.
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.planKept);
        // More than 0 shows that entries had really moved before the failure, so the way back was
        // exercised and not skipped.
        EXPECT_GT(outcome.movedBack, 0);
        EXPECT_FALSE(journal.exists());
        EXPECT_EQ(filesUnder(oldRoot()), all);
        const QMap<QString, QByteArray> left = filesUnder(newRoot());
        // The blocking file was there before the move and must survive it, while everything the
        // move brought has to be gone.
        EXPECT_EQ(left.keys(), QStringList{QStringLiteral("users/bob/banks")});
        EXPECT_TRUE(stagingUnder(newRoot()).isEmpty());
    }
}

TEST_F(StorageMoveTest, RemoveStagingClearsHalfMadeCopiesAndNothingElse)
{
    const QMap<QString, QByteArray> all = fillDataRoot(newRoot(), 1);
    putFile(newRoot() + "/banks/" + StorageMigrator::stagingPrefix + "1/items.json", "x");
    putFile(newRoot() + "/users/alice/records/2026-03-02/" + StorageMigrator::stagingPrefix + "2", "x");
    putFile(newRoot() + "/users/alice/records/2026-03-02/.keep", "hidden, not ours");
    // A staging folder counts once whatever it holds: the one in banks and the single file in
    // alice's day folder make 2.
    EXPECT_EQ(StorageMigrator::removeStaging(newRoot()), 2);
    QMap<QString, QByteArray> expected = all;
    // Being hidden does not make a file a left-over; only the staging prefix does.
    expected.insert("users/alice/records/2026-03-02/.keep", "hidden, not ours");
    EXPECT_EQ(filesUnder(newRoot()), expected);
}

TEST_F(StorageMoveTest, ARecoveryBeforeTheStateIsReadLeavesEveryKeyWhereItWasAndStopsWhenAsked)
{
    const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 2);
    // One key in the keyring, one an older version left in the file.
    keys->items.insert(QStringLiteral("K"), QStringLiteral("sk-keyring"));
    const QString stored = QStringLiteral(R"({"storageDirectory": "%1", "llmProfiles": [
        {"id": "K", "name": "钥匙串", "baseURL": "http://127.0.0.1:1/v1", "model": "m"},
        {"id": "F", "name": "文件", "baseURL": "http://127.0.0.1:1/v1", "model": "m", "apiKey": "sk-file"}]})");
    putFile(configDir() + QStringLiteral("/config.json"), stored.arg(oldRoot()).toUtf8());
    // As a move leaves it: the new root made, then the plan written.
    QDir().mkpath(newRoot());
    StorageMoveJournal(configDir()).begin({oldRoot(), newRoot(), newRoot()});

    // Stopped after a few entries: the plan and the old root stay.
    std::atomic<bool> stop = false;
    // The flag is polled by the running move, so entries finish whole and the stop takes effect
    // between them.
    StorageMigrator::Control control;
    control.stop = &stop;
    control.progress = [&](int done, int) {
        if (done >= 3)
            stop = true;
    };
    // This form takes folder paths and not a ConfigStore, so it can run before the state is read
    // and has no key store to work with.
    const StorageMoveRecovery::Outcome stopped = StorageMoveRecovery::run(configDir(), oldRoot(), control);
    EXPECT_TRUE(stopped.found);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.completed);
    EXPECT_TRUE(StorageMoveJournal(configDir()).exists());
    // While the plan exists, its target can be asked for without running the recovery; after
    // completion the same call gives nothing.
    EXPECT_EQ(StorageMoveRecovery::pendingTarget(configDir()), newRoot());

    const StorageMoveRecovery::Outcome outcome = StorageMoveRecovery::run(configDir(), oldRoot());
    EXPECT_TRUE(outcome.completed) << qPrintable(outcome.notice);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(StorageMoveJournal(configDir()).exists());
    EXPECT_FALSE(StorageMoveRecovery::pendingTarget(configDir()));
    EXPECT_EQ(filesUnder(newRoot()), all);
    // Checked before store().load() below, so the numbers speak for the recovery alone. The
    // recovery has to change the root in the file yet leave the key stored there untouched.
    EXPECT_EQ(keys->writes + keys->deletes, 0);
    EXPECT_TRUE(fileBytes(configDir() + QStringLiteral("/config.json")).contains("sk-file"));
    const AppConfig config = store().load();
    EXPECT_EQ(store().storageDirectory(config), newRoot());
    // A missing profile gives its own marker, so a lost profile is not mistaken for one with an
    // empty key.
    const auto keyOf = [&](const QString &id) {
        for (const LLMProfile &p : config.llmProfiles)
            if (p.id == id)
                return p.apiKey;
        return QStringLiteral("<no profile>");
    };
    EXPECT_EQ(keyOf(QStringLiteral("K")), QStringLiteral("sk-keyring"));
    EXPECT_EQ(keyOf(QStringLiteral("F")), QStringLiteral("sk-file"));

    // Nothing to do without a plan.
    EXPECT_FALSE(StorageMoveRecovery::run(configDir(), oldRoot()).found);
}

// --- killed at any instant

struct KillMode {
    // Becomes the end of the test's name, so it must be unique among the modes and hold only
    // letters, digits or underscores.
    const char *name;
    // The new root on another file system (/dev/shm) when there is one.
    bool otherFileSystem;
    // Passes "copy" to the child, so that copying can be tested where a rename would do.
    bool forceCopy;
};

// Runs the same kill test in several modes. The restart itself takes place in the test process,
// through the helpers inherited from StorageMoveTest, after the child has died.
class StorageMoveKillTest : public StorageMoveTest, public ::testing::WithParamInterface<KillMode> {
protected:
    std::unique_ptr<QTemporaryDir> shm;
    QString target;

    void SetUp() override
    {
        // Without the child runAndKill would simply give false and the data would stay in the old
        // root, so the test would pass without a single kill.
        ASSERT_TRUE(QFileInfo(storageMoveChild()).isExecutable()) << qPrintable(storageMoveChild());
        target = newRoot();
        if (GetParam().otherFileSystem) {
            shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/voxlark-move-test-XXXXXX"));
            if (!shm->isValid() || storageMoveDevice(shm->path()) == storageMoveDevice(base.path()))
                GTEST_SKIP() << "no second file system beside the temporary folder";
            // Tests must use target and not newRoot(), because in this mode the two differ.
            target = shm->path() + QStringLiteral("/new");
        }
    }

public:
    // Starts the child and kills it once it has reported `after` entries
    // (and a moment more, so that some kills land inside an entry's copy).
    // Gives whether it was killed rather than done.
    static bool runAndKill(const QStringList &arguments, int after, int extraMicroseconds)
    {
        // Static and public because the take-over test, which belongs to StorageMoveTest, calls it
        // as well.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(storageMoveChild(), arguments);
        if (!child.waitForStarted(10000))
            return false;
        // Output arrives in arbitrary pieces, so the end of an unfinished line is kept here until
        // its newline comes.
        QByteArray pending;
        while (child.state() == QProcess::Running) {
            // The wait is short so that the loop soon notices a child that ends without printing
            // the awaited line.
            child.waitForReadyRead(50);
            pending += child.readAllStandardOutput();
            qsizetype newline;
            bool reached = false;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> words = pending.left(newline).split(' ');
                pending.remove(0, newline + 1);
                // A line such as "p 12" satisfies any after up to 12. Lines with another first
                // word are ignored.
                if (words.size() >= 2 && words[0] == "p" && words[1].toInt() >= after)
                    reached = true;
            }
            if (reached) {
                if (extraMicroseconds > 0)
                    ::usleep(useconds_t(extraMicroseconds));
                ::kill(pid_t(child.processId()), SIGKILL);
                child.waitForFinished(10000);
                // QProcess calls an end by signal CrashExit. A child that finished during the
                // delay exits normally and gives false, although the awaited line was seen.
                return child.exitStatus() == QProcess::CrashExit;
            }
        }
        child.waitForFinished(10000);
        return false;
    }

protected:
    // After the restart every file of every entry is in the root the
    // configuration names, whole, and nowhere else; no staging copy and no
    // plan is left.
    void expectEverythingOnceInTheNamedRoot(const QMap<QString, QByteArray> &all, const QString &context)
    {
        StorageMoveRecovery::Outcome outcome;
        const QString root = restart(&outcome);
        SCOPED_TRACE(context.toStdString());
        // No plan means that the move was complete or had never begun; if there was a plan, it
        // must have been carried out to the end.
        EXPECT_TRUE(!outcome.found || outcome.completed) << qPrintable(outcome.notice);
        // Either root is acceptable, but the data must agree with the configuration: the root it
        // names holds everything and the other must be empty.
        const bool moved = QDir::cleanPath(root) == QDir::cleanPath(target);
        const QString other = moved ? oldRoot() : target;
        if (!moved) {
            EXPECT_EQ(QDir::cleanPath(root), QDir::cleanPath(oldRoot()));
        }
        const QMap<QString, QByteArray> found = filesUnder(root);
        // Equal size together with the loop below means exactly the same set of files, while a
        // failure still names the file concerned.
        EXPECT_EQ(found.size(), all.size());
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            ASSERT_TRUE(found.contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(found.value(it.key()), it.value()) << qPrintable(it.key());
        }
        const QMap<QString, QByteArray> leftOver = filesUnder(other);
        EXPECT_TRUE(leftOver.isEmpty()) << qPrintable(QStringList(leftOver.keys()).join(QLatin1Char(' ')));
        EXPECT_TRUE(stagingUnder(root).isEmpty());
        EXPECT_TRUE(stagingUnder(other).isEmpty());
        EXPECT_FALSE(StorageMoveJournal(configDir()).exists());
    }

    // The configuration folder goes too. Otherwise the root stored in the previous round would
    // still be named, and the new data in the old root would not be looked for.
    void reset()
    {
        QDir(oldRoot()).removeRecursively();
        QDir(target).removeRecursively();
        QDir(configDir()).removeRecursively();
    }
};

TEST_P(StorageMoveKillTest, KilledAtManyInstantsAStartFindsEveryRecordAndBankOnceInTheNamedRoot)
{
    constexpr int kills = 14;
    // The seed repeats the chosen delays, but where a kill lands inside an entry still depends on
    // how the processes are scheduled.
    QRandomGenerator random(11);
    for (int i = 0; i < kills; ++i) {
        reset();
        const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 6);
        // Six records a day make 23 entries per owner and 69 in all. With kills - 2 = 12, after is
        // 0 for i = 0, 5 for i = 1 and 69 for i = 12. For i = 13 it is 74, which is never reached,
        // so the child runs to its end.
        const int total = StorageMigrator::countEntries(oldRoot());
        // From before the first entry to after the last one.
        const int after = total * i / (kills - 2);
        // Every third round kills without delay, close to a finished entry. The others wait up to
        // 2999 microseconds more, to land inside the next entry or in the final steps.
        const int extra = i % 3 == 0 ? 0 : int(random.bounded(3000));
        QStringList arguments{QStringLiteral("move"), configDir(), oldRoot(), target};
        if (GetParam().forceCopy)
            arguments.append(QStringLiteral("copy"));
        const bool killed = runAndKill(arguments, after, extra);
        // Some starts are killed again while they finish the move.
        if (killed && i % 4 == 1)
            runAndKill(GetParam().forceCopy
                           ? QStringList{QStringLiteral("recover"), configDir(), QStringLiteral("copy")}
                           : QStringList{QStringLiteral("recover"), configDir()},
                       1, int(random.bounded(2000)));
        // The check also applies when the child was not killed, since a finished move must pass it
        // just the same.
        expectEverythingOnceInTheNamedRoot(all, QStringLiteral("kill %1 after %2 of %3 entries (+%4 µs)%5")
                                                    .arg(i)
                                                    .arg(after)
                                                    .arg(total)
                                                    .arg(extra)
                                                    .arg(killed ? "" : ", not killed"));
        // A failed assertion in the helper does not leave this function. Stopping here keeps later
        // rounds from burying the first failure.
        if (HasFailure())
            return;
    }
}

TEST_F(StorageMoveTest, TheFirstUsersTakeOverKilledAtManyInstantsEndsWithTheUserListedAndEverythingInItsFolder)
{
    ASSERT_TRUE(QFileInfo(storageMoveChild()).isExecutable()) << qPrintable(storageMoveChild());
    const QString user = QStringLiteral("小林");
    const QString folder = oldRoot() + QStringLiteral("/users/") + user;
    constexpr int kills = 10;
    QRandomGenerator random(5);
    for (int i = 0; i < kills; ++i) {
        QDir(oldRoot()).removeRecursively();
        // A user listed in the previous round would hide a recovery that fails to list the user.
        QDir(configDir()).removeRecursively();
        // Only the root's own data: what there is before the first user.
        QMap<QString, QByteArray> own;
        const QMap<QString, QByteArray> all = fillDataRoot(oldRoot(), 6);
        // Removes alice and bob, so that own is all there is and the final file count can be
        // compared directly.
        QDir(oldRoot() + QStringLiteral("/users")).removeRecursively();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (!it.key().startsWith(QStringLiteral("users/")))
                own.insert(it.key(), it.value());
        // Only the root's 23 entries are left. With kills - 2 = 8, after goes from 0 over 11 at i
        // = 4 to 23 at i = 8, and 25 in the last round is beyond the end.
        const int total = StorageMigrator::countEntries(oldRoot());
        const int after = total * i / (kills - 2);
        StorageMoveKillTest::runAndKill({QStringLiteral("adopt"), configDir(), oldRoot(), user}, after,
                                        int(random.bounded(1500)));
        restart();
        SCOPED_TRACE(QStringLiteral("kill %1 after %2 of %3 entries").arg(i).arg(after).arg(total).toStdString());
        const AppConfig config = store().load();
        // Expected in every round, even the one with after = 0, so what the child has stored by
        // its first report must be enough to list the user.
        EXPECT_EQ(config.users, QStringList{user});
        EXPECT_EQ(config.currentUser, user);
        const QMap<QString, QByteArray> found = filesUnder(oldRoot());
        // The old root contains the user's folder, so this number covers both places. With the
        // loop below it shows that no file exists twice, once in the root and once with the user.
        EXPECT_EQ(found.size(), own.size());
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            EXPECT_EQ(found.value(QStringLiteral("users/") + user + QLatin1Char('/') + it.key()), it.value())
                << qPrintable(it.key());
        EXPECT_FALSE(StorageMoveJournal(configDir()).exists());
        if (HasFailure())
            return;
    }
}

// The last mode does not force copying because a rename cannot cross file systems anyway. The
// first covers plain renames and the second copying within one file system, which also runs where
// /dev/shm is no separate device.
INSTANTIATE_TEST_SUITE_P(Modes, StorageMoveKillTest,
                         ::testing::Values(KillMode{"sameFileSystem", false, false},
                                           KillMode{"sameFileSystemCopying", false, true},
                                           KillMode{"otherFileSystem", true, false}),
                         [](const ::testing::TestParamInfo<KillMode> &info) { return std::string(info.param.name); });

} // namespace
