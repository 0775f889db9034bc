/*
 * Chooses the passage to retell and puts the session in a state where a take can start. Hand-overs
 * and typed text go through begin(), which replaces the passage, clears what the last take left
 * and enters ready. A hand-over that arrives during a take stays in AppState with
 * m_handOverWaiting set; setPhase() looks at that flag when the phase moves and queues onAppear()
 * to fetch it. News results belong to the feed they were requested for, so loadNews() checks the
 * feed again after its wait.
 */
#include "sessions/RetellSession.h"

#include "sessions/Detach.h"
#include "sessions/NewsPassages.h"
#include "sessions/RetellTake.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "util/ErrorText.h"
#include "util/Text.h"

#include <QNetworkAccessManager>

#include <algorithm>

namespace lark {

std::shared_ptr<RetellSession> RetellSession::create(AppState &app, MediaPlayerFactory players)
{
    const std::shared_ptr<RetellSession> session(new RetellSession(app, std::move(players)),
                                                 [](RetellSession *gone) { gone->deleteLater(); });
    // Weak, because the session owns the loader: a shared pointer in the loader's callback would
    // close a cycle and the session would never be deleted. The loader is made here, not in the
    // constructor, since no shared pointer exists there yet.
    const std::weak_ptr<RetellSession> weak = session;
    session->m_guideLoader = RetellGuideLoader::create(app, [weak] {
        const std::shared_ptr<RetellSession> alive = weak.lock();
        return alive && alive->wantsGuide();
    });
    return session;
}

RetellSession::RetellSession(AppState &app, MediaPlayerFactory players)
    : m_app(app), m_network(new QNetworkAccessManager(this)),
      m_spoken(*this, SpokenTakeReport::fieldsOf<RetellSession>()),
      m_take(app, ModuleKind::retell, *this, std::move(players))
{
    // "无法开始录音：正在迁移…" holds only while the data moves.
    AppActivity::onMoveEnded(app, this, [this] {
        // Other messages, such as a failed save, stay on screen when the move ends.
        if (AppActivity::isMoveRefusal(m_spoken.message()))
            setMessage(std::nullopt);
    });
}

RetellSession::~RetellSession() = default;

// ---- Fields ------------------------------------------------------------------

void RetellSession::setPhase(Phase phase)
{
    if (assign(m_phase, phase, Field::Phase))
        takePendingWhenIdle();
}

void RetellSession::setRecent(QList<RecordEntry> recent)
{
    assign(m_recent, std::move(recent), Field::Recent);
}

void RetellSession::setNews(QList<PassageCandidate> news)
{
    assign(m_news, std::move(news), Field::News);
}

void RetellSession::setNewsLoading(bool loading)
{
    assign(m_newsLoading, loading, Field::NewsLoading);
}

void RetellSession::setNewsErrors(QStringList errors)
{
    assign(m_newsErrors, std::move(errors), Field::NewsErrors);
}

void RetellSession::setNewsFeed(std::optional<NewsFeed> feed)
{
    assign(m_newsFeed, std::move(feed), Field::NewsFeed);
}

void RetellSession::setSource(std::optional<RetellSource> source)
{
    assign(m_source, std::move(source), Field::Source);
}

void RetellSession::setMode(RetellMode mode)
{
    assign(m_mode, mode, Field::Mode);
    // Checked even when the mode did not change, so picking guided again in ready asks for the
    // guide again. In done nothing loads; begin() does it for the next passage.
    if (wantsGuide())
        loadGuideUnasked();
}

void RetellSession::setEvaluation(std::optional<RetellEvaluation> evaluation)
{
    assign(m_evaluation, std::move(evaluation), Field::Evaluation);
}

void RetellSession::setBriefReport(std::optional<BriefReport> report)
{
    assign(m_briefReport, std::move(report), Field::BriefReport);
}

// ---- Derived values ----------------------------------------------------------

bool RetellSession::isBusy() const
{
    return m_phase == Phase::preparing || m_phase == Phase::recording || m_phase == Phase::scoring;
}

bool RetellSession::isBusyForHost() const
{
    return isBusy() || m_spoken.isReporting();
}

HistoryStore RetellSession::historyStore() const
{
    return m_take.historyStore();
}

bool RetellSession::wantsGuide() const
{
    return m_mode == RetellMode::guided && m_phase == Phase::ready;
}

void RetellSession::loadGuideUnasked()
{
    // Started, not awaited: the load keeps the guide loader alive itself.
    detach(m_guideLoader->loadGuide(false));
}

// ---- Sources -----------------------------------------------------------------

void RetellSession::onAppear()
{
    if (m_app.pendingRetell()) {
        // Beginning now would throw away the running take and leave the
        // recorder running for a record nobody can stop.
        if (isBusy()) {
            // The passage itself stays in AppState; only the flag is kept here, and the later
            // onAppear() reads the passage afresh.
            m_handOverWaiting = true;
            return;
        }
        // Cleared before begin(), whose setPhase() would otherwise see the flag and queue a second
        // onAppear(). begin() cannot refuse here, as isBusy() was ruled out above.
        m_handOverWaiting = false;
        const std::optional<RetellSource> pending = m_app.takePendingRetell();
        begin(*pending);
        return;
    }
    m_handOverWaiting = false;
    if (m_phase == Phase::choosing)
        loadRecent();
}

void RetellSession::takePendingWhenIdle()
{
    // From recording to scoring the session is still busy, so the flag stays. From scoring to done
    // it stays too, and the change from done to ready or choosing gets past both checks.
    if (!m_handOverWaiting || isBusy())
        return;
    // A take that ended with its result waits for the learner to have seen
    // it: the passage is taken when they move on from the result (another
    // take, another passage), not the moment the grading lands.
    if (m_phase == Phase::done)
        return;
    // Cleared now so that further phase changes before the queued call do not queue another. If a
    // new take is running by then, onAppear() sets it again.
    m_handOverWaiting = false;
    // On the next turn, so that the operation that just ended its take
    // finishes first.
    const std::weak_ptr<RetellSession> weak = weak_from_this();
    QMetaObject::invokeMethod(
        this,
        [weak] {
            // The lock fails once the last owner has let go, although the object lives on until
            // its deferred deletion.
            if (const std::shared_ptr<RetellSession> session = weak.lock())
                session->onAppear();
        },
        Qt::QueuedConnection);
}

bool RetellSession::begin(RetellSource source)
{
    if (isBusy())
        return false;
    m_take.playback().stop();
    // Read before the next line moves from source.
    m_guideLoader->setPassage(source.source);
    setSource(std::move(source));
    resetState();
    // After resetState(), so ready is not announced with the old transcript still in place, and
    // before the guide load, because wantsGuide() is false in any other phase.
    setPhase(Phase::ready);
    if (m_mode == RetellMode::guided)
        loadGuideUnasked();
    return true;
}

void RetellSession::loadRecent()
{
    const QDateTime now = m_app.now();
    const QDateTime from = now.toLocalTime().addDays(-30);
    const QMap<QString, QList<RecordEntry>> days = historyStore().records(from, now);
    QList<RecordEntry> recent;
    for (const QList<RecordEntry> &day : days) {
        for (const RecordEntry &entry : day) {
            if (entry.meta.module == ModuleKind::readAloud && entry.meta.source)
                recent.append(entry);
        }
    }
    // The map runs from the oldest day to the newest, so the joined list has to be sorted across
    // days; attempts with equal dates keep their order.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date > b.meta.date; });
    setRecent(std::move(recent));
}

void RetellSession::closeFeed()
{
    // Clearing the feed makes a fetch still running drop its result when it resumes. That path
    // returns without touching the loading flag, which is why it is reset below.
    setNewsFeed(std::nullopt);
    setNews({});
    setNewsErrors({});
    setNewsLoading(false);
}

QCoro::Task<void> RetellSession::loadNews()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (!m_newsFeed)
        co_return;
    // A copy, since m_newsFeed can change during the wait. If feed A is replaced by B meanwhile,
    // A's result fails the id comparison and B's list is left alone.
    const NewsFeed feed = *m_newsFeed;
    setNewsLoading(true);
    setNews({});
    setNewsErrors({});

    QCoro::Task<NewsCandidatesResult> fetching = NewsPassages::load(m_app, feed, m_network);
    const NewsCandidatesResult fetched = co_await std::move(fetching);
    // The page left or changed the feed meanwhile.
    if (!m_newsFeed || m_newsFeed->id != feed.id)
        co_return;
    setNews(fetched.candidates);
    setNewsErrors(fetched.errors);
    setNewsLoading(false);
}

bool RetellSession::beginCustom(const QString &title, const QString &text)
{
    const QString passage = text::trimmed(text);
    const NewsSource source(RetellTake::customTitle(title, passage), QString(), passage);
    // Typed text follows no earlier attempt, so start() opens the take without a parent ID.
    return begin(RetellSource{std::nullopt, source});
}

void RetellSession::resetState()
{
    // First, while the entry and transcript of a held take are still set.
    m_take.settleHeld();
    m_spoken.setLiveText(QString());
    m_spoken.setTranscript(QString());
    setLevel(0);
    setEntry(std::nullopt);
    m_spoken.setMetrics(std::nullopt);
    setEvaluation(std::nullopt);
    m_spoken.setReport(std::nullopt);
    setBriefReport(std::nullopt);
    // Callers that have something to say must set the message after this call.
    setMessage(std::nullopt);
}

} // namespace lark
