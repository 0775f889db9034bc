/*
 * Checks how BankStore recognises, imports, lists and deletes question bank packages, meaning JSON
 * trees whose entries refer to bank files. Inputs reach the store by two routes: real files under
 * the temporary src folder for imports by path, and an in-memory map with a loader for imports by
 * bytes. The fixture gives each test its own store and folder, so a test's stored state comes from
 * its own earlier calls and their order matters. Many tests import first to set the scene, then
 * import, delete or list again and compare ids, reused names, file snapshots or logged reads.
 */
#include "BankFixture.h"
#include "util/Dates.h"
#include "util/Ids.h"
#include "util/Json.h"

#include <QJsonDocument>
#include <sys/stat.h>

using namespace lark;
using lark::test::BankFixture;
using lark::test::BankReads;

namespace {

// An in-memory set of bank files for the byte import, counting every load.
struct FakeFiles {
    // Keys are the paths exactly as the package's entries spell them, such as "x/a.json".
    QMap<QString, QByteArray> files;
    // Goes up before the lookup, so a request for an absent path counts as well. A test can
    // therefore show that an import stopped before asking for any file.
    int loads = 0;

    // The returned function holds a pointer to this object, so the FakeFiles must outlive the
    // import that uses it. An absent path throws FileError, which the import is expected to turn
    // into a PackageError of kind missing.
    BankStore::Loader loader()
    {
        return [this](const QString &path) -> QByteArray {
            ++loads;
            const auto it = files.constFind(path);
            if (it == files.constEnd())
                throw FileError(QStringLiteral("找不到 ") + path);
            return *it;
        };
    }
};

// Returns the first bank with the name, or null. The pointer leads into the caller's list, so that
// list must stay alive and unchanged while it is used; passing store.list() directly would leave
// it dangling.
const BankCollection *byName(const QList<BankCollection> &list, const QString &name)
{
    for (const BankCollection &c : list)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace

// One row of the recognition table: the content, the file name it came with, and whether the two
// together count as a package.
struct PackageKindCase {
    const char *bytes;
    const char *fileName;
    bool package;
};

class BankPackageRecognise : public ::testing::TestWithParam<PackageKindCase> {};

TEST_P(BankPackageRecognise, ByNameOrShape)
{
    EXPECT_EQ(BankStore::isPackage(GetParam().bytes, QString::fromUtf8(GetParam().fileName)), GetParam().package);
}

// The file name alone settles the first row: the ending matches in any case, even over unreadable
// content. Otherwise the top level must be an object with a children array and no items key; a
// null items still rules it out. In the last row ".package.json" is not at the end of the name,
// and the shape has no children to make up for it.
INSTANTIATE_TEST_SUITE_P(Table, BankPackageRecognise,
                         ::testing::Values(PackageKindCase{"garbage", "HSK1.Package.JSON", true},
                                           PackageKindCase{R"({"children":[]})", "a.json", true},
                                           PackageKindCase{R"({"children":[],"items":null})", "a.json", false},
                                           PackageKindCase{R"({"children":{}})", "a.json", false},
                                           PackageKindCase{R"([{"children":[]}])", "a.json", false},
                                           PackageKindCase{"not json", "a.json", false},
                                           PackageKindCase{R"({"items":[]})", "a.package.json.bak", false}));

TEST(BankPackagePaths, SafePathRules)
{
    // Two dots matter only as a whole path segment, so "..b.json" and "sub/x..json" pass while
    // "a/.." does not. Single dots, doubled slashes and backslashes are accepted.
    for (const char *ok : {"a/./b.json", "a//b.json", "..b.json", "sub/x..json", "b.json", "a\\b.json"})
        EXPECT_TRUE(BankStore::isSafePath(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"/abs.json", "http://x/a.json", "file:///etc/passwd", "a/../b.json", "..", "../b.json",
                            "a/..//b.json", "a/.."})
        EXPECT_FALSE(BankStore::isSafePath(QString::fromUtf8(bad))) << bad;
    // The null character is added through QChar because a C string in the tables above would end
    // at it, and only "a" would be tested.
    EXPECT_FALSE(BankStore::isSafePath(QStringLiteral("a") + QChar(0) + QStringLiteral(".json")));
}

TEST(BankPackagePaths, ReferencesAreSafeUniqueInWalkOrder)
{
    // The walk is lenient where an import is strict: numbers, strings and a non-text collection
    // are skipped instead of failing the whole document. A children array wins over a collection
    // beside it, so ignored.json is left out, but "children":"no" is not an array and c.json still
    // counts. The second b.json is dropped, as are the absolute and climbing paths.
    const QByteArray doc = R"({"children":[
        {"collection":"b.json"},
        {"name":"F","children":[{"collection":"a.json"},{"collection":"/abs.json"},{"collection":"b.json"}]},
        {"collection":"x/../y.json"}, 5, "s", {"collection":7}, {"children":"no","collection":"c.json"},
        {"children":[],"collection":"ignored.json"}]})";
    EXPECT_EQ(BankStore::references(doc), (QStringList{"b.json", "a.json", "c.json"}));
    EXPECT_TRUE(BankStore::references("[1]").isEmpty());
    EXPECT_TRUE(BankStore::references(R"({"children":{}})").isEmpty());
    EXPECT_TRUE(BankStore::references("nope").isEmpty());
}

using BankPackageTest = BankFixture;

// Covers the whole path import at once: references resolve against the package file's own folder,
// a bare array takes its bank name from the file, and equal content ends up as one bank.
TEST_F(BankPackageTest, ImportsTreeFromDiskWithFoldersSubfoldersAndSharedFiles)
{
    writeSource(QStringLiteral("pkg/sub/hsk1.json"), R"({"name":"HSK 一级","items":["你好","谢谢"]})");
    writeSource(QStringLiteral("pkg/sub/deep/greet.json"), R"(["早上好"])");
    // Same name and items as sub/hsk1.json under another path, so it has to be matched by content
    // and not by file.
    writeSource(QStringLiteral("pkg/twin.json"), R"({"name":"HSK 一级","items":["你好","谢谢"]})");
    writeSource(QStringLiteral("pkg/hidden.json"), R"(["藏起来"])");
    const QString path = writeSource(QStringLiteral("pkg/hsk1.package.json"), R"({
        "name": "  HSK 套装\t", "简介": " 入门 ",
        "children": [
          {"name": "一级", "children": [
              {"collection": "sub/hsk1.json"},
              {"name": "问候", "collection": "sub/deep/greet.json"}]},
          {"name": "重复", "collection": "sub/hsk1.json"},
          {"collection": "twin.json"},
          {"children": [{"collection": "hidden.json"}]},
          {"name": "空", "children": []}
        ]})");

    const PackageImport result = store.importPackage(path);
    EXPECT_EQ(result.package.name, QStringLiteral("HSK 套装"));
    EXPECT_EQ(result.package.description, QStringLiteral("入门"));
    EXPECT_TRUE(ids::isUUID(result.package.id));
    // One entry for each reference that led to a bank already at hand: the second mention of
    // sub/hsk1.json, and twin.json. The first mention created the bank and is not listed.
    EXPECT_EQ(result.reused, (QStringList{"HSK 一级", "HSK 一级"}));

    const QList<BankCollection> banks = store.list();
    ASSERT_EQ(banks.size(), 3); // hsk1 once, greet, hidden
    const BankCollection *hsk = byName(banks, QStringLiteral("HSK 一级"));
    const BankCollection *greet = byName(banks, QStringLiteral("greet"));
    // The bank is stored although the unnamed folder that refers to it is dropped from the tree,
    // so its id does not appear in collectionIDs() below.
    const BankCollection *hidden = byName(banks, QStringLiteral("hidden"));
    ASSERT_TRUE(hsk && greet && hidden);

    const QList<PackageNode> &nodes = result.package.nodes;
    ASSERT_EQ(nodes.size(), 3); // the unnamed and the empty folder are left out
    EXPECT_EQ(nodes[0].name, QStringLiteral("一级"));
    ASSERT_TRUE(nodes[0].children);
    ASSERT_EQ(nodes[0].children->size(), 2);
    // An entry without a name leaves the node's name unset instead of copying the bank's. The next
    // node carries its own name, while the bank behind it stays "greet".
    EXPECT_FALSE((*nodes[0].children)[0].name);
    EXPECT_EQ((*nodes[0].children)[0].collectionID, hsk->id);
    EXPECT_EQ((*nodes[0].children)[1].name, QStringLiteral("问候"));
    EXPECT_EQ((*nodes[0].children)[1].collectionID, greet->id);
    EXPECT_EQ(nodes[1].name, QStringLiteral("重复"));
    EXPECT_EQ(nodes[1].collectionID, hsk->id);
    EXPECT_EQ(nodes[2].collectionID, hsk->id);
    // Ids come in walk order and repeat with the nodes: folder child, folder child, the renamed
    // entry, then the twin.
    EXPECT_EQ(result.package.collectionIDs(), (QStringList{hsk->id, greet->id, hsk->id, hsk->id}));

    const QList<BankPackage> listed = store.listPackages();
    ASSERT_EQ(listed.size(), 1);
    // Compares the returned record with the one read back through the listing, so nothing in it
    // may change on the way to disk.
    EXPECT_EQ(listed[0], result.package);
}

// Without a name the package is called after its file, with ".json" and then ".package" removed in
// any case: "hsk1.PACKAGE.json" gives "hsk1". A name of only spaces and tabs counts as none, so
// the second import falls back to "lessons".
TEST_F(BankPackageTest, FallbackNameDropsBothEndings)
{
    writeSource(QStringLiteral("a.json"), R"(["一"])");
    const QString path = writeSource(QStringLiteral("hsk1.PACKAGE.json"), R"({"children":[{"collection":"a.json"}]})");
    EXPECT_EQ(store.importPackage(path).package.name, QStringLiteral("hsk1"));
    const QString other =
        writeSource(QStringLiteral("lessons.json"), R"({"name":" \t ","children":[{"collection":"a.json"}]})");
    EXPECT_EQ(store.importPackage(other).package.name, QStringLiteral("lessons"));
}

// Trimming takes spaces and tabs off the ends but not line breaks. Inside the raw string the \n is
// a JSON escape, so the line break appears only once the document is parsed.
TEST_F(BankPackageTest, NameKeepsTrailingLineBreak)
{
    FakeFiles fake{{{"a.json", R"(["一"])"}}};
    const PackageImport r = store.importPackage(R"({"name":"包\n","children":[{"collection":"a.json"}]})",
                                                QStringLiteral("fb"), fake.loader());
    EXPECT_EQ(r.package.name, QStringLiteral("包\n"));
}

// One refused package. The name becomes part of the test's name, so it must be unique and made of
// letters and digits, and the message is compared in full.
struct FailureCase {
    const char *name;
    const char *doc;
    PackageError::Kind kind;
    const char *message;
};

// Takes the parameter through WithParamInterface because BankFixture already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class BankPackageFailures : public BankFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BankPackageFailures, ReportTheFirstFaultAndWriteNothing)
{
    // A bank is stored before the snapshot, so the comparison would also notice a failed import
    // that altered or removed existing data, not only one that added files.
    store.save(BankCollection::fromJson(json::parseObject(
        R"({"id":"kept","name":"已有","importedAt":"2025-03-01T08:30:00Z","items":[{"id":"1","title":"t","text":"x"}]})")));
    FakeFiles fake{{{"good.json", R"(["好"])"}, {"bad.json", "不是 JSON"}, {"empty.json", R"({"items":[]})"}}};
    const auto before = snapshot();
    try {
        store.importPackage(QByteArray(GetParam().doc), QStringLiteral("fb"), fake.loader());
        // ADD_FAILURE records the fault without leaving the test, so the snapshot is still
        // compared when no error was thrown.
        ADD_FAILURE() << "no error";
    } catch (const PackageError &e) {
        EXPECT_EQ(e.kind(), GetParam().kind);
        EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().message));
    }
    EXPECT_EQ(snapshot(), before);
}

// Several rows put good.json ahead of the fault. In "missing", good.json is usable and only
// nope.json fails, yet no bank from good.json may be left behind. Malformed trees give invalid,
// while well-formed trees that refer to nothing, even through nested empty folders, give empty.
// Errors in a referenced file start with its path.
INSTANTIATE_TEST_SUITE_P(
    Table, BankPackageFailures,
    ::testing::Values(
        FailureCase{"topArray", R"([{"collection":"good.json"}])", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"noChildren", R"({"name":"p"})", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"notJSON", "{", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"entryNumber", R"({"children":[{"collection":"good.json"},5]})", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"entryString", R"({"children":["good.json"]})", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"collectionNumber", R"({"children":[{"collection":3}]})", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"childrenNotArray", R"({"children":[{"children":{}}]})", PackageError::Kind::invalid,
                    "不是有效的题库包：需要 {\"name\": …, \"children\": [...]}"},
        FailureCase{"absolute", R"({"children":[{"collection":"good.json"},{"collection":"/etc/passwd"}]})",
                    PackageError::Kind::badPath, "引用路径必须是相对路径，且不能含 ..：/etc/passwd"},
        FailureCase{"remote", R"({"children":[{"collection":"https://x/a.json"}]})", PackageError::Kind::badPath,
                    "引用路径必须是相对路径，且不能含 ..：https://x/a.json"},
        FailureCase{"climbing", R"({"children":[{"name":"f","children":[{"collection":"a/../b.json"}]}]})",
                    PackageError::Kind::badPath, "引用路径必须是相对路径，且不能含 ..：a/../b.json"},
        FailureCase{"missing", R"({"children":[{"collection":"good.json"},{"collection":"nope.json"}]})",
                    PackageError::Kind::missing, "找不到引用的文件：nope.json"},
        FailureCase{"unparsable", R"({"children":[{"collection":"bad.json"}]})", PackageError::Kind::collection,
                    "bad.json：不是有效的 JSON 文件"},
        FailureCase{
            "noItems", R"({"children":[{"collection":"empty.json"}]})", PackageError::Kind::collection,
            "empty.json：没有找到可用的内容。支持：字符串数组、[{title, text}] 数组，或 {name, items: [...]} 对象"},
        FailureCase{"emptyChildren", R"({"children":[]})", PackageError::Kind::empty,
                    "题库包里没有引用任何 collection"},
        FailureCase{"onlyEmptyFolders", R"({"children":[{"name":"a","children":[{"children":[]}]}]})",
                    PackageError::Kind::empty, "题库包里没有引用任何 collection"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BankPackageTest, SecondImportOfSameNameFailsBeforeLoadingAnything)
{
    FakeFiles fake{{{"a.json", R"(["一"])"}, {"b.json", R"({"name":"乙","items":["二"]})"}}};
    const QByteArray doc = R"({"name":"包","children":[{"collection":"a.json"},{"collection":"b.json"}]})";
    store.importPackage(doc, QStringLiteral("fb"), fake.loader());
    // Taken after the first import, so an equal count later shows that the name was refused before
    // the loader was called.
    const int loads = fake.loads;
    const auto before = snapshot();
    try {
        store.importPackage(doc, QStringLiteral("fb"), fake.loader());
        ADD_FAILURE();
    } catch (const PackageError &e) {
        EXPECT_EQ(e.kind(), PackageError::Kind::duplicate);
        EXPECT_EQ(e.message(), QStringLiteral("题库包「包」已经导入过，没有重复导入。要更新请先删除旧的包"));
    }
    EXPECT_EQ(fake.loads, loads);
    EXPECT_EQ(snapshot(), before);

    // Another name imports and reuses every bank.
    const PackageImport copy =
        store.importPackage(R"({"name":"包二","children":[{"collection":"a.json"},{"collection":"b.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    // Reused banks are reported by bank name, not path: a.json is a bare array and goes by "a",
    // while b.json names itself.
    EXPECT_EQ(copy.reused, (QStringList{"a", "乙"}));
    // The second package adds no banks, since both of its nodes point at the two already stored.
    EXPECT_EQ(store.list().size(), 2);
}

TEST_F(BankPackageTest, StoredMatchIsReusedUnchangedExceptForANewDescription)
{
    const BankCollection stored = store.importFile(
        writeSource(QStringLiteral("lesson.json"), R"({"name":"课","description":"旧说明","items":["一","二"]})"));
    // audio.json differs from the stored bank only by an audio link and a missing description;
    // described.json differs only by its description. Both should still match on name and item
    // texts.
    FakeFiles fake{{{"audio.json", R"({"name":"课","items":[{"text":"一","audio":"https://a/1.mp3"},"二"]})"},
                    {"described.json", R"({"name":"课","description":"新说明","items":["一","二"]})"}}};
    const PackageImport r1 = store.importPackage(R"({"name":"p1","children":[{"collection":"audio.json"}]})",
                                                 QStringLiteral("fb"), fake.loader());
    EXPECT_EQ(r1.reused, QStringList{"课"});
    // The stored bank stays exactly as it was: the audio link is not taken over, and a file
    // without a description does not clear the old one.
    EXPECT_EQ(store.list(), QList<BankCollection>{stored});

    const PackageImport r2 = store.importPackage(R"({"name":"p2","children":[{"collection":"described.json"}]})",
                                                 QStringLiteral("fb"), fake.loader());
    const QList<BankCollection> after = store.list();
    ASSERT_EQ(after.size(), 1);
    // A new description is written into the bank already there. Its id and items stay, so packages
    // that point at it keep working.
    EXPECT_EQ(after[0].id, stored.id);
    EXPECT_EQ(after[0].items, stored.items);
    EXPECT_EQ(after[0].description, QStringLiteral("新说明"));
    EXPECT_EQ(r2.package.collectionIDs(), QStringList{stored.id});
}

// Both files claim the id "same" with different content. The first keeps it as a fixed id; the
// second gets a fresh UUID and no longer counts as fixed. Without that, saving the second would
// overwrite the first and both nodes would show one bank.
TEST_F(BankPackageTest, TwoFilesWithOneIdKeepBothBanks)
{
    FakeFiles fake{{{"a.json", R"({"id":"same","name":"甲","items":["一"]})"},
                    {"b.json", R"({"id":"same","name":"乙","items":["二"]})"}}};
    const PackageImport r =
        store.importPackage(R"({"name":"p","children":[{"collection":"a.json"},{"collection":"b.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    const QList<BankCollection> banks = store.list();
    ASSERT_EQ(banks.size(), 2);
    const BankCollection *a = byName(banks, QStringLiteral("甲"));
    const BankCollection *b = byName(banks, QStringLiteral("乙"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, QStringLiteral("same"));
    EXPECT_TRUE(a->hasFixedID);
    EXPECT_TRUE(ids::isUUID(b->id));
    EXPECT_FALSE(b->hasFixedID);
    EXPECT_EQ(r.package.collectionIDs(), (QStringList{a->id, b->id}));
}

TEST_F(BankPackageTest, ABankTakenOverEarlierIsNotReplacedLaterInTheSameImport)
{
    const BankCollection stored =
        store.importFile(writeSource(QStringLiteral("v1.json"), R"({"id":"k","name":"课","items":["旧"]})"));
    FakeFiles fake{{{"old.json", R"({"id":"k","name":"课","items":["旧"]})"},
                    {"new.json", R"({"id":"k","name":"课","items":["新"]})"}}};
    const PackageImport r =
        store.importPackage(R"({"name":"p","children":[{"collection":"old.json"},{"collection":"new.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    const QList<BankCollection> banks = store.list();
    ASSERT_EQ(banks.size(), 2);
    const QStringList nodes = r.package.collectionIDs();
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0], QStringLiteral("k"));
    EXPECT_NE(nodes[1], QStringLiteral("k"));
    // Checks each id against its content, since two banks with the texts swapped would pass the
    // size and id checks above.
    for (const BankCollection &c : banks)
        EXPECT_EQ(c.items[0].text, c.id == u"k" ? QStringLiteral("旧") : QStringLiteral("新"));
}

// The previous case in reverse order. new.json comes first and takes over "k", so the old content
// on disk is about to vanish. old.json equals that content but must not be matched to it, or its
// node would end up showing the new text. It becomes a separate bank and nothing is reported as
// reused.
TEST_F(BankPackageTest, AStoredBankAboutToBeReplacedIsNoLongerAMatch)
{
    store.importFile(writeSource(QStringLiteral("v1.json"), R"({"id":"k","name":"课","items":["旧"]})"));
    FakeFiles fake{{{"new.json", R"({"id":"k","name":"课","items":["新"]})"},
                    {"old.json", R"({"id":"k","name":"课","items":["旧"]})"}}};
    const PackageImport r =
        store.importPackage(R"({"name":"p","children":[{"collection":"new.json"},{"collection":"old.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    EXPECT_TRUE(r.reused.isEmpty());
    const QList<BankCollection> banks = store.list();
    ASSERT_EQ(banks.size(), 2);
    const QStringList nodes = r.package.collectionIDs();
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0], QStringLiteral("k"));
    for (const BankCollection &c : banks)
        EXPECT_EQ(c.items[0].text, c.id == u"k" ? QStringLiteral("新") : QStringLiteral("旧"));
}

// Neither file matches a stored bank, so the second has to be matched against the one taken in
// earlier in the same import. Only that second file is reported as reused.
TEST_F(BankPackageTest, TwoFilesWithSameContentBecomeOneBank)
{
    FakeFiles fake{{{"x/a.json", R"({"name":"同","items":["一"]})"}, {"y/b.json", R"({"name":"同","items":["一"]})"}}};
    const PackageImport r =
        store.importPackage(R"({"name":"p","children":[{"collection":"x/a.json"},{"collection":"y/b.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    EXPECT_EQ(store.list().size(), 1);
    EXPECT_EQ(r.reused, QStringList{"同"});
    EXPECT_EQ(r.package.collectionIDs()[0], r.package.collectionIDs()[1]);
}

// The only reference sits in an unnamed folder, which is dropped, so the record ends up with no
// nodes. The bank and the package file are still written, but a package without nodes is not
// listed.
TEST_F(BankPackageTest, UnnamedFoldersStoreBanksButThePackageStaysHidden)
{
    FakeFiles fake{{{"a.json", R"(["一"])"}}};
    const PackageImport r = store.importPackage(R"({"name":"p","children":[{"children":[{"collection":"a.json"}]}]})",
                                                QStringLiteral("fb"), fake.loader());
    EXPECT_TRUE(r.package.nodes.isEmpty());
    EXPECT_EQ(store.list().size(), 1);
    EXPECT_TRUE(store.listPackages().isEmpty());
    EXPECT_EQ(QDir(userRoot + QStringLiteral("/packages")).entryList(QDir::Files).size(), 1);
}

TEST_F(BankPackageTest, DeleteWithBanksKeepsThoseOtherPackagesUse)
{
    FakeFiles fake{
        {{"shared.json", R"({"name":"共用","items":["一"]})"}, {"own.json", R"({"name":"自有","items":["二"]})"}}};
    const PackageImport p1 =
        store.importPackage(R"({"name":"p1","children":[{"collection":"shared.json"},{"collection":"own.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    const PackageImport p2 = store.importPackage(R"({"name":"p2","children":[{"collection":"shared.json"}]})",
                                                 QStringLiteral("fb"), fake.loader());
    // Deleting p1 with its banks removes own.json's bank, but the shared one stays because p2
    // still refers to it.
    store.deletePackage(p1.package.id, true);
    const QList<BankCollection> left = store.list();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].name, QStringLiteral("共用"));
    EXPECT_EQ(store.listPackages().size(), 1);

    store.deletePackage(p2.package.id, false);
    EXPECT_EQ(store.list().size(), 1); // without alsoCollections only the package goes
    EXPECT_TRUE(store.listPackages().isEmpty());
    // The package is already gone by now, and deleting an unknown id is an error, not a silent
    // success.
    EXPECT_THROW(store.deletePackage(p2.package.id, true), FileError);
}

TEST_F(BankPackageTest, DeleteIgnoresBankIdsThatCannotNameAFile)
{
    writeSource(QStringLiteral("victim.json"), "keep");
    // Written by hand because an import would not produce such ids. Seen from the banks folder,
    // "../../../src/victim" climbs past banks, the user folder and users to the temporary folder,
    // and with ".json" added it names the file written above.
    writeRaw(QStringLiteral("packages/P1.json"),
             R"({"id":"P1","name":"坏","importedAt":"2025-03-01T08:30:00Z","nodes":[
                 {"id":"n","collectionID":"../../../src/victim"},{"id":"m","collectionID":"/tmp/x"}]})");
    // The unusable bank ids are passed over without an error, so the package's own file is still
    // deleted.
    store.deletePackage(QStringLiteral("P1"), true);
    EXPECT_TRUE(QFile::exists(tmp.path() + QStringLiteral("/src/victim.json")));
    EXPECT_FALSE(QFile::exists(userRoot + QStringLiteral("/packages/P1.json")));
    EXPECT_THROW(store.deletePackage(QStringLiteral("../../src/victim"), false), FileError);
    EXPECT_TRUE(QFile::exists(tmp.path() + QStringLiteral("/src/victim.json")));
}

TEST_F(BankPackageTest, ListingSkipsBadFilesAndPrunesMissingBanks)
{
    FakeFiles fake{{{"a.json", R"({"name":"甲","items":["一"]})"}, {"b.json", R"({"name":"乙","items":["二"]})"}}};
    const PackageImport r = store.importPackage(
        R"({"name":"包","children":[{"name":"F","children":[{"collection":"a.json"}]},{"collection":"b.json"}]})",
        QStringLiteral("fb"), fake.loader());
    // Starts from a valid record, so each copy below is rejected for where it is stored or for the
    // one thing changed in it.
    const QByteArray stored = json::serialize(r.package.toJson());
    writeRaw(QStringLiteral("packages/X.JSON"), stored);
    writeRaw(QStringLiteral("packages/copy.json"), stored); // id differs from the file name
    QByteArray fractional = stored;
    fractional.replace("Z\"", ".5Z\"");
    writeRaw(QStringLiteral("packages/") + r.package.id + QStringLiteral(".json.bak"), stored);
    // The id is changed to "frac" to agree with the file name. That leaves the fractional second
    // in the import time as the only reason to skip this file.
    writeRaw(QStringLiteral("packages/frac.json"), fractional.replace(r.package.id.toUtf8(), "frac"));
    ASSERT_EQ(store.listPackages(), QList<BankPackage>{r.package});

    const QStringList bankIds = r.package.collectionIDs();
    // Removes the bank directly, without touching the package. The listing has to notice the
    // missing bank and leave out its node.
    store.remove(bankIds[0]);
    const QList<BankPackage> pruned = store.listPackages();
    ASSERT_EQ(pruned.size(), 1);
    ASSERT_EQ(pruned[0].nodes.size(), 1); // the folder lost its only bank
    EXPECT_EQ(pruned[0].nodes[0].collectionID, bankIds[1]);

    store.remove(bankIds[1]);
    EXPECT_TRUE(store.listPackages().isEmpty());
    // A package no longer listed does not block its name.
    EXPECT_NO_THROW(store.importPackage(R"({"name":"包","children":[{"collection":"a.json"}]})", QStringLiteral("fb"),
                                        fake.loader()));
}

TEST_F(BankPackageTest, PackagesListNewestFirst)
{
    // A and C share a date and B is a year later, so the expected B, A, C checks both the
    // newest-first order and that ties go in ascending order.
    for (const char *id : {"A", "B", "C"}) {
        BankPackage p;
        p.id = QString::fromUtf8(id);
        p.name = p.id;
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        p.importedAt = *dates::parseIso(id == QByteArray("B") ? QStringLiteral("2026-01-01T00:00:00Z")
                                                              : QStringLiteral("2025-01-01T00:00:00Z"));
        PackageNode node;
        node.id = QStringLiteral("n");
        // All three packages refer to a bank that is saved only after the loop. Saving a package
        // does not need the bank, but without it the listing would prune each node and come back
        // empty.
        node.collectionID = QStringLiteral("bank");
        p.nodes = {node};
        store.savePackage(p);
    }
    BankCollection c;
    c.id = QStringLiteral("bank");
    c.name = QStringLiteral("b");
    c.importedAt = dates::nowUtc();
    c.items = {BankItem(QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("x"))};
    store.save(c);
    QStringList order;
    for (const BankPackage &p : store.listPackages())
        order.append(p.id);
    EXPECT_EQ(order, (QStringList{"B", "A", "C"}));
}

TEST(BankPackageRecord, JsonRoundTripAndDerivedValues)
{
    // Node 1 has both children and a collectionID, and the children win. Node 3 is an empty folder
    // and node 5 refers to nothing, so neither adds an id.
    const BankPackage p = BankPackage::fromJson(json::parseObject(R"({
        "id":"P","name":"n","importedAt":"2025-03-01T08:30:00Z","description":"d",
        "nodes":[{"id":"1","name":"F","collectionID":"ignored","children":[{"id":"2","collectionID":"a"},{"id":"3","children":[]}]},
                 {"id":"4","collectionID":"b"},{"id":"5"},{"id":"6","collectionID":"a"}]})"));
    EXPECT_EQ(p.collectionIDs(), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(BankPackage::fromJson(p.toJson()), p);
    const BankPackage pruned = p.pruned({QStringLiteral("a")});
    // Keeping only "a" leaves node 1 with its child 2, and node 6. Node 4 goes with its bank "b",
    // node 5 has no bank, and the empty folder 3 disappears from inside node 1.
    ASSERT_EQ(pruned.nodes.size(), 2);
    EXPECT_EQ(pruned.nodes[0].children->size(), 1);
    EXPECT_EQ(pruned.nodes[1].id, QStringLiteral("6"));
    EXPECT_EQ(pruned.name, p.name);
    EXPECT_TRUE(p.pruned({}).nodes.isEmpty());
    // Each record breaks one rule: no id, a fractional second, a node without an id, children that
    // are not an array, and no nodes at all.
    for (const char *bad :
         {R"({"name":"n","importedAt":"2025-03-01T08:30:00Z","nodes":[]})",
          R"({"id":"P","name":"n","importedAt":"2025-03-01T08:30:00.1Z","nodes":[]})",
          R"({"id":"P","name":"n","importedAt":"2025-03-01T08:30:00Z","nodes":[{"name":"x"}]})",
          R"({"id":"P","name":"n","importedAt":"2025-03-01T08:30:00Z","nodes":[{"id":"1","children":{}}]})",
          R"({"id":"P","name":"n","importedAt":"2025-03-01T08:30:00Z"})"})
        EXPECT_THROW(BankPackage::fromJson(json::parseObject(bad)), DecodeError) << bad;
}

// A package is read and checked before any stored bank is looked at, and
// matched against the summaries: refusing it reads no stored bank, reusing a
// stored bank reads none either, and only a new description for a stored
// bank reads that one bank (to write it again).
TEST_F(BankPackageTest, PackagesAreCheckedAndMatchedWithoutReadingStoredBanks)
{
    const BankCollection stored = store.importFile(
        writeSource(QStringLiteral("lesson.json"), R"({"name":"课","description":"旧说明","items":["一","二"]})"));
    store.importFile(writeSource(QStringLiteral("other.json"), R"({"name":"别的","items":["三"]})"));
    FakeFiles fake{{{"audio.json", R"({"name":"课","items":[{"text":"一","audio":"https://a/1.mp3"},"二"]})"},
                    {"described.json", R"({"name":"课","description":"新说明","items":["一","二"]})"},
                    {"new.json", R"(["新的一篇"])"},
                    {"broken.json", "{not json"}}};
    // A stored package, so that the name check has one to compare with.
    store.importPackage(R"({"name":"p0","children":[{"collection":"new.json"}]})", QStringLiteral("fb"), fake.loader());

    const QString folder = tmp.path() + QStringLiteral("/src/pkg/");
    QDir().mkpath(folder);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The import
    // must refuse it as something other than a regular file before opening it, or the test would
    // hang. The folder is made first because mkfifo creates no parents.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("fifo.json")).constData(), 0600), 0);
    const QString onDisk =
        writeSource(QStringLiteral("pkg/p.package.json"), R"({"name":"盘上","children":[{"collection":"fifo.json"}]})");

    // Created after the setup, so reads made by the imports above are not counted. The list keeps
    // growing until the end of the test, and each check below covers all reads since this point.
    const BankReads reads;
    EXPECT_THROW(store.importPackage(R"({"name":"p1","children":[{"collection":"missing.json"}]})",
                                     QStringLiteral("fb"), fake.loader()),
                 PackageError);
    // audio.json would match a stored bank, but broken.json after it fails. No stored bank may be
    // read for the first before the second has been checked.
    EXPECT_THROW(
        store.importPackage(R"({"name":"p2","children":[{"collection":"audio.json"},{"collection":"broken.json"}]})",
                            QStringLiteral("fb"), fake.loader()),
        PackageError);
    EXPECT_THROW(store.importPackage(onDisk), PackageError);
    EXPECT_EQ(reads.whole(), QStringList{}) << "a refused package reads no stored bank";

    const PackageImport reused =
        store.importPackage(R"({"name":"p3","children":[{"collection":"audio.json"},{"collection":"new.json"}]})",
                            QStringLiteral("fb"), fake.loader());
    EXPECT_EQ(reused.reused, (QStringList{"课", "new"}));
    EXPECT_EQ(reads.whole(), QStringList{}) << "matched by the summaries";

    const PackageImport described = store.importPackage(R"({"name":"p4","children":[{"collection":"described.json"}]})",
                                                        QStringLiteral("fb"), fake.loader());
    EXPECT_EQ(described.package.collectionIDs(), QStringList{stored.id});
    // This count has to come before the load() calls below, which may read the bank themselves.
    EXPECT_EQ(reads.whole().size(), 1) << "the bank taking a new description";
    EXPECT_EQ(store.load(stored.id)->description, QStringLiteral("新说明"));
    EXPECT_EQ(store.load(stored.id)->items, stored.items);
}
