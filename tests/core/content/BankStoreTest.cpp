/*
 * Exercises a bank store on real files: listing, saving, removing and importing, with one JSON
 * file per bank, named after its id, in the banks folder of the user root. Banks enter through
 * save when built in code or through importFile when read from a source file, and come back
 * through list. writeRaw places files in the store's folder directly, to show what list leaves
 * out. Tests of refused operations compare snapshots taken before and after, since an exception
 * alone does not prove that the files were left as they were.
 */
#include "BankFixture.h"
#include "util/Dates.h"
#include "util/Json.h"

#include <QJsonDocument>

using namespace lark;
using lark::test::BankFixture;

namespace {

// The date must be valid ISO text, because the parsed optional is dereferenced unchecked. The id
// is part of the item's text, so banks with different ids also differ in content: id A gives 正文A.
BankCollection bank(const QString &id, const QString &date, const QString &name = QStringLiteral("名"))
{
    BankCollection c;
    c.id = id;
    c.name = name;
    c.importedAt = *dates::parseIso(date);
    c.items = {BankItem(QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("正文") + id)};
    return c;
}

QStringList collectionIDs(const QList<BankCollection> &list)
{
    QStringList out;
    for (const BankCollection &c : list)
        out.append(c.id);
    return out;
}

} // namespace

using BankStoreTest = BankFixture;

TEST_F(BankStoreTest, ListIsEmptyWithoutFolderAndSaveCreatesIt)
{
    EXPECT_TRUE(store.list().isEmpty());
    // Listing must not create the folder as a side effect; the first save does that.
    EXPECT_FALSE(QDir(userRoot).exists());
    const BankCollection c = bank(QStringLiteral("A"), QStringLiteral("2025-03-01T08:30:00Z"));
    store.save(c);
    EXPECT_EQ(bankFiles(), QStringList{"A.json"});
    // Whole banks are compared, not just ids, so the bank read from disk must equal the one saved.
    EXPECT_EQ(store.list(), QList<BankCollection>{c});
    QFile f(userRoot + QStringLiteral("/banks/A.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Fixes the layout of the file itself: dates in UTC with whole seconds, a space after the
    // colon, and top-level keys indented by four spaces.
    EXPECT_TRUE(bytes.contains("\"importedAt\": \"2025-03-01T08:30:00Z\""));
    EXPECT_TRUE(bytes.contains("\n    \"hasFixedID\""));
}

TEST_F(BankStoreTest, ListsNewestFirstStableAndSkipsBadFiles)
{
    store.save(bank(QStringLiteral("old"), QStringLiteral("2024-01-01T00:00:00Z")));
    store.save(bank(QStringLiteral("b"), QStringLiteral("2025-01-01T00:00:00Z")));
    // Saved after b with the same date, yet listed before it, so the order of saving plays no
    // part.
    store.save(bank(QStringLiteral("a"), QStringLiteral("2025-01-01T00:00:00Z")));
    store.save(bank(QStringLiteral("new"), QStringLiteral("2026-01-01T00:00:00Z")));
    // A valid bank, so the files holding it can only be skipped because of their names. If one
    // were accepted, x would appear between new and a.
    const QByteArray good = json::serialize(bank(QStringLiteral("x"), QStringLiteral("2025-06-01T00:00:00Z")).toJson());
    writeRaw(QStringLiteral("banks/fraction.json"),
             R"({"id":"fraction","name":"n","importedAt":"2025-03-01T08:30:00.5Z","items":[]})");
    // One item with an alignment that cannot be stored rules out the whole file, not just that
    // item.
    writeRaw(
        QStringLiteral("banks/right.json"),
        R"({"id":"right","name":"n","importedAt":"2025-03-01T08:30:00Z","items":[{"id":"1","title":"t","text":"x","align":"right"}]})");
    writeRaw(QStringLiteral("banks/garbage.json"), "{not json");
    writeRaw(QStringLiteral("banks/x.JSON"), good); // extension must be lower-case
    writeRaw(QStringLiteral("banks/x.txt"), good);
    writeRaw(QStringLiteral("banks/copy.json"), good); // content id differs from the file name
    writeRaw(QStringLiteral("banks/evil.json"),
             R"({"id":"../evil","name":"n","importedAt":"2025-03-01T08:30:00Z","items":[]})");
    // Listing order between a and b follows the folder listing (by name).
    EXPECT_EQ(collectionIDs(store.list()), (QStringList{"new", "a", "b", "old"}));
    // Skipped files stay on disk.
    EXPECT_TRUE(QFile::exists(userRoot + QStringLiteral("/banks/copy.json")));
}

TEST_F(BankStoreTest, SaveReplacesSameIdAndRemoveDeletes)
{
    BankCollection c = bank(QStringLiteral("A"), QStringLiteral("2025-03-01T08:30:00Z"));
    store.save(c);
    c.name = QStringLiteral("新名字"); // a rename is a save under the same id
    store.save(c);
    EXPECT_EQ(bankFiles(), QStringList{"A.json"});
    EXPECT_EQ(store.list().at(0).name, QStringLiteral("新名字"));
    store.remove(QStringLiteral("A"));
    EXPECT_TRUE(bankFiles().isEmpty());
    // Removing a bank that is no longer there is an error, not a silent success.
    try {
        store.remove(QStringLiteral("A"));
        ADD_FAILURE();
    } catch (const FileError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("文件不存在"))) << e.message().toStdString();
    }
}

TEST_F(BankStoreTest, IdsThatCannotNameAFileNeverReachTheDisk)
{
    // Gives the relative ids below a target: with .json added, they are paths that climb out of
    // the banks folder towards a file of this name.
    writeSource(QStringLiteral("victim.json"), "keep");
    const auto before = snapshot();
    // remove and save are tried separately, because each has to refuse the id by itself. The list
    // also holds ids that stay inside the folder but are still not allowed: empty, with a leading
    // dot, and with a space.
    for (const char *id : {"../src/victim", "../../src/victim", "/tmp/x", "a/b", "", ".hidden", "a b"}) {
        EXPECT_THROW(store.remove(QString::fromUtf8(id)), FileError) << id;
        EXPECT_THROW(store.save(bank(QString::fromUtf8(id), QStringLiteral("2025-03-01T08:30:00Z"))), FileError) << id;
    }
    EXPECT_EQ(snapshot(), before);
}

// The array has no name of its own, so the bank is called after the file without its extension.
// Each version is written under the same file name, which keeps the bank's name equal and leaves
// the content as the only difference.
TEST_F(BankStoreTest, ImportFileNamesBankAfterFileAndRefusesExactDuplicates)
{
    const QString path =
        writeSource(QStringLiteral("古诗 30 首.json"),
                    R"([{"title":"静夜思","text":"床前明月光"},{"title":"登鹳雀楼","text":"白日依山尽"}])");
    const BankCollection first = store.importFile(path);
    EXPECT_EQ(first.name, QStringLiteral("古诗 30 首"));
    EXPECT_EQ(store.list(), QList<BankCollection>{first});

    const auto before = snapshot();
    try {
        store.importFile(path);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const BankError &e) {
        EXPECT_EQ(e.kind(), BankError::Kind::duplicate);
        EXPECT_EQ(e.message(), QStringLiteral("题库「古诗 30 首」已经导入过（内容相同），没有重复导入"));
    }
    EXPECT_EQ(snapshot(), before);

    // Audio, ids and description are not compared; a changed title is a new bank.
    const QString withAudio = writeSource(
        QStringLiteral("古诗 30 首.json"),
        R"({"description":"d","items":[{"id":"x","title":"静夜思","text":"床前明月光","audio":"https://a/b.mp3"},{"title":"登鹳雀楼","text":"白日依山尽"}]})");
    EXPECT_THROW(store.importFile(withAudio), BankError);
    // The space after 静夜思 is trimmed on parsing and makes no difference; the added ！ in the second
    // title is what makes this a new bank. Without a fixed id it gets its own UUID, so it is
    // stored beside the first.
    const QString changed =
        writeSource(QStringLiteral("古诗 30 首.json"),
                    R"([{"title":"静夜思 ","text":"床前明月光"},{"title":"登鹳雀楼！","text":"白日依山尽"}])");
    store.importFile(changed);
    EXPECT_EQ(store.list().size(), 2);
}

// The two spellings of café have 4 and 5 UTF-16 units, so a plain string comparison would let the
// second one in as a new bank.
TEST_F(BankStoreTest, DuplicateTestUsesCanonicalEquivalence)
{
    store.importFile(writeSource(QStringLiteral("a.json"), "[\"caf\xC3\xA9\"]"));               // precomposed é
    EXPECT_THROW(store.importFile(writeSource(QStringLiteral("a.json"), "[\"cafe\xCC\x81\"]")), // e + combining acute
                 BankError);
}

// Both documents carry the id hsk1 but different texts, so the second is no duplicate and
// overwrites hsk1.json. The names of the source files play no part.
TEST_F(BankStoreTest, FixedIdReplacesStoredBankWithOtherContent)
{
    store.importFile(writeSource(QStringLiteral("v1.json"), R"({"id":"hsk1","name":"HSK 一级","items":["旧"]})"));
    const BankCollection v2 =
        store.importFile(writeSource(QStringLiteral("v2.json"), R"({"id":"hsk1","name":"HSK 一级","items":["新"]})"));
    EXPECT_EQ(bankFiles(), QStringList{"hsk1.json"});
    EXPECT_EQ(store.list(), QList<BankCollection>{v2});
}

TEST_F(BankStoreTest, FailedImportsWriteNothing)
{
    // A bank already in the store lets the snapshots show that failed imports leave existing files
    // alone too.
    store.importFile(writeSource(QStringLiteral("keep.json"), R"(["一"])"));
    const QString notJson = writeSource(QStringLiteral("bad.json"), "床前明月光");
    const QString noItems = writeSource(QStringLiteral("empty.json"), R"({"name":"n"})");
    const auto before = snapshot();
    try {
        store.importFile(notJson);
        ADD_FAILURE();
    } catch (const BankError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不是有效的 JSON 文件"));
    }
    EXPECT_THROW(store.importFile(noItems), BankError);
    // A path that cannot be read as a file, here a missing one and a folder, gives FileError;
    // BankError is for content that was read but refused.
    EXPECT_THROW(store.importFile(tmp.path() + QStringLiteral("/src/missing.json")), FileError);
    EXPECT_THROW(store.importFile(tmp.path() + QStringLiteral("/src")), FileError);
    EXPECT_EQ(snapshot(), before);
}

// Only the part after the last dot is dropped, so hsk1.package.json keeps .package. A dot at the
// very start does not begin an extension, otherwise .json would leave an empty name.
TEST(BankFileBaseNameTest, DropsOnlyTheLastExtension)
{
    EXPECT_EQ(bankFileBaseName(QStringLiteral("古诗 30 首.json")), QStringLiteral("古诗 30 首"));
    EXPECT_EQ(bankFileBaseName(QStringLiteral("hsk1.package.json")), QStringLiteral("hsk1.package"));
    EXPECT_EQ(bankFileBaseName(QStringLiteral("noext")), QStringLiteral("noext"));
    EXPECT_EQ(bankFileBaseName(QStringLiteral(".json")), QStringLiteral(".json"));
}
