/*
 * Checks the fixed list of speaking topics and the catalog that downloads topic sets and caches
 * them on disk. The catalog tests run against a local server: refresh reads an index, fetches the
 * sets it names, writes the usable ones to the cache and returns them, and loadCached reads them
 * back. A refresh that yields nothing throws and must leave the earlier cache as it was. The
 * fixture gives each test its own temporary folder and server, so no cache carries over.
 */
#include "content/TopicCatalog.h"
#include "content/TopicBuiltins.h"
#include "content/URLImportError.h"
#include "support/CoroTest.h"
#include "support/StaticSiteServer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::runTask;
using lark::test::StaticSiteServer;

TEST(SpeakTopicsTest, FixedListOfFifty)
{
    const QStringList &all = SpeakTopics::all();
    // ASSERT rather than EXPECT, because the indexing below needs a list of this length.
    ASSERT_EQ(all.size(), 50);
    EXPECT_EQ(all.first(), QStringLiteral("我的一天"));
    EXPECT_EQ(all[15], QStringLiteral("我所在的学校(或公司、团队、其他机构)"));
    EXPECT_EQ(all[29], QStringLiteral("学习普通话(或其他语言)的体会"));
    EXPECT_EQ(all.last(), QStringLiteral("小家、大家与国家"));
    // A set drops duplicates, so a size of 50 shows that the titles are all different. The test of
    // random draws counts on this too.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 50);
}

TEST(SpeakTopicsTest, RandomSpreadsEvenlyAndHonoursTheExclusion)
{
    QHash<QString, int> counts;
    constexpr int draws = 50000;
    for (int i = 0; i < draws; ++i)
        ++counts[SpeakTopics::random()];
    // Every title must turn up at least once, otherwise the loop below would not notice the one
    // that is absent.
    EXPECT_EQ(counts.size(), 50);
    // 1000 expected per title, standard deviation about 31.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The bounds lie 200 from the mean, more than six standard deviations, so a fair generator
        // practically never fails here.
        EXPECT_GT(it.value(), 800) << it.key().toStdString();
        EXPECT_LT(it.value(), 1200) << it.key().toStdString();
    }
    // If the exclusion were ignored, 2000 draws would all miss the title with a chance of
    // 0.98^2000, about 3 in 10^18.
    for (int i = 0; i < 2000; ++i)
        ASSERT_NE(SpeakTopics::random(QStringLiteral("我的一天")), QStringLiteral("我的一天"));
    // Excluding a title that is not in the list must still give one that is.
    EXPECT_TRUE(SpeakTopics::all().contains(SpeakTopics::random(QStringLiteral("不在列表里"))));
}

TEST(TopicSetTest, DecodesBothFormsAndReportsTheListFormError)
{
    // The object form carries a name and an optional description. The unknown key "x" is ignored,
    // and the round trip below compares only what the set keeps.
    const TopicSet set = TopicCatalog::decodeSet(
        R"({"name":"职场","description":"面试","items":[{"category":"工作","title":"自我介绍","difficulty":"易","type":"t","x":1}]})");
    EXPECT_EQ(set.name, QStringLiteral("职场"));
    EXPECT_EQ(set.description, QStringLiteral("面试"));
    ASSERT_EQ(set.items.size(), 1);
    EXPECT_EQ(set.items[0].difficulty, QStringLiteral("易"));
    EXPECT_EQ(TopicSet::fromJson(set.toJson()), set);

    // The bare list form has topics only, so the name is empty and the description unset. An unset
    // type is left out of the written JSON instead of being stored as null.
    const TopicSet bare = TopicCatalog::decodeSet(R"([{"category":"生活","title":"周末"}])");
    EXPECT_EQ(bare.name, QString());
    EXPECT_FALSE(bare.description);
    EXPECT_EQ(bare.items.size(), 1);
    EXPECT_FALSE(bare.items[0].type);
    EXPECT_FALSE(bare.toJson().value("items").toArray()[0].toObject().contains("type"));

    struct Bad {
        const char *doc;
        const char *message;
    };
    // An object that does not decode as a set is reported as if a list had been expected, so the
    // first row does not mention the missing category. Errors inside a real list name the field at
    // fault. The fourth row shows that the object form needs a name.
    const Bad bad[] = {
        {R"({"name":"n","items":[{"title":"缺类别"}]})", "数据格式错误：顶层应为话题数组"},
        {R"([{"category":"c"}])", "数据格式错误：缺少字段“title”"},
        {R"([{"category":"c","title":5}])", "数据格式错误：字段“title”应为字符串"},
        {R"({"items":[]})", "数据格式错误：顶层应为话题数组"},
        {"garbage", "数据不是有效的 JSON"},
    };
    for (const Bad &b : bad) {
        try {
            TopicCatalog::decodeSet(b.doc);
            // Reached only if nothing was thrown. An exception of another type leaves the loop and
            // fails the test through gtest.
            ADD_FAILURE() << b.doc;
        } catch (const DecodeError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(b.message)) << b.doc;
        }
    }
}

namespace {

// Members are initialised in the order of declaration, so tmp must stay above appFolder, whose
// initialiser reads its path. The app folder is not created here: writeCache makes it when needed,
// and otherwise refresh has to.
class TopicCatalogTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString appFolder = tmp.path() + QStringLiteral("/Voxlark");
    StaticSiteServer site;
    QNetworkAccessManager nam;

    TopicCatalog catalog(const QString &indexPath) const { return TopicCatalog(appFolder, QUrl(site.url(indexPath))); }

    QByteArray cacheBytes() const
    {
        QFile f(appFolder + QStringLiteral("/topics-cache.json"));
        // A cache that is absent or cannot be opened reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeCache(const QByteArray &bytes)
    {
        QDir().mkpath(appFolder);
        QFile f(appFolder + QStringLiteral("/topics-cache.json"));
        // ASSERT returns from this helper only, not from the calling test, and needs a function
        // that returns void. Opening with WriteOnly replaces earlier content, and the file is
        // closed when f goes out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

QStringList names(const QList<TopicSet> &sets)
{
    QStringList out;
    for (const TopicSet &s : sets)
        out.append(s.name);
    return out;
}

} // namespace

TEST_F(TopicCatalogTest, RefreshKeepsSetsWithTopicsAndCachesThem)
{
    const TopicCatalog c = catalog("/banks/topics/collections.json");
    EXPECT_EQ(c.cacheURL(), appFolder + QStringLiteral("/topics-cache.json"));
    EXPECT_TRUE(c.loadCached().isEmpty());

    // Of the eight entries only a.json and b.json give sets. The repeated a.json is fetched once,
    // the 404 is tolerated because others succeed, and empty.json has no topics. Entries that
    // point outside the index's folder are not followed. The wrongly typed description does no
    // harm.
    site.put("/banks/topics/collections.json", R"({"collections":["a.json","gone.json","b.json","a.json",
        "/abs.json","http://127.0.0.1:1/x.json","../up.json","empty.json"],"descriptions":{"a.json":5}})");
    site.put("/banks/topics/a.json", R"({"name":"甲","items":[{"category":"生活","title":"周末"}]})");
    site.setStatus("/banks/topics/gone.json", 404);
    site.put("/banks/topics/b.json", R"([{"category":"工作","title":"面试","difficulty":"难"}])");
    site.put("/banks/topics/empty.json", R"({"name":"空","items":[]})");
    // This file exists and would decode, so following "../up.json" would show in both the request
    // count and the names.
    site.put("/banks/up.json", R"([{"category":"x","title":"不该下载"}])");

    const QList<TopicSet> sets = runTask(c.refresh(&nam));
    // The order is that of the index. The second name is empty because b.json is a bare list.
    EXPECT_EQ(names(sets), (QStringList{"甲", ""}));
    EXPECT_EQ(site.count("/banks/topics/a.json"), 1);
    EXPECT_EQ(site.count("/banks/up.json"), 0);
    EXPECT_EQ(site.count("/abs.json"), 0);
    const QByteArray cache = cacheBytes();
    EXPECT_FALSE(cache.contains('\n')); // compact form
    EXPECT_EQ(c.loadCached(), sets);
}

TEST_F(TopicCatalogTest, FailedRefreshesLeaveTheCacheAlone)
{
    writeCache(R"([{"name":"旧","items":[{"category":"c","title":"t"}]}])");
    const QByteArray before = cacheBytes();

    // The index may also be a plain array. Here the download works but the set has no topics,
    // which gives a different message from failed downloads.
    site.put("/empty/collections.json", R"(["a.json"])");
    site.put("/empty/a.json", R"({"name":"空","items":[]})");
    try {
        runTask(catalog("/empty/collections.json").refresh(&nam));
        ADD_FAILURE();
    } catch (const TopicError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("话题下载失败：没有可用的话题"));
    }

    site.put("/bad/collections.json", R"(["a.json","b.json"])");
    site.setStatus("/bad/a.json", 404);
    site.put("/bad/b.json", R"({"name":"n","items":[{"title":"缺类别"}]})");
    try {
        runTask(catalog("/bad/collections.json").refresh(&nam));
        ADD_FAILURE();
    } catch (const TopicError &e) {
        EXPECT_EQ(e.kind(), TopicError::Kind::allFailed);
        // Each file's reason is listed in index order, so one message tells a failed download from
        // a failed decode.
        EXPECT_EQ(e.message(), QStringLiteral("话题下载失败：a.json（下载失败（HTTP 404）：") + site.url("/bad/a.json")
                                   + QStringLiteral("）；b.json（数据格式错误：顶层应为话题数组）"));
    }

    site.put("/noindex/collections.json", R"({"items":["a.json"]})");
    try {
        runTask(catalog("/noindex/collections.json").refresh(&nam));
        ADD_FAILURE();
    } catch (const TopicError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("话题索引格式不对"));
    }

    try {
        runTask(catalog("/missing/collections.json").refresh(&nam));
        // A failure to fetch the index itself comes through as the download's own error, not
        // wrapped in a TopicError.
        ADD_FAILURE();
    } catch (const URLImportError &e) {
        EXPECT_EQ(e.kind(), URLImportError::Kind::http);
        EXPECT_EQ(e.status(), 404);
    }
    // All four catalogs share one app folder, so this single comparison covers every failure
    // above.
    EXPECT_EQ(cacheBytes(), before);
}

TEST_F(TopicCatalogTest, DamagedCacheReadsAsEmptyAndUnwritableCacheFails)
{
    writeCache("not json");
    EXPECT_TRUE(catalog("/x.json").loadCached().isEmpty());
    // Valid JSON, but the topic has no title. One bad topic makes the whole cache count as empty,
    // and loadCached does not throw.
    writeCache(R"([{"name":"n","items":[{"category":"c"}]}])");
    EXPECT_TRUE(catalog("/x.json").loadCached().isEmpty());

    // The cache folder is a file: the write fails and no sets are returned.
    QFile blocker(tmp.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    site.put("/ok/collections.json", R"(["a.json"])");
    site.put("/ok/a.json", R"([{"category":"c","title":"t"}])");
    // No folder can be created beneath a plain file. The index and the set are served properly, so
    // the error can only come from writing the cache.
    const TopicCatalog blocked(tmp.path() + QStringLiteral("/blocked/sub"), QUrl(site.url("/ok/collections.json")));
    EXPECT_THROW(runTask(blocked.refresh(&nam)), FileError);
}

TEST(TopicCatalogDefaults, DefaultIndexAddress)
{
    const QUrl url = TopicCatalog::defaultIndexURL();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QStringLiteral("/banks/topics/collections.json"));
}
