/*
 * Builds RSS documents by joining strings, with article texts that are the same on each run for
 * the same seed.
 */
#include "support/NewsFixtures.h"

#include "support/TextFixtures.h"

namespace lark::test {

QByteArray rssFeed(const QList<RssItem> &items)
{
    QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>t</title>");
    for (const RssItem &item : items) {
        // Title, link and date go in unescaped, so they must already be valid XML text; the
        // description may hold markup, but not the "]]>" that ends its CDATA.
        doc += QStringLiteral("<item><title>%1</title>").arg(item.title);
        if (!item.link.isEmpty())
            doc += QStringLiteral("<link>%1</link>").arg(item.link);
        if (!item.date.isEmpty())
            doc += QStringLiteral("<pubDate>%1</pubDate>").arg(item.date);
        doc += QStringLiteral("<description><![CDATA[%1]]></description></item>").arg(item.text);
    }
    doc += QStringLiteral("</channel></rss>");
    return doc.toUtf8();
}

QString newsArticle(int seed, int sentences, int length)
{
    QString body;
    for (int k = 0; k < sentences; ++k)
        body += cjk(length, seed + k) + QStringLiteral("。");
    return body;
}

QByteArray newsFeedXml(int count, bool dated)
{
    QList<RssItem> items;
    // Item i uses seeds i to i + 3, so neighbouring articles share three of their four sentences.
    // With dates, later items are newer.
    for (int i = 0; i < count; ++i)
        items.append({QStringLiteral("新闻%1").arg(i), QStringLiteral("https://news.example/%1").arg(i),
                      dated ? QStringLiteral("Mon, 0%1 Jan 2024 08:00:00 +0000").arg(i + 1) : QString(),
                      newsArticle(i)});
    return rssFeed(items);
}

} // namespace lark::test
