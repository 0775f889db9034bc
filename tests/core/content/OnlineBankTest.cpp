/*
 * Checks how question banks are found and imported from the web, from parsing an index to storing
 * the files it names. The first tests call the parsing and address functions directly. The others
 * use a small local site and the store inherited from BankFixture: loading an index only lists
 * entries, while importing downloads files and writes them to the store. The site's request log
 * shows that rejected paths are not fetched, and comparing the store before and after shows that a
 * failed import leaves nothing behind.
 */
#include "BankFixture.h"
#include "content/URLImportError.h"
#include "support/CoroTest.h"
#include "support/LoopbackPort.h"
#include "support/StaticSiteServer.h"

#include <QNetworkAccessManager>

using namespace lark;
using lark::test::BankFixture;
using lark::test::runTask;
using lark::test::StaticSiteServer;

TEST(OnlineBankIndex, IndexPathsAcceptOnlyListsOfJsonPaths)
{
    struct Case {
        const char *doc;
        bool index;
        // The expected paths joined by "|", empty when the document is not an index.
        const char *paths;
    };
    // One unsuitable element rejects the whole list, as the number 3 does in the third case. Paths
    // are trimmed and the ending is compared without regard to case, but repeated paths stay in at
    // this stage. An empty list is no index.
    const Case cases[] = {
        {R"(["a.json", " b/C.JSON\t", "a.json"])", true, "a.json|b/C.JSON|a.json"},
        {R"({"collections":["x.json"],"other":1})", true, "x.json"},
        {R"(["a.json", 3])", false, ""},
        {"[]", false, ""},
        {R"(["a.txt"])", false, ""},
        {R"(["a\n.json"])", false, ""},
        {R"(["a.json\n"])", true, "a.json"}, // trimmed before the test
        {R"({"collections":{}})", false, ""},
        {R"({"items":["a.json"]})", false, ""},
        {"{}", false, ""},
        {"not json", false, ""},
    };
    for (const Case &c : cases) {
        const auto paths = BankStore::indexPaths(c.doc);
        EXPECT_EQ(paths.has_value(), c.index) << c.doc;
        if (paths) {
            EXPECT_EQ(paths->join(u'|'), QString::fromUtf8(c.paths)) << c.doc;
        }
    }
}

TEST(OnlineBankIndex, DescriptionsNeedAnObjectOfTexts)
{
    // Descriptions are trimmed, and one that is blank after trimming is dropped.
    const auto d = BankStore::indexDescriptions(
        R"({"collections":["a.json"],"descriptions":{"a.json":" 古诗 ","b.json":" \n","c.json ":"x"}})");
    EXPECT_EQ(d.value("a.json"), QStringLiteral("古诗"));
    EXPECT_FALSE(d.contains("b.json"));
    EXPECT_TRUE(d.contains("c.json ")); // keys are not trimmed
    // A single value that is not text discards all descriptions, including the good one for
    // a.json.
    EXPECT_TRUE(BankStore::indexDescriptions(R"({"collections":["a.json"],"descriptions":{"a.json":"x","b.json":5}})")
                    .isEmpty());
    EXPECT_TRUE(BankStore::indexDescriptions(R"(["a.json"])").isEmpty());
}

TEST(OnlineBankIndex, EntryTitleAndKind)
{
    IndexEntry e;
    // The title drops the folder and the ending ".Package.json", whatever its case. The id stays
    // the full path, so files of the same name in different folders remain distinct.
    e.path = QStringLiteral("sub/hsk1.Package.json");
    EXPECT_EQ(e.title(), QStringLiteral("hsk1"));
    EXPECT_TRUE(e.isPackage());
    EXPECT_EQ(e.id(), e.path);
    e.path = QStringLiteral("古诗.json");
    EXPECT_EQ(e.title(), QStringLiteral("古诗"));
    EXPECT_FALSE(e.isPackage());
}

TEST(OnlineBankIndex, AddressesStayInsideTheIndexFolder)
{
    const QUrl index(QStringLiteral("http://h.example/site/banks/collections.json?v=2#top"));
    // The file name, the query and the fragment all go, and the closing slash stays so that paths
    // can be appended.
    const QUrl folder = urlImport::folderOf(index);
    EXPECT_EQ(folder.toString(), QStringLiteral("http://h.example/site/banks/"));
    struct Case {
        const char *path;
        const char *url;
    };
    // Paths are taken as literal names, not as parts of an address. A question mark becomes %3F
    // and cannot start a query, and a percent sign becomes %25, so "%2e%2e" turns into
    // "%252e%252e" and is not read as "..". Doubled slashes collapse into one.
    const Case cases[] = {
        {"a.json", "http://h.example/site/banks/a.json"},
        {"sub//x.json", "http://h.example/site/banks/sub/x.json"},
        {"q?x=1#f.json", "http://h.example/site/banks/q%3Fx%3D1%23f.json"},
        {"%2e%2e/x.json", "http://h.example/site/banks/%252e%252e/x.json"},
        {"a%2Fb.json", "http://h.example/site/banks/a%252Fb.json"},
        {"中 文.json", "http://h.example/site/banks/%E4%B8%AD%20%E6%96%87.json"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlImport::addressText(urlImport::appendPath(folder, QString::fromUtf8(c.path))),
                  QString::fromUtf8(c.url))
            << c.path;
    // Dropped are absolute paths, full addresses, paths that climb out of the folder, repeats and
    // names with a null character. "x/../../y.json" goes down one level and up two, so it ends
    // above the folder. "./b.json" stays inside and is kept as written.
    EXPECT_EQ(urlImport::acceptedPaths({"a.json", "/abs.json", "http://x/y.json", "x/../../y.json", "a.json",
                                        QStringLiteral("n") + QChar(0) + QStringLiteral(".json"), "./b.json"}),
              (QStringList{"a.json", "./b.json"}));
    EXPECT_EQ(urlImport::folderOf(QUrl(QStringLiteral("http://h/"))).toString(), QStringLiteral("http://h/"));
    // An address without a path gets the root slash.
    EXPECT_EQ(urlImport::folderOf(QUrl(QStringLiteral("http://h"))).toString(), QStringLiteral("http://h/"));
}

namespace {

class OnlineBankTest : public BankFixture {
protected:
    StaticSiteServer site;
    QNetworkAccessManager nam;

    void SetUp() override
    {
        // Mixes good entries with a repeat, an absolute path, a foreign address and two ways of
        // climbing out of /banks/. missing.json is listed but not served, and the companion index
        // below repeats poems.json.
        site.put("/banks/collections.json", R"({
            "collections": ["poems.json", "  sub/hsk.package.JSON ", "poems.json", "/abs.json",
                            "http://127.0.0.1:1/x.json", "../secret.json", "a/../../secret.json",
                            "nested/collections.json", "missing.json", "中文 名?.json"],
            "descriptions": {"poems.json": " 古诗 ", "sub/hsk.package.JSON": "一套"}})");
        site.put("/banks/collections.extra.json", R"(["extra.json", "poems.json"])");
        site.put("/banks/poems.json", R"({"name":"古诗","items":["床前明月光","白日依山尽"]})");
        site.put("/banks/extra.json", R"(["额外"])");
        site.put("/banks/中文 名?.json", R"({"name":"中文名","items":["编码"]})");
        // The package's references are relative to its own folder, so "lessons/a.json" is expected
        // at /banks/sub/lessons/a.json. It has no name of its own.
        site.put(
            "/banks/sub/hsk.package.JSON",
            R"({"children":[{"name":"课","children":[{"collection":"lessons/a.json"}]},{"collection":"b.json"}]})");
        site.put("/banks/sub/lessons/a.json", R"({"name":"甲","items":["一"]})");
        site.put("/banks/sub/b.json", R"({"name":"乙","items":["二"]})");
        site.put("/banks/nested/collections.json", R"(["x.json"])");
        // Lies outside /banks/ but is really served, so a climbing path that slipped through would
        // succeed and appear in the request log.
        site.put("/secret.json", R"(["秘密"])");
    }

    QUrl at(const QString &path) const { return QUrl(site.url(path)); }

    // Builds an entry without going through an index, joining folder and path with the same
    // function that the address test checks. The description stays unset.
    IndexEntry entry(const QString &path) const
    {
        IndexEntry e;
        e.path = path;
        e.url = urlImport::appendPath(at("/banks/"), path);
        return e;
    }
};

QStringList paths(const BankIndex &index)
{
    QStringList out;
    for (const IndexEntry &e : index.entries)
        out.append(e.path);
    return out;
}

// Runs the task and hands back the error it throws, so that the caller can check several of its
// properties. An exception of another type passes through and fails the test by itself.
template <class E>
E expectFailure(QCoro::Task<RemoteBank> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &e) {
        return e;
    }
    ADD_FAILURE() << "expected error";
    // There is no value of type E to return when the task succeeded, so the test is ended by
    // throwing.
    throw std::runtime_error("no error");
}

} // namespace

TEST_F(OnlineBankTest, LoadsAndMergesTheIndexWithoutFetchingUnsafePaths)
{
    const BankIndex index = runTask(store.loadOnlineIndex(at("/banks/collections.json"), &nam));
    EXPECT_EQ(index.url, at("/banks/collections.json"));
    // Five paths of the first index are acceptable. poems.json is also in the companion and takes
    // its place there, so four remain in front and the companion's two follow, six in all.
    EXPECT_EQ(paths(index), (QStringList{"sub/hsk.package.JSON", "nested/collections.json", "missing.json",
                                         "中文 名?.json", "extra.json", "poems.json"}));
    const IndexEntry &poems = index.entries.last();
    EXPECT_EQ(poems.description, QStringLiteral("古诗")); // taken over from the first index
    EXPECT_EQ(poems.url, at("/banks/poems.json"));
    EXPECT_EQ(index.entries[0].description, QStringLiteral("一套"));
    EXPECT_TRUE(index.entries[0].isPackage());
    EXPECT_EQ(index.entries[0].title(), QStringLiteral("hsk"));
    // extra.json has no description in either index, so the field is unset and not an empty text.
    EXPECT_FALSE(index.entries[4].description);
    // Loading asks for the index and its companion only. The listed files are not probed, which is
    // why missing.json still appears among the entries.
    EXPECT_EQ(site.requests(), (QStringList{"/banks/collections.json", "/banks/collections.extra.json"}));
    EXPECT_TRUE(store.list().isEmpty());
}

TEST_F(OnlineBankTest, CompanionMissingOrNotAnIndexIsIgnoredAndNothingIsImported)
{
    site.put("/plain/collections.json", R"(["a.json"])");
    const BankIndex alone = runTask(store.loadOnlineIndex(at("/plain/collections.json"), &nam));
    EXPECT_EQ(paths(alone), QStringList{"a.json"});
    EXPECT_EQ(site.count("/plain/collections.extra.json"), 1); // answered 404

    site.put("/other/collections.json", R"(["a.json"])");
    // A valid bank file in the companion's place. It must be ignored and not imported, since the
    // user only asked to see a list; the empty store at the end checks this.
    site.put("/other/collections.extra.json", R"({"name":"偷偷导入","items":["不该保存"]})");
    EXPECT_EQ(paths(runTask(store.loadOnlineIndex(at("/other/collections.json"), &nam))), QStringList{"a.json"});

    // A server error for the companion is treated like a missing one: the main index still loads.
    site.setStatus("/broken/collections.extra.json", 500);
    site.put("/broken/collections.json", R"(["a.json"])");
    EXPECT_EQ(paths(runTask(store.loadOnlineIndex(at("/broken/collections.json"), &nam))), QStringList{"a.json"});

    // The companion itself is loaded alone.
    EXPECT_EQ(paths(runTask(store.loadOnlineIndex(at("/banks/collections.extra.json"), &nam))),
              (QStringList{"extra.json", "poems.json"}));
    EXPECT_TRUE(store.list().isEmpty());
    EXPECT_TRUE(store.listPackages().isEmpty());
}

TEST_F(OnlineBankTest, OpeningABankFileAsIndexStoresNothing)
{
    const auto before = snapshot();
    try {
        // This file is a good bank that importURL would accept. loadOnlineIndex has no such second
        // reading and throws instead.
        runTask(store.loadOnlineIndex(at("/banks/poems.json"), &nam));
        ADD_FAILURE();
    } catch (const URLImportError &e) {
        EXPECT_EQ(e.kind(), URLImportError::Kind::notIndex);
        EXPECT_EQ(e.message(), QStringLiteral("在线题库索引格式不对"));
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(OnlineBankTest, IndexOfOnlyUnsafePathsIsEmpty)
{
    site.put("/bad/collections.json",
             R"(["/etc/passwd.json", "https://x/y.json", "../secret.json", "a/../../b.json"])");
    try {
        // The list is recognised as an index, but none of its paths survives the checks, so
        // nothing is left to import and the message for an empty package appears.
        runTask(store.importURL(at("/bad/collections.json"), &nam));
        ADD_FAILURE();
    } catch (const PackageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("题库包里没有引用任何 collection"));
    }
    // Here not even the companion is asked for.
    EXPECT_EQ(site.requests(), QStringList{"/bad/collections.json"});
}

TEST_F(OnlineBankTest, AddressChecksAndHttpFailures)
{
    // Another scheme, a missing host, a relative address and an empty one all get the same
    // message, and the empty log below shows that they are refused before a request is sent.
    for (const char *bad : {"ftp://127.0.0.1/a.json", "file:///etc/passwd", "http:///a.json", "a.json", ""}) {
        const URLImportError e = expectFailure<URLImportError>(store.importURL(QUrl(QString::fromUtf8(bad)), &nam));
        EXPECT_EQ(e.message(), QStringLiteral("请输入 http(s) 开头的网址")) << bad;
    }
    EXPECT_TRUE(site.requests().isEmpty());

    QUrl upper = at("/banks/poems.json");
    // The scheme is accepted in upper case too.
    upper.setScheme(QStringLiteral("HTTP"));
    EXPECT_TRUE(std::holds_alternative<ImportedBank>(runTask(store.importURL(upper, &nam))));

    const URLImportError notFound = expectFailure<URLImportError>(store.importURL(at("/banks/missing.json"), &nam));
    EXPECT_EQ(notFound.kind(), URLImportError::Kind::http);
    EXPECT_EQ(notFound.message(), QStringLiteral("下载失败（HTTP 404）：") + site.url("/banks/missing.json"));

    QNetworkAccessManager other;
    // Nothing listens on this port, so no HTTP status exists and the error is of the network kind,
    // with the address and the reason in its message.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/a.json").arg(test::closedLoopbackPort());
    const URLImportError refused = expectFailure<URLImportError>(store.importURL(QUrl(closed), &other));
    EXPECT_EQ(refused.kind(), URLImportError::Kind::network);
    EXPECT_EQ(refused.message(), QStringLiteral("下载失败：") + closed + QStringLiteral("（无法连接服务器。）"));
}

TEST_F(OnlineBankTest, ImportsBankFilesOnceAndPackagesWithTheirReferences)
{
    const RemoteBank first = runTask(store.importURL(at("/banks/poems.json"), &nam));
    // A reference into the result above, which has to stay a named variable for as long as the
    // bank is used.
    const auto &bank = std::get<BankCollection>(std::get<ImportedBank>(first));
    EXPECT_EQ(bank.name, QStringLiteral("古诗"));
    EXPECT_EQ(store.list().size(), 1);
    // Importing the same content a second time is an error, and it leaves the number of stored
    // banks at one.
    const BankError dup = expectFailure<BankError>(store.importURL(at("/banks/poems.json"), &nam));
    EXPECT_EQ(dup.message(), QStringLiteral("题库「古诗」已经导入过（内容相同），没有重复导入"));
    EXPECT_EQ(store.list().size(), 1);

    // Only the title of the first item is new; name and texts are the same. That is enough to
    // count as different content, so a second bank is stored.
    site.put("/banks/poems.json", R"({"name":"古诗","items":[{"title":"改","text":"床前明月光"},"白日依山尽"]})");
    runTask(store.importURL(at("/banks/poems.json"), &nam));
    EXPECT_EQ(store.list().size(), 2);

    const RemoteBank pkg = runTask(store.importURL(at("/banks/sub/hsk.package.JSON"), &nam));
    const auto &imported = std::get<PackageImport>(std::get<ImportedBank>(pkg));
    // The package file gives no name, so the name comes from the file name without
    // ".package.JSON".
    EXPECT_EQ(imported.package.name, QStringLiteral("hsk"));
    EXPECT_EQ(imported.package.collectionIDs().size(), 2);
    // The two versions of the poems and the two collections of the package.
    EXPECT_EQ(store.list().size(), 4);
    EXPECT_EQ(site.count("/banks/sub/lessons/a.json"), 1);
    EXPECT_EQ(site.count("/banks/sub/b.json"), 1);

    // Percent-encoded names reach the right file.
    const RemoteBank named = runTask(store.importURL(entry(QStringLiteral("中文 名?.json")).url, &nam));
    EXPECT_EQ(std::get<BankCollection>(std::get<ImportedBank>(named)).name, QStringLiteral("中文名"));
}

TEST_F(OnlineBankTest, PackageWithAMissingReferenceStoresNothing)
{
    // The first reference downloads well and the second does not. Nothing may be stored before all
    // references have arrived, or ok.json would be left behind without its package.
    site.put("/p/set.package.json",
             R"({"name":"套","children":[{"collection":"ok.json"},{"collection":"gone.json"}]})");
    site.put("/p/ok.json", R"(["一"])");
    const auto before = snapshot();
    const URLImportError e = expectFailure<URLImportError>(store.importURL(at("/p/set.package.json"), &nam));
    EXPECT_EQ(e.message(), QStringLiteral("下载失败（HTTP 404）：") + site.url("/p/gone.json"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(OnlineBankTest, IndexThatIsNoIndexIsTriedAsBankFile)
{
    site.put("/x/list.json", R"(["a.json", 3])");
    // The number makes the list unfit as an index, so the document is read again as a bank: the
    // text becomes an item, the number is skipped, and the file name supplies the bank's name.
    const RemoteBank r = runTask(store.importURL(at("/x/list.json"), &nam));
    const auto &bank = std::get<BankCollection>(std::get<ImportedBank>(r));
    EXPECT_EQ(bank.name, QStringLiteral("list"));
    ASSERT_EQ(bank.items.size(), 1);
    EXPECT_EQ(bank.items[0].text, QStringLiteral("a.json"));
}

TEST_F(OnlineBankTest, ImportEntriesGoesOnAfterFailures)
{
    const QList<IndexEntry> chosen{entry("poems.json"), entry("nested/collections.json"), entry("missing.json"),
                                   entry("sub/hsk.package.JSON")};
    // Results come in the order of the chosen entries, one for each, holding either what was
    // imported or the failure. The two failures in the middle do not keep the package after them
    // from being imported.
    const QList<EntryImport> results = runTask(store.importEntries(chosen, &nam));
    ASSERT_EQ(results.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i].entry, chosen[i]);
    ASSERT_TRUE(results[0].imported);
    EXPECT_FALSE(results[0].failure);
    ASSERT_TRUE(results[1].failure);
    // An index inside an index is refused, which keeps one choice from pulling in further lists.
    EXPECT_EQ(results[1].failure->message(), QStringLiteral("nested/collections.json 是题库索引，不能嵌套在索引里"));
    ASSERT_TRUE(results[2].failure);
    EXPECT_TRUE(results[2].failure->message().startsWith(QStringLiteral("下载失败（HTTP 404）：")));
    ASSERT_TRUE(results[3].imported);
    EXPECT_TRUE(std::holds_alternative<PackageImport>(*results[3].imported));
    // One bank from poems.json and two from the package.
    EXPECT_EQ(store.list().size(), 3);
    EXPECT_TRUE(runTask(store.importEntries({}, &nam)).isEmpty());
    EXPECT_EQ(site.count("/secret.json"), 0);
}

TEST_F(OnlineBankTest, DownloadsAreBounded)
{
    URLImportLimits limits;
    // Small limits let the tests reach them quickly. The size limit of 65536 bytes appears in the
    // message as 64 KB.
    limits.maxDocumentBytes = 64 * 1024;
    limits.maxReferences = 2;
    limits.idleTimeoutMs = 30000; // generous: a loaded sanitizer run is slow to answer
    const BankStore bounded(userRoot, limits);

    // The body has no end, so the download can only stop by counting the bytes as they arrive.
    site.setEndless("/big.json");
    const URLImportError big = expectFailure<URLImportError>(bounded.importURL(at("/big.json"), &nam));
    EXPECT_EQ(big.message(),
              QStringLiteral("下载失败：") + site.url("/big.json") + QStringLiteral("（文件超过 64 KB 的上限）"))
        << big.message().toStdString();
    // Announces 8 GiB, far above the limit, and must give the same reason as the endless body.
    site.setDeclaredLength("/huge.json", 8LL * 1024 * 1024 * 1024);
    QNetworkAccessManager fresh;
    EXPECT_EQ(expectFailure<URLImportError>(bounded.importURL(at("/huge.json"), &fresh)).reason(),
              QStringLiteral("文件超过 64 KB 的上限"));

    // Three references against a limit of two. The index and the package are both refused as a
    // whole, and no first two files are fetched, as the count of zero for a.json shows.
    site.put("/many/collections.json", R"(["a.json","b.json","c.json"])");
    QNetworkAccessManager third;
    const URLImportError many = expectFailure<URLImportError>(bounded.importURL(at("/many/collections.json"), &third));
    EXPECT_EQ(many.kind(), URLImportError::Kind::tooManyReferences);
    EXPECT_EQ(many.message(), QStringLiteral("引用的文件太多：一次最多下载 2 个"));
    site.put("/many/p.package.json",
             R"({"children":[{"collection":"a.json"},{"collection":"b.json"},{"collection":"c.json"}]})");
    EXPECT_EQ(expectFailure<URLImportError>(bounded.importURL(at("/many/p.package.json"), &third)).kind(),
              URLImportError::Kind::tooManyReferences);
    EXPECT_EQ(site.count("/many/a.json"), 0);

    // Now the server falls silent, and the short idle time ends the wait.
    limits.idleTimeoutMs = 300;
    const BankStore impatient(userRoot, limits);
    site.setStall("/slow.json");
    const URLImportError idle = expectFailure<URLImportError>(impatient.importURL(at("/slow.json"), &fresh));
    EXPECT_EQ(idle.message(), QStringLiteral("下载失败：") + site.url("/slow.json") + QStringLiteral("（请求超时。）"))
        << idle.message().toStdString();

    // The idle time is raised to a minute so that only the 300 ms deadline for the whole operation
    // can end this import. The reason names the deadline as 0.3 seconds, which tells it apart from
    // the idle timeout above.
    limits.idleTimeoutMs = 60000;
    limits.deadlineMs = 300;
    const BankStore hurried(userRoot, limits);
    const URLImportError late = expectFailure<URLImportError>(hurried.importURL(at("/slow.json"), &fresh));
    EXPECT_EQ(late.kind(), URLImportError::Kind::network);
    EXPECT_EQ(late.reason(), QStringLiteral("操作超时（超过 0.3 秒）"));
    EXPECT_TRUE(store.list().isEmpty());
}
