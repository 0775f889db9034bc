/*
 * Asks the news service for one feed's passages and turns an exception into an error line, so
 * callers handle a single kind of result.
 */
#include "sessions/NewsPassages.h"

#include "state/AppState.h"
#include "util/ErrorText.h"

namespace lark::NewsPassages {

QCoro::Task<NewsCandidatesResult> load(AppState &app, NewsFeed feed, QNetworkAccessManager *network)
{
    NewsCandidatesResult fetched;
    try {
        const NewsService service(NewsService::cacheDirectoryIn(app.configStore().directory()), network);
        const QList<NewsFeed> feeds{feed};
        QCoro::Task<NewsCandidatesResult> fetching = service.candidates(feeds, options, limit);
        NewsCandidatesResult result = co_await std::move(fetching);
        fetched = std::move(result);
    } catch (const std::exception &) {
        // The result is still empty here, since it is assigned only after the fetch succeeds.
        fetched.errors = QStringList{errorText(std::current_exception())};
    }
    co_return fetched;
}

} // namespace lark::NewsPassages
