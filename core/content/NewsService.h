#pragma once
// Turns news feeds into practice passages: downloads every feed at once, keeps
// the raw body of each feed's last good download as an offline fallback,
// fetches the article pages of short items one at a time, and cuts one
// passage out of each item's text.
//
// A NewsService is a value made per operation; it holds no state of its own.
// The network access manager must live on the calling thread and outlive
// every operation started on it.
#include "config/NewsFeed.h"
#include "content/NewsItem.h"
#include "content/PassageCandidate.h"
#include "content/PassageOptions.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QNetworkAccessManager;

namespace lark {

struct NewsFetchResult {
    QList<NewsItem> items; // every feed merged, newest first, undated last
    QStringList errors;    // one line per failed feed: display name, "：", the failure
};

struct NewsCandidatesResult {
    QList<PassageCandidate> candidates;
    QStringList errors;
};

class NewsService {
public:
    // Without a cache folder nothing is cached and there is no offline fallback.
    NewsService(std::optional<QString> cacheDirectory, QNetworkAccessManager *session);

    std::optional<QString> cacheDirectory;
    QNetworkAccessManager *session;

    static constexpr int requestTimeoutMs = 15000;
    static constexpr qint64 maxFeedBytes = 16 * 1024 * 1024;
    static constexpr qint64 maxPageBytes = 8 * 1024 * 1024;
    static constexpr int maxItemsConsidered = 40;
    static constexpr int maxPasses = 20;
    // Items whose own text has this many CJK characters need no article page.
    static constexpr int fullTextCJK = 150;
    static const QByteArray userAgent;

    // The cache folder of the practice sessions: "news-cache" inside the
    // folder that holds the configuration file.
    static QString cacheDirectoryIn(const QString &configDirectory);

    // Fetches all feeds concurrently. Never fails as a whole: a failed feed
    // adds an error line, unless its cached copy supplies items.
    QCoro::Task<NewsFetchResult> fetchItems(QList<NewsFeed> feeds) const;

    // The name of a feed's cache file (between "feed-" and ".xml"): the
    // address with every character other than a letter or a number replaced
    // by "_", cut to at most 100 bytes, then "-" and 16 hex digits of the
    // address's SHA-256, so that long addresses still make a valid file name
    // and two addresses never share a file.
    static QString cacheName(const QString &url);

    // The best article text for an item: its own text when that has enough
    // CJK characters, otherwise the Chinese paragraphs of its http(s) article
    // page when there are any. Never fails.
    QCoro::Task<QString> fullText(NewsItem item) const;

    // At most `limit` passages, one per item, taking the feeds in turn.
    // Never fails as a whole.
    QCoro::Task<NewsCandidatesResult> candidates(QList<NewsFeed> feeds, PassageOptions options, int limit) const;

private:
    QCoro::Task<QList<NewsItem>> fetchOne(NewsFeed feed) const;
    // Coroutines take the service by value, so a caller's temporary service
    // may end before the operation does.
    static QCoro::Task<NewsFetchResult> fetchItemsIn(NewsService self, QList<NewsFeed> feeds);
    static QCoro::Task<QList<NewsItem>> fetchOneIn(NewsService self, NewsFeed feed);
    static QCoro::Task<QString> fullTextIn(NewsService self, NewsItem item);
    static QCoro::Task<NewsCandidatesResult> candidatesIn(NewsService self, QList<NewsFeed> feeds,
                                                          PassageOptions options, int limit);
};

} // namespace lark
