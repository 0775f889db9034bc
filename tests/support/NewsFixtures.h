#pragma once
// RSS feeds for the tests that fetch news (served by NewsTestServer).
#include <QByteArray>
#include <QList>
#include <QString>

namespace lark::test {

// One item of a feed; an empty link or date leaves that element out.
struct RssItem {
    QString title;
    QString link;
    QString date;
    QString text;
};

// An RSS 2.0 document holding the items, each text as the CDATA description.
QByteArray rssFeed(const QList<RssItem> &items);

// An article long enough to become a passage: `sentences` sentences of
// `length` Chinese characters each, the k-th made with seed `seed + k`.
QString newsArticle(int seed, int sentences = 4, int length = 59);

// `count` items titled "新闻<i>" at https://news.example/<i>, with the article
// of seed i; `dated` gives item i the date 2024-01-<i+1> (up to nine items).
QByteArray newsFeedXml(int count, bool dated = false);

} // namespace lark::test
