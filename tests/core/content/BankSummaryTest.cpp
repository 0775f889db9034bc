#include "BankFixture.h"
#include "config/StorageMigrator.h"
#include "util/Dates.h"
#include "util/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lark;
using lark::test::BankFixture;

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

class BankSummaryTest : public BankFixture {
protected:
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
        {"not JSON", "{\"version\": 1, \"files\": {"},
        {"cut short", "{"},
        {"another version", R"({"version": 99, "files": {}})"},
        {"entries of the wrong shape", R"({"version": 1, "files": {"a.json": 5, "b.json": {"size": "x"}}})"},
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
