/*
 * Runs small inline documents in the RSS 2, RSS 1, Atom and JSON forms through FeedParser::parse
 * and checks the items that come out, then checks FeedDates::parseAny on single date strings.
 * Well-formed samples pack several entries into one document and mix good ones with ones that must
 * be dropped, so the size check comes first and later indexes count surviving items, not entries
 * in the source. The remaining parser tests cover damaged input, a declared legacy encoding and
 * XML entities. Tests share only the two helpers below and no state, so they can run in any order.
 */
#include "content/FeedParser.h"
#include "content/FeedDates.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Expected times are written in UTC, and QDateTime compares instants, so a sample with an offset
// also checks that the offset was applied.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The feed name passed here is what the test of NewsItem::feed expects back. The text ends at its
// first NUL; tests that build their bytes at run time call FeedParser::parse directly.
QList<NewsItem> parseFeed(const char *doc)
{
    return FeedParser::parse(QByteArray(doc), QStringLiteral("源"));
}

} // namespace

TEST(FeedParserRss, ReadsRss2ItemsWithTheirSources)
{
    const auto items = parseFeed(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"
     xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:media="http://search.yahoo.com/mrss/">
<channel><title>频道</title><link>https://example.com/</link>
  <item>
    <title><![CDATA[<b>头条</b> &amp; 新闻]]></title>
    <link>
      https://example.com/a
    </link>
    <media:title>not the title</media:title>
    <pubDate>Mon, 01 Jan 2024 08:00:00 +0800</pubDate>
    <dc:date>2020-01-01T00:00:00Z</dc:date>
    <description>&lt;p&gt;短&lt;/p&gt;</description>
    <content:encoded><![CDATA[<p>第一段</p><p>第二段内容</p>]]></content:encoded>
  </item>
  <item><title>等长</title><link>https://example.com/b</link>
    <dc:date>2024-02-03T04:05:06+08:00</dc:date>
    <description>描述文本</description><content:encoded>正文文本</content:encoded></item>
  <item><title>没有链接</title><description>丢弃</description></item>
  <item><title>空链接</title><link>  </link></item>
  <item><link>https://example.com/c</link><description>只有描述&nbsp;文本</description></item>
</channel></rss>)");
    // Five items go in. The one without a link and the one whose link is only spaces are dropped,
    // so items[2] is the fifth.
    ASSERT_EQ(items.size(), 3);

    // CDATA hands over the tags and "&amp;" literally, so the title has to be read as HTML after
    // the XML is read. The later media:title must not replace it.
    EXPECT_EQ(items[0].title, QStringLiteral("头条 & 新闻"));
    EXPECT_EQ(items[0].link, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(items[0].date, utc(2024, 1, 1, 0, 0)); // pubDate wins over dc:date
    // Both bodies are reduced to plain text before they are compared: 1 character from description
    // against 9 from content:encoded, counting the line break between the paragraphs. The longer
    // one is kept.
    EXPECT_EQ(items[0].text, QStringLiteral("第一段\n第二段内容"));
    EXPECT_EQ(items[0].feed, QStringLiteral("源"));
    EXPECT_EQ(items[0].id(), items[0].link);

    // Equal plain lengths: content:encoded wins.
    EXPECT_EQ(items[1].text, QStringLiteral("正文文本"));
    // With no pubDate, dc:date is used: 04:05:06 at +08:00 is 20:05:06 on the day before.
    EXPECT_EQ(items[1].date, utc(2024, 2, 2, 20, 5, 6));

    // No title, no date; an undeclared HTML entity still reads.
    EXPECT_EQ(items[2].title, QString());
    EXPECT_FALSE(items[2].date.has_value());
    EXPECT_EQ(items[2].text, QStringLiteral("只有描述 文本"));
}

TEST(FeedParserRss, ReadsRss1AndUndeclaredPrefixes)
{
    // Items here are siblings of channel, not children of it. The second item also uses the
    // content: prefix without declaring it, which a namespace-aware XML reader would normally
    // report as an error.
    const auto items = parseFeed(R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel rdf:about="https://example.com/"><title>频道</title></channel>
  <item rdf:about="https://example.com/1"><title>一</title><link>https://example.com/1</link>
    <dc:date>2024-03-01T10:00:00Z</dc:date><description>描述一</description></item>
  <item rdf:about="https://example.com/2"><title>二</title><link>https://example.com/2</link>
    <content:encoded>&lt;p&gt;未声明前缀的正文&lt;/p&gt;</content:encoded></item>
</rdf:RDF>)");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("一"));
    EXPECT_EQ(items[0].date, utc(2024, 3, 1, 10, 0));
    EXPECT_EQ(items[0].text, QStringLiteral("描述一"));
    EXPECT_EQ(items[1].text, QStringLiteral("未声明前缀的正文"));

    // This document has another default namespace and no XML declaration, so recognising items
    // must not depend on the RSS 1.0 namespace.
    const auto old = parseFeed(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
        xmlns="http://my.netscape.com/rdf/simple/0.9/"><channel><title>c</title></channel>
        <item><title>旧格式</title><link>https://example.com/old</link></item></rdf:RDF>)");
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old[0].title, QStringLiteral("旧格式"));
}

TEST(FeedParserAtom, TakesTheFirstAlternateLinkAndTheRightDates)
{
    const auto items = parseFeed(R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title>Atom</title>
  <entry>
    <title type="html">&lt;i&gt;甲&lt;/i&gt;</title>
    <link rel="enclosure" href="https://example.com/a.mp3"/>
    <link href="https://example.com/a"/>
    <link rel="alternate" href="https://example.com/other"/>
    <published>2024-01-02T03:04:05.250+08:00</published>
    <updated>2024-06-01T00:00:00Z</updated>
    <summary>摘要比较长的一段文字</summary>
    <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>段一</p><p>1 &lt; 2</p></div></content>
    <source><title>别的标题</title><link href="https://elsewhere.example/"/></source>
  </entry>
  <entry><title>乙</title><link rel="alternate" href=" https://example.com/b "/>
    <updated>2024-05-01T00:00:00Z</updated><content type="html">&lt;p&gt;正文&lt;/p&gt;</content></entry>
  <entry><title>只有附件和相关</title><link rel="enclosure" href="https://example.com/x.mp3"/>
    <link rel="related" href="https://example.com/r"/></entry>
  <entry><title>首个候选链接没有地址</title><link rel="alternate"/><link href="https://example.com/z"/></entry>
</feed>)");
    // The third entry has only enclosure and related links. The fourth is dropped although a
    // usable link follows: its first alternate link has no href, and the search stops there.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("甲"));
    // A link without rel counts as alternate, so it wins by coming before the explicit one. The
    // title and link nested in source must not overwrite the entry's own.
    EXPECT_EQ(items[0].link, QStringLiteral("https://example.com/a"));
    // published is preferred to updated; 03:04:05.250 at +08:00 falls on the previous day in UTC.
    EXPECT_EQ(items[0].date, utc(2024, 1, 1, 19, 4, 5, 250));
    // The summary's plain text is longer than the content's.
    EXPECT_EQ(items[0].text, QStringLiteral("摘要比较长的一段文字"));
    EXPECT_EQ(items[1].link, QStringLiteral("https://example.com/b"));
    EXPECT_EQ(items[1].date, utc(2024, 5, 1, 0, 0));
    EXPECT_EQ(items[1].text, QStringLiteral("正文"));

    // XHTML content keeps its paragraph breaks and its escaped "<" as text.
    const auto xhtml = parseFeed(R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><link href="https://e/x"/>
      <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>段一</p><p>1 &lt; 2 &gt; 0</p></div></content>
      </entry></feed>)");
    ASSERT_EQ(xhtml.size(), 1);
    // The XML reader has already decoded the escapes, so the characters must not be taken for
    // markup again: "< 2 >" could then vanish as a tag.
    EXPECT_EQ(xhtml[0].text, QStringLiteral("段一\n1 < 2 > 0"));
}

TEST(FeedParserJson, ReadsJsonFeedItems)
{
    const auto items = parseFeed(R"({
  "version": "https://jsonfeed.org/version/1.1", "title": "J",
  "items": [
    {"id": "1", "url": "https://example.com/1", "external_url": "https://x/1", "title": "<b>一</b>",
     "date_published": "2024-04-01T12:00:00-04:00",
     "content_html": "<p>短</p>", "content_text": "纯文本更长一些", "summary": "摘要"},
    {"id": "2", "external_url": " https://example.com/2\n", "content_html": "<p>相同</p>", "summary": "等长"},
    {"id": "3", "title": "no link"},
    {"id": "4", "url": 5, "title": "link of the wrong type"},
    "not an object"
  ]})");
    // Dropped are the object without a link, the one whose url is a number, and the array element
    // that is a plain string.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].link, QStringLiteral("https://example.com/1"));
    EXPECT_EQ(items[0].title, QStringLiteral("一"));
    EXPECT_EQ(items[0].date, utc(2024, 4, 1, 16, 0));
    // The longest plain text wins: 7 characters in content_text against 1 in content_html and 2 in
    // summary.
    EXPECT_EQ(items[0].text, QStringLiteral("纯文本更长一些"));
    // external_url stands in when url is absent. In the raw string, \n is a JSON escape, so the
    // decoded link ends in a real line break that must be trimmed.
    EXPECT_EQ(items[1].link, QStringLiteral("https://example.com/2"));
    // Both texts have 2 characters, and the tie goes to the content over the summary.
    EXPECT_EQ(items[1].text, QStringLiteral("相同"));
    EXPECT_FALSE(items[1].date.has_value());
}

TEST(FeedParser, UnreadableDocumentsGiveWhatTheyCan)
{
    struct Case {
        const char *name;
        QByteArray doc;
        // Expected number of items. In the last two cases it is 1: the item closed before the
        // error is kept, and the one still open is lost even where its link was already complete.
        int items;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"not a feed", "<html><body><p>hi</p></body></html>", 0},
        {"broken JSON", "{\"items\": [", 0},
        {"JSON without items", "{\"title\": \"x\"}", 0},
        {"plain text", "just words", 0},
        {"all entries lack links", "<rss><channel><item><title>a</title></item><item/></channel></rss>", 0},
        {"breaks off in the second item",
         "<rss><channel><item><link>https://e/1</link></item><item><link>https://e/2</li", 1},
        {"mismatched tag inside an item",
         "<rss><channel><item><link>https://e/1</link></item><item><link>https://e/2</link><b></item></channel>", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedParser::parse(c.doc, QStringLiteral("f")).size(), c.items);
    }
}

TEST(FeedParser, ReadsDeclaredLegacyEncodings)
{
    // "中文" in GBK.
    const QByteArray gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><rss><channel><item>"
                           "<title>\xD6\xD0\xCE\xC4</title><link>https://e/1</link></item></channel></rss>";
    // The title is raw GBK bytes, which are not valid UTF-8, so it comes out right only if the
    // encoding named in the XML declaration is applied.
    const auto items = FeedParser::parse(gbk, QStringLiteral("f"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, QStringLiteral("中文"));
}

TEST(FeedParser, NeverReadsExternalEntitiesOrExpandsWithoutLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOPSECRET");
    // Closing flushes the text to disk; otherwise the entity could point at a file that is still
    // empty and the check would prove nothing.
    secret.close();

    const QByteArray xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file://" + secretPath.toUtf8()
        + "\">]><rss><channel><item><link>https://e/1</link><description>a&x;b</description></item></channel></rss>";
    const auto items = FeedParser::parse(xxe, QStringLiteral("f"));
    // Either outcome passes, no item at all or an item without the file's text, because only the
    // leak matters here.
    for (const NewsItem &item : items)
        EXPECT_FALSE(item.text.contains(QStringLiteral("TOPSECRET")));

    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"lollollollollollollollol\">";
    // Each entity refers ten times to the one before it, so l9 would expand to 10^9 copies of l0.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \""
                + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><rss><channel><item><link>https://e/1</link><description>&l9;</description></item></channel></rss>";
    // The link precedes the description, yet no item is expected: the expansion stops the parse
    // before the item closes.
    EXPECT_TRUE(FeedParser::parse(laughs, QStringLiteral("f")).isEmpty());
}

TEST(FeedDates, ReadsFeedDateForms)
{
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    // Missing seconds count as zero and a missing zone as UTC. EST is five hours behind, so 08:00
    // gives 13:00, and -0130 gives 09:30. Two-digit years go both ways: 24 is 2024, 99 is 1999.
    // The weekday is not checked, since 1 January 1999 was a Friday. Impossible days or months
    // give nullopt and do not roll over.
    const Case cases[] = {
        {"Mon, 01 Jan 2024 08:00:00 +0800", utc(2024, 1, 1, 0, 0)},
        {"Mon, 01 Jan 2024 08:00:00 GMT", utc(2024, 1, 1, 8, 0)},
        {"1 Jan 2024 08:00 EST", utc(2024, 1, 1, 13, 0)},
        {"Tue, 02 Jan 24 08:00:00 -0130", utc(2024, 1, 2, 9, 30)},
        {"Sat, 01 Jan 99 00:00:00 Z", utc(1999, 1, 1, 0, 0)},
        {"Mon, 01 Jan 2024 08:00:00 +08:00", utc(2024, 1, 1, 0, 0)},
        {"Mon, 01 Jan 2024 08:00:00", utc(2024, 1, 1, 8, 0)},
        {"Mon, 31 Feb 2024 08:00:00 GMT", std::nullopt},
        {"Mon, 01 Foo 2024 08:00:00 GMT", std::nullopt},
        {"2024-01-02T03:04:05Z", utc(2024, 1, 2, 3, 4, 5)},
        {"2024-01-02T03:04:05.123456-02:00", utc(2024, 1, 2, 5, 4, 5, 123)},
        {"2024-01-02 03:04", utc(2024, 1, 2, 3, 4)},
        {"2024-01-02", utc(2024, 1, 2, 0, 0)},
        {"2024-13-02T00:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FeedDates::parseAny(QString::fromUtf8(c.text)), c.expected);
    }
}
