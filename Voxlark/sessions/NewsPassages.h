#pragma once
// The practice passages of one news feed, as the read-aloud and the retell
// choosers offer them.
#include "config/NewsFeed.h"
#include "content/NewsService.h"
#include "content/PassageOptions.h"

#include <QCoroTask>

class QNetworkAccessManager;

namespace lark {

class AppState;

namespace NewsPassages {

// A passage of 100 to 200 characters is read aloud in under a minute and is
// still a whole thought to retell. At most 8% Latin letters and digits: the
// scorers and the retell graders judge Chinese characters, so a passage full
// of names and figures in Latin script would leave much of the take unjudged.
inline constexpr PassageOptions options{100, 200, 0.08};
// As many as the chooser's list shows without feeling endless; the service
// takes at most one passage from each article.
inline constexpr int limit = 12;

// Fetches the passages of `feed` through the feed cache ("news-cache" in the
// configuration folder), falling back on the cached copy when the network
// fails. Never throws: a failure comes back as the only error line of an
// empty result. `network` carries the requests and must outlive the call.
QCoro::Task<NewsCandidatesResult> load(AppState &app, NewsFeed feed, QNetworkAccessManager *network);

} // namespace NewsPassages
} // namespace lark
