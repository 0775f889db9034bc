#include "BankFixture.h"
#include "storage/StorageMigrator.h"
#include "util/Dates.h"
#include "util/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace lark;
using lark::test::BankFixture;
using lark::test::BankReads;

namespace {

BankCollection summaryBank(const QString &id, const QString &date, const QString &name, int texts)
{
    BankCollection c;
    c.id = id;
    c.name = name;
    c.importedAt = *dates::parseIso(date);
    c.hasFixedID = texts % 2 == 0;
    for (int i = 0; i < texts; ++i)
        c.items.append(
            BankItem(QString::number(i), QStringLiteral("题%1").arg(i), QStringLiteral("正文%1%2").arg(id).arg(i)));
    return c;
}

// What the store's full read gives, as summaries.
QList<BankSummary> summariesOfList(const BankStore &store)
{
    QList<BankSummary> out;
    for (const BankCollection &c : store.list())
        out.append(BankSummary(c));
    return out;
}

// Sets a file's modification time (to the nanosecond) to the given one.
void setModified(const QString &path, const timespec &when)
{
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

timespec modifiedOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mtim;
}

// Rewrites a file in place (same inode) with other bytes of the same length,
// then puts its modification time back: only the status time tells.
void editKeepingSizeAndTime(const QString &path, const QByteArray &from, const QByteArray &to)
{
    ASSERT_EQ(from.size(), to.size());
    const timespec before = modifiedOf(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(from);
    ASSERT_GE(at, 0);
    bytes.replace(at, from.size(), to);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    setModified(path, before);
}

class BankSummaryTest : public BankFixture {
protected:
    // Bank files written an hour ago, as a listing finds banks saved earlier
    // (a file written a moment ago is summarised again until it settles).
    void ageBankFiles()
    {
        const QDir dir(userRoot + QStringLiteral("/banks"));
        const timespec hourAgo{::time(nullptr) - 3600, 123456789};
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
            setModified(dir.filePath(name), hourAgo);
    }
    QString summaryPath() const { return userRoot + QStringLiteral("/banks/") + BankStore::summaryFileName; }
    QJsonObject summaryFile() const
    {
        QFile f(summaryPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    void writeSummaryFile(const QJsonObject &o)
    {
        QFile f(summaryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    // Every listing is checked against the banks read whole.
    void expectSummariesRight(const char *step)
    {
        EXPECT_EQ(store.summaries(), summariesOfList(store)) << step;
        // And what the file now holds serves the next listing as well.
        EXPECT_EQ(store.summaries(), summariesOfList(store)) << step;
    }
};

} // namespace

TEST_F(BankSummaryTest, FollowTheBanksThroughImportEditAndDelete)
{
    EXPECT_TRUE(store.summaries().isEmpty());
    EXPECT_FALSE(QDir(userRoot).exists()) << "a listing creates nothing";

    BankCollection a = summaryBank("a", "2025-01-01T00:00:00Z", "古诗", 3);
    a.description = QStringLiteral("唐诗三首");
    store.save(a);
    store.save(summaryBank("b", "2026-01-01T00:00:00Z", "散文", 2));
    store.save(summaryBank("c", "2025-01-01T00:00:00Z", "新闻", 1));
    expectSummariesRight("saved");
    const QList<BankSummary> listed = store.summaries();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, "b");
    EXPECT_EQ(listed[1].id, "a"); // equal dates keep the file-name order
    EXPECT_EQ(listed[1].count, 3);
    EXPECT_EQ(listed[1].description, "唐诗三首");
    EXPECT_TRUE(QFileInfo::exists(summaryPath()));

    // Renamed, and texts deleted, as the bank page saves them.
    a.name = QStringLiteral("唐诗");
    a.items.removeFirst();
    store.save(a);
    expectSummariesRight("edited");
    EXPECT_EQ(store.summaries()[1].name, "唐诗");
    EXPECT_EQ(store.summaries()[1].count, 2);

    // Imported from a file, and a duplicate refused by the summaries.
    const QString source = writeSource(QStringLiteral("绕口令.json"), R"(["四是四", "十是十", "石狮子"])");
    const BankCollection imported = store.importFile(source);
    expectSummariesRight("imported");
    EXPECT_THROW(store.importFile(source), BankError);
    EXPECT_EQ(store.summaries().size(), 4);

    // Deleted one by one and with a package.
    store.remove(QStringLiteral("c"));
    expectSummariesRight("removed");
    BankPackage package;
    package.id = QStringLiteral("p");
    package.name = QStringLiteral("包");
    package.importedAt = *dates::parseIso(QStringLiteral("2025-02-01T00:00:00Z"));
    PackageNode node;
    node.id = QStringLiteral("n");
    node.collectionID = imported.id;
    package.nodes = {node};
    store.savePackage(package);
    EXPECT_EQ(store.listPackages().size(), 1);
    store.deletePackage(QStringLiteral("p"), true);
    expectSummariesRight("package deleted");
    QStringList ids;
    for (const BankSummary &s : store.summaries())
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"b", "a"}));
    EXPECT_EQ(summaryFile().value("files").toObject().keys(), (QStringList{"a.json", "b.json"}));
}

TEST_F(BankSummaryTest, RebuiltWhenMissingDamagedOrStale)
{
    store.save(summaryBank("a", "2025-01-01T00:00:00Z", "甲", 3));
    store.save(summaryBank("b", "2025-02-01T00:00:00Z", "乙", 2));
    const QList<BankSummary> right = summariesOfList(store);
    // Banks saved a while ago: a file written a moment ago is summarised
    // again on every listing until it has settled.
    for (const char *name : {"a.json", "b.json"}) {
        QFile f(userRoot + QStringLiteral("/banks/") + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    const struct {
        const char *name;
        QByteArray bytes; // empty: the file is removed
    } damages[] = {
        {"missing", {}},
        {"not JSON", "{\"version\": 2, \"files\": {"},
        {"cut short", "{"},
        {"another version", R"({"version": 99, "files": {}})"},
        {"entries of the wrong shape", R"({"version": 2, "files": {"a.json": 5, "b.json": {"size": "x"}}})"},
    };
    for (const auto &d : damages) {
        if (d.bytes.isEmpty()) {
            QFile::remove(summaryPath());
        } else {
            QFile f(summaryPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(d.bytes);
        }
        EXPECT_EQ(store.summaries(), right) << d.name;
        EXPECT_EQ(summaryFile().value("files").toObject().size(), 2) << d.name << ": rewritten whole";
    }

    // Another program rewrites a bank in place with the same length, a
    // moment later: the file's times give it away.
    writeRaw(QStringLiteral("banks/a.json"),
             json::serialize(summaryBank("a", "2025-01-01T00:00:00Z", "丙", 3).toJson()));
    {
        QFile f(userRoot + QStringLiteral("/banks/a.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    }
    expectSummariesRight("rewritten in place");
    EXPECT_EQ(store.summaries()[1].name, "丙");
    // ... or drops a bank file in, or makes one unreadable, or a bank file
    // names another id than its file.
    writeRaw(QStringLiteral("banks/new.json"),
             json::serialize(summaryBank("new", "2027-01-01T00:00:00Z", "新", 4).toJson()));
    writeRaw(QStringLiteral("banks/b.json"), "{not json");
    writeRaw(QStringLiteral("banks/other.json"),
             json::serialize(summaryBank("x", "2027-01-01T00:00:00Z", "别", 1).toJson()));
    expectSummariesRight("dropped in, damaged, misnamed");
    QStringList ids;
    for (const BankSummary &s : store.summaries())
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"new", "a"}));
    // Mended again, the bank comes back.
    writeRaw(QStringLiteral("banks/b.json"),
             json::serialize(summaryBank("b", "2025-02-01T00:00:00Z", "乙", 2).toJson()));
    expectSummariesRight("mended");
    EXPECT_EQ(store.summaries().size(), 3);
}

TEST_F(BankSummaryTest, AListingReadsOnlyTheSummaryOfAnUnchangedBank)
{
    store.save(summaryBank("a", "2025-01-01T00:00:00Z", "甲", 3));
    ASSERT_EQ(store.summaries().size(), 1);
    // The entry still matches the file, so its (here altered) summary is
    // what the listing shows: the bank file itself was not read.
    QJsonObject top = summaryFile();
    QJsonObject files = top.value("files").toObject();
    QJsonObject entry = files.value("a.json").toObject();
    QJsonObject bank = entry.value("bank").toObject();
    bank.insert("count", 100000);
    entry.insert("bank", bank);
    files.insert("a.json", entry);
    top.insert("files", files);
    writeSummaryFile(top);
    ASSERT_EQ(store.summaries().size(), 1);
    EXPECT_EQ(store.summaries()[0].count, 100000);
    // Opening the bank reads its texts.
    const std::optional<BankCollection> opened = store.load(QStringLiteral("a"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->items.size(), 3);
    EXPECT_EQ(*opened, store.list()[0]);
}

TEST_F(BankSummaryTest, LoadReadsOneBankOrNothing)
{
    const BankCollection a = summaryBank("a", "2025-01-01T00:00:00Z", "甲", 2);
    store.save(a);
    writeRaw(QStringLiteral("banks/bad.json"), "{not json");
    writeRaw(QStringLiteral("banks/other.json"),
             json::serialize(summaryBank("x", "2025-01-01T00:00:00Z", "别", 1).toJson()));
    writeRaw(QStringLiteral("outside.json"),
             json::serialize(summaryBank("outside", "2025-01-01T00:00:00Z", "外", 1).toJson()));
    EXPECT_EQ(store.load(QStringLiteral("a")), a);
    for (const char *id : {"missing", "bad", "other", "../outside", "", ".summaries"})
        EXPECT_EQ(store.load(QString::fromUtf8(id)), std::nullopt) << id;
}

// The summary file is derived from the banks: a move of the data takes the
// banks and leaves no folder behind that holds nothing but the summary.
TEST_F(BankSummaryTest, AMoveOfTheDataLeavesNoFolderForTheSummaryAlone)
{
    store.save(summaryBank(QStringLiteral("a"), QStringLiteral("2025-03-01T00:00:00Z"), QStringLiteral("甲"), 2));
    ASSERT_EQ(store.summaries().size(), 1);
    ASSERT_TRUE(QFileInfo::exists(summaryPath()));

    QTemporaryDir elsewhere;
    EXPECT_EQ(StorageMigrator::migrate(userRoot, elsewhere.path(), false), (StorageMigrator::Result{1, 0}));
    EXPECT_FALSE(QFileInfo::exists(userRoot + QStringLiteral("/banks")));
    EXPECT_EQ(BankStore(elsewhere.path()).summaries().size(), 1);
}

// A copy of the data folder that keeps the files' times ("cp -a", a backup
// restored) changes every inode and status time: the summaries are still
// used, each bank confirmed by hashing its bytes instead of being decoded;
// and an edit in the copy that keeps a file's size and time is still found.
TEST_F(BankSummaryTest, ACopyKeepingTimesIsConfirmedByBytesWithoutReadingBanks)
{
    for (const char *id : {"a", "b", "c"})
        store.save(summaryBank(QString::fromLatin1(id), "2025-01-01T00:00:00Z", QStringLiteral("甲"), 3));
    ageBankFiles();
    const QList<BankSummary> right = store.summaries();
    ASSERT_EQ(right.size(), 3);

    const QString copyRoot = tmp.path() + QStringLiteral("/restored");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), userRoot, copyRoot}), 0);
    const BankStore copy(copyRoot);
    {
        const BankReads reads;
        EXPECT_EQ(copy.summaries(), right);
        EXPECT_EQ(reads.whole(), QStringList{}) << "no bank decoded after a copy";
        EXPECT_EQ(reads.confirmed().size(), 3);
    }
    {
        // The new stamps were noted: the next listing hashes nothing.
        const BankReads reads;
        EXPECT_EQ(copy.summaries(), right);
        EXPECT_TRUE(reads.whole().isEmpty());
        EXPECT_TRUE(reads.confirmed().isEmpty());
    }

    // Renamed in place to a name of the same length, the time put back.
    editKeepingSizeAndTime(copyRoot + QStringLiteral("/banks/b.json"), QStringLiteral("\"甲\"").toUtf8(),
                           QStringLiteral("\"乙\"").toUtf8());
    {
        const BankReads reads;
        const QList<BankSummary> listed = copy.summaries();
        ASSERT_EQ(listed.size(), 3);
        EXPECT_EQ(listed[1].id, "b");
        EXPECT_EQ(listed[1].name, "乙");
        EXPECT_EQ(reads.whole().size(), 1) << "only the edited bank is read";
        EXPECT_EQ(listed, summariesOfList(copy));
    }
    // The original folder is as it was.
    EXPECT_EQ(store.summaries(), right);
}

// The same edit in the original folder, where inode and size stay, and a
// copy made and then edited before its first listing.
TEST_F(BankSummaryTest, AnEditKeepingSizeAndTimeIsNoticed)
{
    store.save(summaryBank("a", "2025-01-01T00:00:00Z", QStringLiteral("甲"), 2));
    ageBankFiles();
    ASSERT_EQ(store.summaries()[0].name, "甲");
    const QString copyRoot = tmp.path() + QStringLiteral("/restored");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), userRoot, copyRoot}), 0);

    for (const QString &root : {userRoot, copyRoot}) {
        editKeepingSizeAndTime(root + QStringLiteral("/banks/a.json"), QStringLiteral("正文a1").toUtf8(),
                               QStringLiteral("正文a9").toUtf8());
        const BankStore edited(root);
        const BankReads reads;
        const QList<BankSummary> listed = edited.summaries();
        EXPECT_EQ(reads.whole().size(), 1) << root.toStdString();
        EXPECT_EQ(listed, summariesOfList(edited)) << root.toStdString();
        // The duplicate check sees the new text, not the old.
        BankCollection old = summaryBank("a", "2025-01-01T00:00:00Z", QStringLiteral("甲"), 2);
        const QString source = writeSource(QStringLiteral("old.json"), json::serialize(old.toJson()));
        EXPECT_NO_THROW(edited.importFile(source)) << root.toStdString();
    }
}

// A summary file nobody can trust, whatever it claims, costs one read of
// each bank and no more: entries that match a bank's size and time but not
// its bytes, entries of the earlier version without hashes, entries for
// files that do not exist, hashes of the wrong form, a file too large.
TEST_F(BankSummaryTest, AHostileSummaryCostsOnlyARebuild)
{
    store.save(summaryBank("a", "2025-01-01T00:00:00Z", QStringLiteral("甲"), 3));
    store.save(summaryBank("b", "2025-02-01T00:00:00Z", QStringLiteral("乙"), 2));
    ageBankFiles();
    const QList<BankSummary> right = store.summaries();
    const QJsonObject good = summaryFile();
    ASSERT_EQ(good.value("version").toInt(), 2);

    const auto withEntries = [&](int version, const std::function<void(QJsonObject &)> &change) {
        QJsonObject top = good;
        QJsonObject files = top.value("files").toObject();
        for (const QString &key : files.keys()) {
            QJsonObject entry = files.value(key).toObject();
            change(entry);
            files.insert(key, entry);
        }
        top.insert("version", version);
        top.insert("files", files);
        return QJsonDocument(top).toJson();
    };
    QJsonObject many;
    for (int i = 0; i < 5000; ++i)
        many.insert(QStringLiteral("x%1.json").arg(i), good.value("files").toObject().value("a.json"));

    const struct {
        const char *name;
        QByteArray bytes;
    } hostile[] = {
        {"another inode, bytes that differ", withEntries(2,
                                                         [](QJsonObject &e) {
                                                             e.insert("inode", "1");
                                                             e.insert("bytes", "0123456789abcdef");
                                                         })},
        {"another inode, a hash of the wrong form", withEntries(2,
                                                                [](QJsonObject &e) {
                                                                    e.insert("inode", "1");
                                                                    e.insert("bytes", "zz");
                                                                })},
        {"the earlier version, stamps that match", withEntries(1,
                                                               [](QJsonObject &e) {
                                                                   e.remove("bytes");
                                                                   e.remove("content");
                                                               })},
        {"only files that do not exist", QJsonDocument(QJsonObject{{"version", 2}, {"files", many}}).toJson()},
        {"too large", "{\"version\": 2, \"files\": {}, \"pad\": \"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}"},
    };
    for (const auto &h : hostile) {
        {
            QFile f(summaryPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(h.bytes);
        }
        {
            const BankReads reads;
            EXPECT_EQ(store.summaries(), right) << h.name;
            EXPECT_EQ(reads.whole().size(), 2) << h.name << ": each bank read once";
        }
        const BankReads reads;
        EXPECT_EQ(store.summaries(), right) << h.name;
        EXPECT_TRUE(reads.whole().isEmpty()) << h.name << ": and the rebuilt file serves the next listing";
        EXPECT_EQ(summaryFile().value("files").toObject().size(), 2) << h.name;
    }
}

// The duplicate check of a file import compares the summaries' names,
// counts and hashes of the texts: no stored bank is read, canonically
// equivalent spellings are the same bank, and one changed text is not.
TEST_F(BankSummaryTest, TheDuplicateCheckReadsNoStoredBank)
{
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const QString first = writeSource(
        QStringLiteral("一.json"),
        QJsonDocument(
            QJsonObject{{"name", "词"}, {"items", QJsonArray{QJsonObject{{"title", composed}, {"text", "咖啡"}}}}})
            .toJson());
    const QString same = writeSource(
        QStringLiteral("二.json"),
        QJsonDocument(
            QJsonObject{{"name", "词"}, {"items", QJsonArray{QJsonObject{{"title", decomposed}, {"text", "咖啡"}}}}})
            .toJson());
    const QString other =
        writeSource(QStringLiteral("三.json"), R"({"name":"词","items":[{"title":"café","text":"茶"}]})");
    store.importFile(first);
    ageBankFiles();
    ASSERT_EQ(store.summaries().size(), 1);

    {
        const BankReads reads;
        EXPECT_THROW(store.importFile(same), BankError);
        const BankCollection imported = store.importFile(other);
        EXPECT_TRUE(reads.whole().isEmpty());
        EXPECT_EQ(store.list().size(), 2);
        store.remove(imported.id);
    }

    // A summary that lost its hashes still refuses the duplicate: the bank
    // of the same name and count is then read to compare.
    QJsonObject top = summaryFile();
    QJsonObject files = top.value("files").toObject();
    for (const QString &key : files.keys()) {
        QJsonObject entry = files.value(key).toObject();
        entry.remove("content");
        files.insert(key, entry);
    }
    top.insert("files", files);
    writeSummaryFile(top);
    const BankReads reads;
    EXPECT_THROW(store.importFile(same), BankError);
    EXPECT_EQ(reads.whole().size(), 1);
}

// Files written a moment ago are never trusted by their stamp alone (a
// second write within the same tick of the clock would not change it); a
// fresh copy of them is confirmed by its bytes at every listing until they
// are older, not read whole again.
TEST_F(BankSummaryTest, AFreshCopyIsConfirmedByBytesUntilItSettles)
{
    store.save(summaryBank("a", "2025-01-01T00:00:00Z", QStringLiteral("甲"), 3));
    const QList<BankSummary> right = store.summaries();
    const QString copyRoot = tmp.path() + QStringLiteral("/restored");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), userRoot, copyRoot}), 0);
    const BankStore copy(copyRoot);
    const BankReads reads;
    EXPECT_EQ(copy.summaries(), right);
    EXPECT_EQ(copy.summaries(), right);
    EXPECT_EQ(reads.whole(), QStringList{});
    EXPECT_EQ(reads.confirmed().size(), 2);
    // An edit within the same moment is still found by the bytes.
    editKeepingSizeAndTime(copyRoot + QStringLiteral("/banks/a.json"), QStringLiteral("正文a1").toUtf8(),
                           QStringLiteral("正文a8").toUtf8());
    EXPECT_EQ(copy.summaries(), summariesOfList(copy));
}
