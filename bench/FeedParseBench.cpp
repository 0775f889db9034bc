// Parsing a 50-item feed in each format, every item with an HTML body of a
// few kilobytes (the size of a typical full-text news feed).
#include "content/FeedParser.h"

#include <benchmark/benchmark.h>

namespace {

// The first arg() fills both places of %1 with the item number, the second fills %2 with the
// paragraph. The quotes and angle brackets of the link are what the Atom and JSON builders have to
// escape.
QString body(int i)
{
    QString s;
    for (int p = 0; p < 12; ++p)
        s += QStringLiteral("<p>第%1条新闻的第%2段：今天，有关部门发布了最新的数据，显示经济运行总体平稳，"
                            "就业形势保持稳定，居民消费价格温和上涨。<a href=\"https://example.com/%1\">链接</a></p>")
                 .arg(i)
                 .arg(p);
    return s;
}

QByteArray rss()
{
    QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
                       "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>t</title>");
    // The item number goes in first; the two-string arg() then fills %2 and %3 in one pass, so a
    // percent sign inside a body would not be taken for a placeholder. CDATA keeps the document
    // well-formed even where left(300) cuts through a tag.
    for (int i = 0; i < 50; ++i)
        doc +=
            QStringLiteral("<item><title>第%1条新闻</title><link>https://example.com/%1</link>"
                           "<pubDate>Mon, 01 Jan 2024 08:00:00 +0800</pubDate><description><![CDATA[%2]]></description>"
                           "<content:encoded><![CDATA[%3]]></content:encoded></item>")
                .arg(i)
                .arg(body(i).left(300), body(i));
    return (doc + QStringLiteral("</channel></rss>")).toUtf8();
}

QByteArray atom()
{
    QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">");
    for (int i = 0; i < 50; ++i) {
        QString escaped = body(i);
        // The ampersand must go first: "<p>" becomes "&lt;p&gt;", while replacing it last would
        // turn that into "&amp;lt;p&amp;gt;".
        escaped.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"));
        doc += QStringLiteral(
                   "<entry><title>第%1条新闻</title><link href=\"https://example.com/%1\"/>"
                   "<published>2024-01-01T08:00:00+08:00</published><content type=\"html\">%2</content></entry>")
                   .arg(i)
                   .arg(escaped);
    }
    return (doc + QStringLiteral("</feed>")).toUtf8();
}

QByteArray jsonFeed()
{
    QString doc = QStringLiteral("{\"version\":\"https://jsonfeed.org/version/1.1\",\"items\":[");
    for (int i = 0; i < 50; ++i) {
        QString html = body(i);
        // Escaping quotes is enough here because body() produces no backslashes or control
        // characters; new text there that has them would need more escaping.
        html.replace(u'"', QStringLiteral("\\\""));
        // The separator comes before an item, so item 0 gets an empty %1 and no comma trails the
        // last one. The HTML is filled in last, leaving its text out of further substitution.
        doc += QStringLiteral("%1{\"id\":\"%2\",\"url\":\"https://example.com/%2\",\"title\":\"第%2条\","
                              "\"date_published\":\"2024-01-01T08:00:00Z\",\"content_html\":\"%3\"}")
                   .arg(i ? QStringLiteral(",") : QString())
                   .arg(i)
                   .arg(html);
    }
    return (doc + QStringLiteral("]}")).toUtf8();
}

void parse(benchmark::State &state, const QByteArray &doc)
{
    for (auto _ : state) {
        auto items = lark::FeedParser::parse(doc, QStringLiteral("feed"));
        // Guards against timing a parse that gave up early or dropped items; the 50 must match the
        // loops of the three builders.
        if (items.size() != 50)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(items);
    }
    // Throughput counts the UTF-8 bytes of the document, in which a Chinese character takes three.
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.size());
}

void BM_Rss50(benchmark::State &state)
{
    // The document is built as an argument, before the timed loop starts, so its cost stays out of
    // the figure.
    parse(state, rss());
}
void BM_Atom50(benchmark::State &state)
{
    parse(state, atom());
}
void BM_JsonFeed50(benchmark::State &state)
{
    parse(state, jsonFeed());
}

} // namespace

BENCHMARK(BM_Rss50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Atom50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonFeed50)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
