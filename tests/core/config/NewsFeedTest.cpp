/*
 * Checks how news feeds get their names, how they are read from a configuration list and how they
 * are identified. A name is guessed from the address at decoding when it is missing, and again for
 * display when only blanks remain. Ids are made in memory and never stored, so two decodes of the
 * same entry are different values.
 */
#include "config/NewsFeed.h"
#include "util/Ids.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(NewsFeed, GuessNameFromAddresses)
{
    struct Case {
        const char *url;
        const char *name;
    };
    const Case cases[] = {
        {"https://www.example.com/rss/feed.xml", "example.com"},
        {"https://news.example.org", "news.example.org"},
        {"www.example.com/feed", "example.com/feed"}, // no scheme: no host, whole text
        {"example.com/feed", "example.com/feed"},
        {"https://sspai.com/feed", "少数派"},
        {"http://www.ithome.com/rss/", "IT之家"},
        {"ithome.com/rss", "IT之家"},
        {"", ""},
        {"not a url", "not a url"},
        {" www.example.com", " www.example.com"}, // never trimmed here
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewsFeed::guessName(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
}

TEST(NewsFeed, DisplayNameTrimsSpacesButNotLineBreaks)
{
    struct Case {
        const char *name;
        const char *url;
        const char *shown;
    };
    // Blanks here include the ideographic, no-break and em space. A line break is not among them,
    // so a name of just "\n" counts as a name and is shown. In the first row the blanks around the
    // address do not keep its host from being found.
    const Case cases[] = {
        {"  ", " https://www.example.com/feed\t", "example.com"},
        {"\u3000 科技 新闻\t", "https://x.org", "科技 新闻"},
        {"", "https://sspai.com/feed", "少数派"},
        {"\n", "https://x.org", "\n"},
        {"\u00a0\u2003", "https://x.org/a", "x.org"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewsFeed(QString::fromUtf8(c.name), QString::fromUtf8(c.url)).displayName(),
                  QString::fromUtf8(c.shown))
            << c.name;
}

TEST(NewsFeed, DecodesStringsAndObjects)
{
    // An entry may be a bare address or an object. A missing, null or empty name is guessed at
    // once, but "  " is kept as stored, since blanks are dealt with only at display time.
    const QList<NewsFeed> feeds = NewsFeed::listFromJson(json::parseArray(R"([
        "https://www.example.com/rss",
        {"url": "https://a.org/feed"},
        {"url": "https://a.org/feed", "name": null},
        {"url": "https://a.org/feed", "name": ""},
        {"url": "https://a.org/feed", "name": "  "},
        {"url": "https://a.org/feed", "name": "甲", "id": "ignored"}
    ])"),
                                                         u"newsFeeds");
    // The assertion stops the test on a wrong size, because the loop below indexes all six
    // entries.
    ASSERT_EQ(feeds.size(), 6);
    const char *names[] = {"example.com", "a.org", "a.org", "a.org", "  ", "甲"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(feeds[i].name, QString::fromUtf8(names[i])) << i;
        EXPECT_TRUE(ids::isUUID(feeds[i].id));
        EXPECT_NE(feeds[i].id, QStringLiteral("ignored"));
    }
    EXPECT_EQ(feeds[0].url, QStringLiteral("https://www.example.com/rss"));
    // The guessed name is written out like a given one, while the id is left out.
    EXPECT_EQ(feeds[0].toJson(), (QJsonObject{{"name", "example.com"}, {"url", "https://www.example.com/rss"}}));
}

TEST(NewsFeed, RejectsMalformedEntries)
{
    // One bad entry fails the whole list instead of being skipped. The address is mandatory, and a
    // name must be a string or null when present.
    for (const char *text :
         {R"([3])", R"([{"name": "x"}])", R"([{"url": 5}])", R"([{"url": "u", "name": 1}])", R"([null])", R"([["u"]])"})
        EXPECT_THROW(NewsFeed::listFromJson(json::parseArray(text), u"newsFeeds"), DecodeError) << text;
    EXPECT_THROW(NewsFeed::listFromJson(QJsonValue(QStringLiteral("u")), u"newsFeeds"), DecodeError);
}

TEST(NewsFeed, EveryValueHasItsOwnId)
{
    // Decoding the same value twice gives unequal feeds because the id takes part in comparison. A
    // copy keeps the id and stays equal until another field changes.
    const QJsonValue v(QJsonObject{{"name", "n"}, {"url", "u"}});
    const NewsFeed a = NewsFeed::fromJson(v);
    const NewsFeed b = NewsFeed::fromJson(v);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    NewsFeed c = a;
    EXPECT_EQ(c, a);
    c.name = QStringLiteral("m");
    EXPECT_NE(c, a);
}
