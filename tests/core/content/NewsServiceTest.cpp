/*
 * Drives the news code from a list of feeds to the passages offered, against a loopback server
 * whose replies each test sets by path. Feeds are downloaded and merged, short items may be filled
 * out from their web pages, and passages are then picked from the items. A test's calls share one
 * cache folder, so a copy stored by one fetch can stand in during a later one. Tests that want the
 * bare error lines build the service with no folder instead. The server's request log shows which
 * downloads happened, and the cache-name and candidate identity tests need no server.
 */
#include "content/NewsService.h"
#include "content/NewsError.h"
#include "content/PassagePicker.h"
#include "support/CoroTest.h"
#include "support/NewsFixtures.h"
#include "support/NewsTestServer.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"
#include "util/NetworkError.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::cjk;
using lark::test::NewsTestServer;
using lark::test::rssFeed;
using lark::test::RssItem;
using lark::test::runTask;

namespace {

// Meant for days 1 to 31, padded to two digits: day(3) gives "Mon, 03 Jan 2024 08:00:00 +0000".
// Only the day number varies, so a larger argument is a newer item. The weekday stays "Mon" for
// each date, and the ordering tests therefore rely on the day number alone.
QString day(int d)
{
    return QStringLiteral("Mon, %1 Jan 2024 08:00:00 +0000").arg(d, 2, 10, QLatin1Char('0'));
}

// Keeps the order of the items, so one list comparison checks both which items arrived and how
// they were sorted.
QStringList titles(const QList<NewsItem> &items)
{
    QStringList out;
    for (const NewsItem &i : items)
        out.append(i.title);
    return out;
}

// Builds an expected error line. The separator is the full-width colon, and the tests compare
// whole lines, so changing it in the service breaks them.
QString line(const QString &name, const QString &description)
{
    return name + QStringLiteral("：") + description;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty cache folder, no
// replies set and an empty request log.
class NewsServiceTest : public ::testing::Test {
protected:
    QNetworkAccessManager nam;
    NewsTestServer server;
    QTemporaryDir cache;

    // Returned by value, so in runTask(service().fetchItems(...)) the service is a temporary that
    // lives until the end of the full expression. The task has to be run to its end in that same
    // statement; keeping the task and running it later would leave it with a destroyed service.
    NewsService service() { return NewsService(cache.path(), &nam); }
    // Rebuilds the file name the service uses: "feed-", the cache name of the address, ".xml". The
    // address has to be passed exactly as it stands in the feed, because surrounding blanks change
    // the name.
    QString cachePath(const QString &url) const
    {
        return QDir(cache.path())
            .filePath(QStringLiteral("feed-") + NewsService::cacheName(url) + QStringLiteral(".xml"));
    }
};

} // namespace

TEST_F(NewsServiceTest, EmptyFeedListGivesNothing)
{
    // No feeds means neither items nor errors, and the request log below confirms that nothing
    // went out, also for a positive candidate limit of 12.
    const auto fetched = runTask(service().fetchItems({}));
    EXPECT_TRUE(fetched.items.isEmpty());
    EXPECT_TRUE(fetched.errors.isEmpty());
    const auto offered = runTask(service().candidates({}, PassageOptions(), 12));
    EXPECT_TRUE(offered.candidates.isEmpty());
    EXPECT_TRUE(offered.errors.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NewsServiceTest, MergesFeedsNewestFirstWithUndatedLast)
{
    // A2 and B2 have an empty date. The dated items interleave across the feeds: day 3 (A1), day 2
    // (B1), day 1 (A3), so appending one feed to the other would give a different order.
    server.set(
        "/a.xml", 200,
        rssFeed(
            {{"A1", "https://a/1", day(3), "x"}, {"A2", "https://a/2", "", "x"}, {"A3", "https://a/3", day(1), "x"}}));
    server.set("/b.xml", 200, rssFeed({{"B1", "https://b/1", day(2), "x"}, {"B2", "https://b/2", "", "x"}}));
    const auto fetched = runTask(service().fetchItems(
        {NewsFeed(QStringLiteral(" 甲 "), server.url("/a.xml")), NewsFeed(QString(), server.url("/b.xml"))}));

    EXPECT_TRUE(fetched.errors.isEmpty());
    const QStringList order = titles(fetched.items);
    // An assertion that stops the test, since the indexing below needs the items to be there.
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(order.mid(0, 3), (QStringList{"A1", "B1", "A3"}));
    // Undated items keep the order of collection, which depends on which feed
    // finished first.
    EXPECT_TRUE(order.mid(3) == (QStringList{"A2", "B2"}) || order.mid(3) == (QStringList{"B2", "A2"}));
    // Feed names are trimmed, so " 甲 " becomes "甲". A feed without a name is called after the host
    // of its address, here 127.0.0.1.
    EXPECT_EQ(fetched.items[0].feed, QStringLiteral("甲"));
    EXPECT_EQ(fetched.items[1].feed, QStringLiteral("127.0.0.1"));

    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto &request : server.requests())
        EXPECT_EQ(request.userAgent, "Mozilla/5.0 (Macintosh) Voxlark");
}

TEST_F(NewsServiceTest, FeedsDownloadAtOnce)
{
    // The first feed answers only after the second has been asked for, which
    // happens only when both requests are under way together (a sequential
    // fetch would leave the first waiting for ten seconds).
    NewsTestServer::Reply slow;
    slow.status = 404;
    slow.after = "/fast.xml";
    server.set("/slow.xml", slow);
    server.set("/fast.xml", 500, "down");
    // Without a cache folder no stored copy can hide the failures. Both replies are failures so
    // that each feed leaves an error line to check.
    auto fetched = runTask(NewsService(std::nullopt, &nam)
                               .fetchItems({NewsFeed(QStringLiteral("慢"), server.url("/slow.xml")),
                                            NewsFeed(QStringLiteral("快"), server.url("/fast.xml"))}));
    // The statuses 404 and 500 give the same text, so the two expected lines differ only in the
    // feed name.
    const QString failed = NetworkError::textFor(NetworkError::Kind::badServerResponse);
    // Error lines come in the order of finishing, which is not the point here, so both sides are
    // sorted before they are compared.
    fetched.errors.sort();
    QStringList expected{line(QStringLiteral("快"), failed), line(QStringLiteral("慢"), failed)};
    expected.sort();
    EXPECT_EQ(fetched.errors, expected);
}

TEST_F(NewsServiceTest, ErrorLinesComeInTheOrderTheFeedsFinish)
{
    // A bad address fails before any request is sent, so it finishes first
    // although it is listed second.
    server.set("/missing.xml", 404, "gone");
    const auto fetched = runTask(NewsService(std::nullopt, &nam)
                                     .fetchItems({NewsFeed(QStringLiteral("远"), server.url("/missing.xml")),
                                                  NewsFeed(QStringLiteral("坏"), QStringLiteral("::"))}));
    // Compared unsorted, because the order itself is under test: the second feed's line comes
    // first.
    EXPECT_EQ(fetched.errors,
              (QStringList{line(QStringLiteral("坏"), NetworkError::textFor(NetworkError::Kind::invalidURL)),
                           line(QStringLiteral("远"), NetworkError::textFor(NetworkError::Kind::badServerResponse))}));
}

TEST_F(NewsServiceTest, CachedCopyStandsInForEveryFailure)
{
    const QByteArray good = rssFeed({{"新闻", "https://a/1", day(1), "正文"}});
    server.set("/f.xml", 200, good);
    const NewsFeed feed(QStringLiteral("订阅"), server.url("/f.xml"));
    // Fills the cache that the rest of the test depends on, hence an assertion and not an
    // expectation.
    ASSERT_EQ(titles(runTask(service().fetchItems({feed})).items), QStringList{"新闻"});

    QFile stored(cachePath(feed.url));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The stored copy is the body byte for byte, not a feed written anew from the parsed items.
    EXPECT_EQ(stored.readAll(), good);
    stored.close();

    struct Failure {
        const char *name;
        NewsTestServer::Reply reply;
    };
    // Status 200 alone does not make a download good: a well-formed feed whose only entry has no
    // link counts as a failure, and so does a body that never ends.
    const Failure failures[] = {
        {"server error", {500, "oops"}},
        {"no entries", {200, rssFeed({{"no link", "", day(2), "x"}})}},
        {"endless body", {200, {}, {}, true, false}},
        {"endless compressed body", {200, {}, {}, true, true}},
    };
    // The passes share one cache file. Each therefore also shows that the failure before it did
    // not overwrite or remove the good copy; if the feed without links had been stored, the next
    // pass would find no "新闻".
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        server.set("/f.xml", f.reply);
        // A failure covered by the stored copy is silent: the old items come back and no error
        // line is added.
        const auto fetched = runTask(service().fetchItems({feed}));
        EXPECT_EQ(titles(fetched.items), QStringList{"新闻"});
        EXPECT_TRUE(fetched.errors.isEmpty());
    }

    // From here on nothing listens at the address, so the failure is one of connecting and no
    // longer a bad reply.
    server.stop();
    const auto offline = runTask(service().fetchItems({feed}));
    EXPECT_EQ(titles(offline.items), QStringList{"新闻"});
    EXPECT_TRUE(offline.errors.isEmpty());

    // With the copy gone the same failure becomes visible, which shows that the earlier items came
    // from this file.
    ASSERT_TRUE(QFile::remove(cachePath(feed.url)));
    const auto lost = runTask(service().fetchItems({feed}));
    EXPECT_TRUE(lost.items.isEmpty());
    EXPECT_EQ(lost.errors, QStringList{line(QStringLiteral("订阅"),
                                            NetworkError::textFor(NetworkError::Kind::cannotConnectToHost))});
}

TEST_F(NewsServiceTest, LongAddressesStillHaveAnOfflineCopy)
{
    // Far beyond the 255-byte limit of a file name once every character is kept.
    server.set("/feed", 200, rssFeed({{"长地址", "https://a/1", day(1), "x"}}));
    // 300 Chinese characters take 900 bytes in UTF-8. The reply is set for "/feed" alone, so the
    // query does not matter to the server, while it is part of the address that names the cache
    // file.
    const NewsFeed feed(QStringLiteral("源"), server.url("/feed") + QStringLiteral("?q=") + cjk(300));
    ASSERT_EQ(titles(runTask(service().fetchItems({feed})).items), QStringList{"长地址"});
    // The 503 forces the second fetch to find the file again by its shortened name.
    server.set("/feed", 503, "busy");
    const auto fetched = runTask(service().fetchItems({feed}));
    EXPECT_EQ(titles(fetched.items), QStringList{"长地址"});
    EXPECT_TRUE(fetched.errors.isEmpty());
}

TEST_F(NewsServiceTest, EachFailedFeedGivesOneErrorLine)
{
    server.set("/missing.xml", 404, "gone");
    // An empty link and a link of blanks both count as no link, so neither entry is usable and the
    // feed is reported as unparsable.
    server.set("/nolinks.xml", 200, rssFeed({{"a", "", day(1), "x"}, {"b", "  ", day(2), "y"}}));
    server.set("/page.html", 200, "<html><body><p>not a feed</p></body></html>");
    NewsTestServer::Reply endless;
    endless.endless = true;
    server.set("/endless.xml", endless);
    endless.compressible = true;
    server.set("/endless-gzip.xml", endless);

    struct Case {
        const char *name;
        QString url;
        // An empty description marks the one case in which either of two messages is accepted.
        QString description;
    };
    // Failures of address or transfer take their text from NetworkError, failures of the content
    // from NewsError. The last three addresses are blank, lack a scheme or lack a host, and share
    // the invalid-address text.
    const Case cases[] = {
        {"status 404", server.url("/missing.xml"), NetworkError::textFor(NetworkError::Kind::badServerResponse)},
        {"entries without links", server.url("/nolinks.xml"), NewsError::textFor(NewsError::Kind::cannotParseResponse)},
        {"not a feed", server.url("/page.html"), NewsError::textFor(NewsError::Kind::cannotParseResponse)},
        {"endless body", server.url("/endless.xml"), NewsError::textFor(NewsError::Kind::tooLarge)},
        // Qt's own guard against decompression bombs may stop this one first.
        {"endless compressed body", server.url("/endless-gzip.xml"), QString()},
        {"empty address", QStringLiteral(" \t"), NetworkError::textFor(NetworkError::Kind::invalidURL)},
        {"no address at all", QStringLiteral("not an address"), NetworkError::textFor(NetworkError::Kind::invalidURL)},
        {"web address without host", QStringLiteral("http://"), NetworkError::textFor(NetworkError::Kind::invalidURL)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto fetched =
            runTask(NewsService(std::nullopt, &nam).fetchItems({NewsFeed(QStringLiteral("源"), c.url)}));
        EXPECT_TRUE(fetched.items.isEmpty());
        if (c.description.isEmpty()) {
            // Asserted before the element is read: an empty list would make the access below
            // invalid.
            ASSERT_EQ(fetched.errors.size(), 1);
            EXPECT_TRUE(
                fetched.errors[0] == line(QStringLiteral("源"), NewsError::textFor(NewsError::Kind::tooLarge))
                || fetched.errors[0]
                       == line(QStringLiteral("源"), NetworkError::textFor(NetworkError::Kind::badServerResponse)))
                << fetched.errors[0].toStdString();
        } else {
            EXPECT_EQ(fetched.errors, QStringList{line(QStringLiteral("源"), c.description)});
        }
    }

    // A feed that fails stops no other feed.
    server.set("/ok.xml", 200, rssFeed({{"好", "https://a/1", day(1), "x"}}));
    // The failing feed is listed first, so giving up at the first error would lose the good one.
    const auto mixed = runTask(NewsService(std::nullopt, &nam)
                                   .fetchItems({NewsFeed(QStringLiteral("坏"), server.url("/missing.xml")),
                                                NewsFeed(QStringLiteral("好"), server.url("/ok.xml"))}));
    EXPECT_EQ(titles(mixed.items), QStringList{"好"});
    EXPECT_EQ(mixed.errors.size(), 1);
}

TEST_F(NewsServiceTest, InvalidAddressNeverFallsBackToTheCache)
{
    const QString bad = QStringLiteral("not an address");
    QDir().mkpath(cache.path());
    // Plants a readable feed under the very name the service would compute for this address. An
    // empty result can then only mean that the copy was passed over.
    QFile planted(cachePath(bad));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(rssFeed({{"旧", "https://a/1", day(1), "x"}}));
    planted.close();

    const auto fetched = runTask(service().fetchItems({NewsFeed(QStringLiteral("源"), bad)}));
    EXPECT_TRUE(fetched.items.isEmpty());
    // Unlike a failed download, an address that cannot be requested is reported even though a copy
    // exists, so a typing mistake in the feed list stays visible.
    EXPECT_EQ(fetched.errors,
              QStringList{line(QStringLiteral("源"), NetworkError::textFor(NetworkError::Kind::invalidURL))});
}

TEST_F(NewsServiceTest, CreatesTheSessionCacheFolderOnFirstGoodDownload)
{
    server.set("/f.xml", 200, rssFeed({{"新闻", "https://a/1", day(1), "x"}}));
    // Neither "Voxlark" nor "news-cache" exists yet, so the fetch has to create both levels before
    // it can store the copy.
    const QString folder = NewsService::cacheDirectoryIn(cache.filePath(QStringLiteral("Voxlark")));
    EXPECT_EQ(folder, cache.filePath(QStringLiteral("Voxlark/news-cache")));
    const NewsFeed feed(QStringLiteral("源"), server.url("/f.xml"));
    ASSERT_EQ(runTask(NewsService(folder, &nam).fetchItems({feed})).items.size(), 1);
    // The items alone would not reveal a failed write, so the file is looked up in the new folder.
    EXPECT_TRUE(QFile::exists(
        QDir(folder).filePath(QStringLiteral("feed-") + NewsService::cacheName(feed.url) + QStringLiteral(".xml"))));
}

TEST_F(NewsServiceTest, FetchesTheTrimmedAddressButNamesTheCacheAfterTheTypedOne)
{
    server.set("/f.xml", 200, rssFeed({{"新闻", "https://a/1", day(1), "x"}}));
    // Two leading spaces and a trailing tab. The single hit below shows that they are gone from
    // the request.
    const QString typed = QStringLiteral("  ") + server.url("/f.xml") + QStringLiteral("\t");
    const auto fetched = runTask(service().fetchItems({NewsFeed(QStringLiteral("源"), typed)}));
    EXPECT_EQ(titles(fetched.items), QStringList{"新闻"});
    EXPECT_EQ(server.hits("/f.xml"), 1);
    // Each character that is not a letter or number becomes one underscore: the two spaces give
    // "__", "://" gives "___", and the dots and the colon before the port give "_" each.
    EXPECT_TRUE(NewsService::cacheName(typed).startsWith(QStringLiteral("__http___127_0_0_1_")));
    EXPECT_TRUE(QFile::exists(cachePath(typed)));
    // The trimmed address names a different file, which is not written. Trimming before naming
    // would orphan copies stored under the typed form.
    EXPECT_FALSE(QFile::exists(cachePath(server.url("/f.xml"))));
}

TEST(NewsServiceCacheName, KeepsLettersAndNumbersAndStaysShortAndDistinct)
{
    // A cache name is a readable prefix, a hyphen and 16 lower-case hex digits. The first group is
    // greedy and the pattern is anchored at the end, so the split falls at the last hyphen that
    // fits.
    const QRegularExpression form(QStringLiteral("^(.*)-([0-9a-f]{16})$"));
    const auto prefixOf = [&](const QString &url) {
        const auto m = form.match(NewsService::cacheName(url));
        // A name of the wrong form is reported here with its address; the captured text is then
        // empty and the caller's comparison fails too.
        EXPECT_TRUE(m.hasMatch()) << url.toStdString();
        return m.captured(1);
    };

    // Letters and numbers of other scripts are kept, among them Arabic-Indic digits, the Roman
    // numeral Ⅻ and the fraction ½. Only the punctuation is replaced, one underscore for each
    // character.
    EXPECT_EQ(prefixOf(QStringLiteral("https://例子.中国/Новости?id=١٢&n=Ⅻ½")),
              QStringLiteral("https___例子_中国_Новости_id_١٢_n_Ⅻ½"));
    // Case is kept, in the scheme and the host as well.
    EXPECT_EQ(prefixOf(QStringLiteral("HTTP://A.b/")), QStringLiteral("HTTP___A_b_"));

    // Long addresses, in ASCII and in three-byte characters: at most 100
    // bytes of whole characters before the hash.
    const QString longAscii = QStringLiteral("https://example.com/") + QString(400, u'a');
    const QString longCjk = QStringLiteral("https://example.com/") + cjk(200);
    // The address has 420 ASCII characters, and the prefix stops at exactly 100 bytes.
    EXPECT_EQ(prefixOf(longAscii).toUtf8().size(), 100);
    EXPECT_EQ(prefixOf(longCjk), QStringLiteral("https___example_com_") + cjk(26));

    // Addresses that differ only in punctuation, or only after the first
    // 100 bytes, get different files; the same address always the same one.
    EXPECT_NE(NewsService::cacheName(QStringLiteral("https://x/a-b")),
              NewsService::cacheName(QStringLiteral("https://x/a.b")));
    // Both addresses have the same 100-byte prefix, so the difference has to come from the hash,
    // which must cover the part that was cut off.
    EXPECT_NE(NewsService::cacheName(longAscii), NewsService::cacheName(longAscii + QStringLiteral("b")));
    EXPECT_EQ(NewsService::cacheName(longCjk), NewsService::cacheName(longCjk));
}

TEST_F(NewsServiceTest, FullTextFetchesOnlyShortItemsFromWebPages)
{
    const QString paragraph = cjk(20);
    // Paragraphs of 20 and 21 Chinese characters surround one of a single character, and a menu
    // stands outside the article.
    const QByteArray page =
        QStringLiteral("<html><nav>菜单</nav><article><p>%1</p><p>短</p><p>%1二</p></article></html>")
            .arg(paragraph)
            .toUtf8();
    // The extracted text is the two long paragraphs joined by a newline; the menu entry and the
    // one-character paragraph are left out.
    const QString fromPage = paragraph + QStringLiteral("\n") + paragraph + QStringLiteral("二");
    server.set("/page", 200, page);
    server.set("/missing", 404, page);
    // A run of 0xE9 bytes is valid Latin-1 but not valid UTF-8. The page is given up and not
    // decoded in another way.
    server.set("/latin1", 200, QByteArray("<p>") + QByteArray(30, '\xE9') + "</p>");
    server.set("/bare", 200, "<html><p>no Chinese here</p></html>");
    NewsTestServer::Reply endless;
    endless.endless = true;
    server.set("/endless", endless);
    NewsTestServer::Reply toPage;
    toPage.status = 302;
    toPage.location = server.url("/page").toStdString();
    server.set("/moved", toPage);

    QTemporaryDir local;
    // The local file holds the same page as the server. If a file link were followed, the result
    // would be the page's text and not the item's own, so the two file cases below would fail.
    const QString localPage = local.filePath(QStringLiteral("page.html"));
    QFile file(localPage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page);
    file.close();
    NewsTestServer::Reply toFile;
    toFile.status = 302;
    // A web address that redirects to a file: address. It checks the target of a redirect, which
    // the test of the item's own link cannot cover.
    toFile.location = QUrl::fromLocalFile(localPage).toString().toStdString();
    server.set("/to-file", toFile);

    struct Case {
        const char *name;
        QString link;
        QString text;
        QString expected;
    };
    // The two sides of the limit: an item with 149 Chinese characters is short enough to fetch its
    // page, one with 150 is used as it stands.
    const QString shortText = cjk(149);
    const QString longText = cjk(150);
    const Case cases[] = {
        {"149 CJK characters: the page", server.url("/page"), shortText, fromPage},
        {"status plays no part", server.url("/missing"), shortText, fromPage},
        {"redirect between web pages", server.url("/moved"), shortText, fromPage},
        {"150 CJK characters: no download", server.url("/page"), longText, longText},
        {"not UTF-8", server.url("/latin1"), shortText, shortText},
        {"no Chinese paragraph", server.url("/bare"), shortText, shortText},
        {"page too large", server.url("/endless"), shortText, shortText},
        {"local file link", QUrl::fromLocalFile(localPage).toString(), shortText, shortText},
        {"redirect to a local file", server.url("/to-file"), shortText, shortText},
        {"not an address", QStringLiteral("::"), shortText, shortText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The publication date is left out, and the text alone decides whether the page is
        // fetched.
        const NewsItem item{QStringLiteral("t"), c.link, std::nullopt, c.text, QStringLiteral("f")};
        // Failures do not surface as errors here: whatever goes wrong with the page, the caller
        // gets the item's own text back.
        EXPECT_EQ(runTask(service().fullText(item)), c.expected);
    }
    EXPECT_EQ(server.hits("/page"), 2); // the first case and the redirect; never the 150-character item

    server.stop();
    const NewsItem offline{QStringLiteral("t"), server.url("/page"), std::nullopt, shortText, QStringLiteral("f")};
    EXPECT_EQ(runTask(service().fullText(offline)), shortText);
}

TEST_F(NewsServiceTest, CandidatesTakeFeedsInTurnUpToTheLimit)
{
    // Four sentences of 60 characters: two passages, no page download.
    const auto body = [](int seed) {
        // The text is cut to 59 characters whatever the seed, and the full stop makes 60. Four
        // sentences hold 236 characters besides the stops, well above the 150 from which no page
        // is fetched.
        QString s;
        for (int i = 0; i < 4; ++i)
            s += cjk(59 + seed % 3).left(59) + QStringLiteral("。");
        return s;
    };
    server.set("/a.xml", 200,
               rssFeed({{"A0", "https://a/0", day(10), body(0)},
                        {"A1", "https://a/1", day(8), body(1)},
                        {"A2", "https://a/2", day(6), body(2)}}));
    server.set("/b.xml", 200,
               rssFeed({{"B0", "https://b/0", day(9), body(3)},
                        {"B1", "https://b/1", day(7), body(4)},
                        {"B2", "https://b/2", day(5), body(5)}}));
    const QList<NewsFeed> feeds = {NewsFeed(QStringLiteral("甲"), server.url("/a.xml")),
                                   NewsFeed(QStringLiteral("乙"), server.url("/b.xml"))};

    // Six items are on offer and the limit is five, so B2, the last in turn, drops out.
    const auto offered = runTask(service().candidates(feeds, PassageOptions(), 5));
    EXPECT_TRUE(offered.errors.isEmpty());
    QStringList order;
    for (const PassageCandidate &c : offered.candidates) {
        order.append(c.item.title);
        // Which passage of the item is picked is left open; it only has to be one that the picker
        // itself would cut from the text.
        EXPECT_TRUE(PassagePicker::passages(c.item.text).contains(c.passage));
        // Audio, pinyin and alignment stay unset for candidates that come from news.
        EXPECT_FALSE(c.audioURL || c.pinyin || c.align);
        EXPECT_TRUE(c.id().startsWith(c.item.link + QStringLiteral("#")));
    }
    EXPECT_EQ(order, (QStringList{"A0", "B0", "A1", "B1", "A2"}));
    EXPECT_EQ(server.requests().size(), 2u); // the two feeds, no article page
}

TEST_F(NewsServiceTest, CandidatesVisitAtMostTwentyItemsOfAFeed)
{
    QList<RssItem> entries;
    for (int i = 0; i < 50; ++i)
        entries.append(
            {QStringLiteral("n%1").arg(i), server.url("/article/" + std::to_string(i)),
             QStringLiteral("Mon, 01 Jan 2024 %1:00:00 +0000")
                 .arg(i % 24, 2, 10, QLatin1Char('0'))
                 .replace(QStringLiteral("01 Jan"), QStringLiteral("%1 Jan").arg(1 + i / 24, 2, 10, QLatin1Char('0'))),
             QStringLiteral("短")});
    server.set("/many.xml", 200, rssFeed(entries));
    const NewsFeed feed(QStringLiteral("多"), server.url("/many.xml"));

    // Article pages answer 404 with no paragraph: every visited item yields
    // nothing, so every visit shows up as one page request.
    const auto offered = runTask(service().candidates({feed}, PassageOptions(), 12));
    EXPECT_TRUE(offered.candidates.isEmpty());
    std::vector<std::string> visited;
    // The log also holds the request for the feed itself, which is filtered out here.
    for (const auto &r : server.requests())
        if (r.path.rfind("/article/", 0) == 0)
            visited.push_back(r.path);
    // Asserted because the loop below reads 20 elements by index.
    ASSERT_EQ(visited.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(visited[i], "/article/" + std::to_string(49 - i)); // newest first
}

TEST_F(NewsServiceTest, LimitZeroFetchesNoArticleButReportsErrors)
{
    // The item is short enough to need its page, so the zero hits below come from the limit and
    // not from the text being long enough.
    server.set("/f.xml", 200, rssFeed({{"a", server.url("/article").toStdString().c_str(), day(1), "短"}}));
    const auto offered = runTask(service().candidates(
        {NewsFeed(QStringLiteral("好"), server.url("/f.xml")), NewsFeed(QStringLiteral("坏"), server.url("/none.xml"))},
        PassageOptions(), 0));
    EXPECT_TRUE(offered.candidates.isEmpty());
    // A limit of zero does not skip the feeds: they are still downloaded, and a path with no reply
    // set is reported as a bad server response.
    EXPECT_EQ(offered.errors,
              QStringList{line(QStringLiteral("坏"), NetworkError::textFor(NetworkError::Kind::badServerResponse))});
    EXPECT_EQ(server.hits("/article"), 0);
}

TEST(PassageCandidate, IdentityWithinOneRun)
{
    const NewsItem item{QStringLiteral("t"), QStringLiteral("https://a/1"), std::nullopt, QStringLiteral("x"),
                        QStringLiteral("f")};
    const PassageCandidate a(item, QStringLiteral("一段文字"));
    const PassageCandidate same(item, QStringLiteral("一段文字"));
    const PassageCandidate other(item, QStringLiteral("另一段"));
    // Differs from the first candidate only in the alignment.
    const PassageCandidate aligned(item, QStringLiteral("一段文字"), std::nullopt, std::nullopt, TextAlign::center);

    EXPECT_EQ(a.id(), same.id());
    EXPECT_NE(a.id(), other.id());
    EXPECT_TRUE(a.id().startsWith(QStringLiteral("https://a/1#")));
    EXPECT_EQ(a, same);
    // Equal candidates must have equal hashes, or a QSet or QHash would keep both.
    EXPECT_EQ(qHash(a), qHash(same));
    // Equality is stricter than the id: the alignment counts here, so two unequal candidates can
    // share an id.
    EXPECT_FALSE(a == aligned);
    EXPECT_EQ(a.id(), aligned.id()); // the id names link and passage only
}

TEST(PassageCandidate, FromABankItemCarriesItsOwnTextAudioPinyinAndAlignment)
{
    BankCollection bank;
    bank.id = QStringLiteral("hsk1");
    bank.name = QStringLiteral("HSK 一级");
    bank.importedAt = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    const BankItem full(QStringLiteral("a"), QStringLiteral("问候"), QStringLiteral("你好"), std::nullopt,
                        QStringLiteral("https://cdn.example/a.mp3"), QStringLiteral("nǐ hǎo"), TextAlign::center);
    const BankItem plain(QStringLiteral("b"), QStringLiteral("谢谢"), QStringLiteral("谢谢你"));

    // Only the link depends on hasFixedID; passage, audio, pinyin and alignment must be the same
    // both ways.
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        bank.hasFixedID = fixed;
        const PassageCandidate c = PassageCandidate::fromBank(bank, full);
        // The passage is the item's whole text, and the same text is expected in the candidate's
        // item below.
        EXPECT_EQ(c.passage, QStringLiteral("你好"));
        EXPECT_EQ(c.audioURL, QStringLiteral("https://cdn.example/a.mp3"));
        EXPECT_EQ(c.pinyin, QStringLiteral("nǐ hǎo"));
        EXPECT_EQ(c.align, TextAlign::center);
        const NewsItem expected{QStringLiteral("问候"), bank.articleLink(full), std::nullopt, QStringLiteral("你好"),
                                QStringLiteral("HSK 一级")};
        EXPECT_EQ(c.item, expected);
        // With a fixed id the link is made of bank id and item id, "bank:hsk1/a". Otherwise it is
        // derived from the item's hash and does not mention the bank's id.
        EXPECT_EQ(c.item.link, fixed ? QStringLiteral("bank:hsk1/a") : BankItem::hashLink(full.hash));
        EXPECT_TRUE(c.id().startsWith(c.item.link + u'#'));
    }

    // An item without the optional parts leaves them unset. Its title 谢谢 differs from its text
    // 谢谢你, so a mix-up of the two would show.
    const PassageCandidate bare = PassageCandidate::fromBank(bank, plain);
    EXPECT_FALSE(bare.audioURL || bare.pinyin || bare.align);
    EXPECT_EQ(bare.item.title, QStringLiteral("谢谢"));
}
