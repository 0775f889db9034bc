/*
 * Downloads news feeds, merges their entries newest first and draws random reading passages from
 * the articles behind them. Candidate gathering first awaits the merged fetch, which runs one
 * download per feed at the same time, then fetches article pages one by one until it has enough
 * passages. A failed feed becomes an error line beside the other feeds' items, after its cached
 * copy has been tried. A failed article page falls back to the text the feed carried.
 */
#include "content/NewsService.h"

#include "content/FeedParser.h"
#include "content/HTMLText.h"
#include "content/NewsError.h"
#include "content/NewsHttp.h"
#include "content/PassageChars.h"
#include "content/PassagePicker.h"
#include "util/FileOps.h"
#include "util/Hash.h"
#include "util/NetworkError.h"
#include "util/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <unicode/uchar.h>

namespace lark {

const QByteArray NewsService::userAgent = QByteArrayLiteral("Mozilla/5.0 (Macintosh) Voxlark");

namespace {

// Holds a failure as text instead of an exception, so that awaiting one feed cannot cut short the
// collection of the others.
struct FeedOutcome {
    NewsFeed feed;
    QList<NewsItem> items;
    std::optional<QString> error;
    int finishedAs = 0;
};

std::optional<QString> cacheFileFor(const NewsService &service, const NewsFeed &feed)
{
    if (!service.cacheDirectory)
        return std::nullopt;
    return QDir(*service.cacheDirectory)
        .filePath(QStringLiteral("feed-") + NewsService::cacheName(feed.url) + QStringLiteral(".xml"));
}

void writeCache(const QString &path, const QByteArray &body)
{
    // A cache that cannot be written only costs the offline fallback.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    try {
        files::writeAtomically(path, body);
    } catch (const FileError &) {
    }
}

// A missing file gives no items because opening it fails. The cache holds the raw document, so
// parsing it again stamps the items with the feed's present name, even if the feed was renamed
// since the write.
QList<NewsItem> readCache(const QString &path, const QString &feedName)
{
    QFile file(path);
    if (file.size() > NewsService::maxFeedBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return FeedParser::parse(file.readAll(), feedName);
}

bool isValidFeedAddress(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme != u"http" && scheme != u"https") || !url.host().isEmpty();
}

// Runs one feed and records when it finished relative to the others.
QCoro::Task<FeedOutcome> runFeed(QCoro::Task<QList<NewsItem>> fetch, NewsFeed feed, std::shared_ptr<int> finished)
{
    FeedOutcome outcome{feed, {}, std::nullopt, 0};
    try {
        outcome.items = co_await std::move(fetch);
    } catch (const LarkError &e) {
        outcome.error = e.message();
    }
    // Taken after the await, on success and failure alike, so each feed gets a distinct rank. The
    // counter is a plain int, so the tasks must all resume on one thread.
    outcome.finishedAs = (*finished)++;
    co_return outcome;
}

} // namespace

NewsService::NewsService(std::optional<QString> cacheDirectory, QNetworkAccessManager *session)
    : cacheDirectory(std::move(cacheDirectory)), session(session)
{}

QString NewsService::cacheDirectoryIn(const QString &configDirectory)
{
    return QDir(configDirectory).filePath(QStringLiteral("news-cache"));
}

QString NewsService::cacheName(const QString &url)
{
    constexpr qsizetype maxPrefixBytes = 100;
    QString prefix;
    qsizetype bytes = 0;
    for (const char32_t c : url.toUcs4()) {
        const auto cp = static_cast<UChar32>(c);
        const bool keep =
            u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        const char32_t out = keep ? c : U'_';
        const qsizetype size = out < 0x80 ? 1 : out < 0x800 ? 2 : out < 0x10000 ? 3 : 4;
        if (bytes + size > maxPrefixBytes)
            break;
        bytes += size;
        prefix += QString::fromUcs4(&out, 1);
    }
    return prefix + u'-' + hash::sha256Hex(url.toUtf8()).left(16);
}

// The public methods hand a copy of the service to static coroutines, whose frames keep it. A
// running task therefore survives the destruction of this object, but the session is copied as a
// pointer and must outlive the task.
QCoro::Task<NewsFetchResult> NewsService::fetchItems(QList<NewsFeed> feeds) const
{
    return fetchItemsIn(*this, std::move(feeds));
}

QCoro::Task<QList<NewsItem>> NewsService::fetchOne(NewsFeed feed) const
{
    return fetchOneIn(*this, std::move(feed));
}

QCoro::Task<QString> NewsService::fullText(NewsItem item) const
{
    return fullTextIn(*this, std::move(item));
}

QCoro::Task<NewsCandidatesResult> NewsService::candidates(QList<NewsFeed> feeds, PassageOptions options,
                                                          int limit) const
{
    return candidatesIn(*this, std::move(feeds), options, limit);
}

QCoro::Task<NewsFetchResult> NewsService::fetchItemsIn(NewsService self, QList<NewsFeed> feeds)
{
    // Every request starts before the first result is awaited, so the feeds
    // download concurrently; awaiting them in list order then only collects.
    const auto finished = std::make_shared<int>(0);
    std::vector<QCoro::Task<FeedOutcome>> running;
    running.reserve(feeds.size());
    for (const NewsFeed &feed : feeds)
        running.push_back(runFeed(self.fetchOne(feed), feed, finished));
    std::vector<FeedOutcome> outcomes;
    outcomes.reserve(running.size());
    for (auto &task : running)
        outcomes.push_back(co_await std::move(task));
    std::sort(outcomes.begin(), outcomes.end(),
              [](const FeedOutcome &a, const FeedOutcome &b) { return a.finishedAs < b.finishedAs; });

    NewsFetchResult result;
    for (FeedOutcome &outcome : outcomes) {
        if (outcome.error)
            result.errors.append(outcome.feed.displayName() + QStringLiteral("：") + *outcome.error);
        else
            result.items.append(std::move(outcome.items));
    }
    // Dated items come first, newest at the top, and undated ones follow. Undated items and equal
    // dates compare as equivalent, so the stable sort leaves them in the order their feeds
    // finished.
    std::stable_sort(result.items.begin(), result.items.end(), [](const NewsItem &a, const NewsItem &b) {
        if (!a.date || !b.date)
            return a.date.has_value() && !b.date.has_value();
        return *a.date > *b.date;
    });
    co_return result;
}

QCoro::Task<QList<NewsItem>> NewsService::fetchOneIn(NewsService self, NewsFeed feed)
{
    const QString address = PassageChars::trimSpacesAndTabs(feed.url);
    if (!isValidFeedAddress(address))
        throw NetworkError(NetworkError::Kind::invalidURL);
    const std::optional<QString> cacheFile = cacheFileFor(self, feed);
    const QString name = feed.displayName();

    std::exception_ptr failure;
    try {
        const NewsHttp::Response response =
            co_await NewsHttp::get(self.session, QUrl(address, QUrl::StrictMode), maxFeedBytes);
        // An answer without a status, as from a non-HTTP scheme, passes this check and is judged
        // by its entries alone.
        if (response.status && (*response.status < 200 || *response.status > 299))
            throw NetworkError(NetworkError::Kind::badServerResponse);
        QList<NewsItem> items = FeedParser::parse(response.body, name);
        if (items.isEmpty())
            throw NewsError(NewsError::Kind::cannotParseResponse);
        // Written only once the body has given items, so an error page or an empty feed never
        // replaces a usable copy.
        if (cacheFile)
            writeCache(*cacheFile, response.body);
        co_return items;
    } catch (const LarkError &) {
        failure = std::current_exception();
    }

    // Any LarkError from the download, the status or the parsing leads here. The first failure is
    // reported only when the cache has nothing to offer. An invalid address was thrown earlier and
    // never reaches the cache.
    if (cacheFile) {
        QList<NewsItem> cached = readCache(*cacheFile, name);
        if (!cached.isEmpty())
            co_return cached;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QString> NewsService::fullTextIn(NewsService self, NewsItem item)
{
    // A feed entry that already carries enough text saves the page download.
    if (PassageChars::cjkCount(item.text) >= fullTextCJK)
        co_return item.text;
    // Only web pages: a feed must not make the application read local files
    // (or any other scheme the network stack serves).
    const QUrl url(item.link, QUrl::StrictMode);
    if (!NewsHttp::isWebAddress(url))
        co_return item.text;

    QByteArray body;
    try {
        body = (co_await NewsHttp::get(self.session, url, maxPageBytes)).body;
    } catch (const LarkError &) {
        co_return item.text;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion runs when the result is assigned to a QString, so hasError below must come
    // after it. A page with bytes that are not valid UTF-8 is dropped rather than shown with
    // replacement characters.
    const QString page = decoder.decode(body);
    if (decoder.hasError())
        co_return item.text;
    const QStringList paragraphs = HTMLText::articleParagraphs(page);
    if (paragraphs.isEmpty())
        co_return item.text;
    co_return text::nfc(paragraphs.join(u'\n'));
}

QCoro::Task<NewsCandidatesResult> NewsService::candidatesIn(NewsService self, QList<NewsFeed> feeds,
                                                            PassageOptions options, int limit)
{
    NewsFetchResult fetched = co_await self.fetchItems(std::move(feeds));
    NewsCandidatesResult result;
    result.errors = std::move(fetched.errors);
    // The fetch has already run, so its errors are still returned when no candidates are wanted.
    if (limit <= 0)
        co_return result;

    // Groups per feed, in the order the feeds first appear among the newest
    // items; each group keeps its items newest first.
    QList<QList<NewsItem>> groups;
    // Keyed by the name stamped on the items, so two feeds with the same display name share one
    // group and take one turn per pass.
    QHash<QString, qsizetype> groupOf;
    const qsizetype considered = std::min<qsizetype>(fetched.items.size(), maxItemsConsidered);
    for (qsizetype i = 0; i < considered; ++i) {
        NewsItem &item = fetched.items[i];
        auto it = groupOf.constFind(item.feed);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(item.feed, groups.size());
            groups.append(QList<NewsItem>());
        }
        groups[*it].append(std::move(item));
    }

    // Each pass takes the next item of every group, so a busy feed cannot crowd out the rest. With
    // three items in A and one in B, the order is A0, B0, A1, A2, as far as maxPasses allows.
    // Pages are awaited in turn, so reaching the limit also spares the remaining downloads.
    for (int pass = 0; pass < maxPasses; ++pass) {
        for (const QList<NewsItem> &group : groups) {
            if (group.size() <= pass)
                continue;
            const NewsItem &item = group.at(pass);
            const QString text = co_await self.fullText(item);
            const QStringList passages = PassagePicker::passages(text, options);
            if (!passages.isEmpty()) {
                // The bound is exclusive, giving indexes 0 to size - 1; the check above ensures
                // there is at least one passage.
                const auto pick = QRandomGenerator::global()->bounded(static_cast<quint32>(passages.size()));
                result.candidates.append(PassageCandidate(item, passages.at(pick)));
            }
            if (result.candidates.size() >= limit)
                co_return result;
        }
    }
    co_return result;
}

} // namespace lark
