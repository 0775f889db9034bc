#include "sessions/RetellSession.h"

#include "config/HistoryStore.h"
#include "content/NewsService.h"
#include "config/DefaultPrompts.h"
#include "evaluation/RetellExampleGenerator.h"
#include "evaluation/RetellGuideCache.h"
#include "evaluation/RetellGuider.h"
#include "llm/LLMClient.h"
#include "scoring/Lexicon.h"
#include "sessions/Detach.h"
#include "sessions/RetellTake.h"
#include "state/AppState.h"
#include "util/Text.h"

#include <QNetworkAccessManager>

#include <algorithm>

namespace lark {

namespace {

QCoro::Task<void> nothingToAwait()
{
    co_return;
}

} // namespace

std::shared_ptr<RetellSession> RetellSession::create(AppState &app, MediaPlayerFactory players)
{
    return std::shared_ptr<RetellSession>(new RetellSession(app, std::move(players)),
                                          [](RetellSession *session) { session->deleteLater(); });
}

RetellSession::RetellSession(AppState &app, MediaPlayerFactory players)
    : m_app(app),
      m_playback(players ? std::make_unique<AudioPlayback>(std::move(players)) : std::make_unique<AudioPlayback>()),
      m_network(new QNetworkAccessManager(this))
{
}

RetellSession::~RetellSession() = default;

// ---- Fields ------------------------------------------------------------------

void RetellSession::setPhase(Phase phase)
{
    if (assign(m_phase, phase, PhaseField))
        takePendingWhenIdle();
}

void RetellSession::setRecent(QList<RecordEntry> recent)
{
    assign(m_recent, std::move(recent), RecentField);
}

void RetellSession::setNews(QList<PassageCandidate> news)
{
    assign(m_news, std::move(news), NewsField);
}

void RetellSession::setNewsLoading(bool loading)
{
    assign(m_newsLoading, loading, NewsLoadingField);
}

void RetellSession::setNewsErrors(QStringList errors)
{
    assign(m_newsErrors, std::move(errors), NewsErrorsField);
}

void RetellSession::setNewsFeed(std::optional<NewsFeed> feed)
{
    assign(m_newsFeed, std::move(feed), NewsFeedField);
}

void RetellSession::setSource(std::optional<RetellSource> source)
{
    assign(m_source, std::move(source), SourceField);
}

void RetellSession::setMode(RetellMode mode)
{
    assign(m_mode, mode, ModeField);
    if (mode == RetellMode::guided && m_phase == Phase::ready) {
        // Started, not awaited: the load keeps the session alive itself.
        detach(loadGuide(false));
    }
}

void RetellSession::setExampleStructure(RetellStructure structure)
{
    assign(m_exampleStructure, structure, ExampleStructureField);
}

void RetellSession::setGuide(std::optional<RetellGuide> guide)
{
    assign(m_guide, std::move(guide), GuideField);
}

void RetellSession::setGuideLoading(bool loading)
{
    assign(m_guideLoading, loading, GuideLoadingField);
}

void RetellSession::setGuideError(std::optional<QString> error)
{
    assign(m_guideError, std::move(error), GuideErrorField);
}

void RetellSession::setGuideRetry(int retry)
{
    assign(m_guideRetry, retry, GuideRetryField);
}

void RetellSession::setGuideFailed(bool failed)
{
    assign(m_guideFailed, failed, GuideFailedField);
}

void RetellSession::setExamples(QList<RetellGuide::Example> examples)
{
    assign(m_examples, std::move(examples), ExamplesField);
}

void RetellSession::setExampleLoading(bool loading)
{
    assign(m_exampleLoading, loading, ExampleLoadingField);
}

void RetellSession::setExampleError(std::optional<QString> error)
{
    assign(m_exampleError, std::move(error), ExampleErrorField);
}

void RetellSession::setLiveText(QString text)
{
    assign(m_liveText, std::move(text), LiveTextField);
}

void RetellSession::setTranscript(QString text)
{
    assign(m_transcript, std::move(text), TranscriptField);
}

void RetellSession::setLevel(float level)
{
    assign(m_level, level, LevelField);
}

void RetellSession::setStartedAt(std::optional<QDateTime> startedAt)
{
    assign(m_startedAt, std::move(startedAt), StartedAtField);
}

void RetellSession::setEntry(std::optional<RecordEntry> entry)
{
    assign(m_entry, std::move(entry), EntryField);
}

void RetellSession::setMetrics(std::optional<SpeechMetrics> metrics)
{
    assign(m_metrics, std::move(metrics), MetricsField);
}

void RetellSession::setEvaluation(std::optional<RetellEvaluation> evaluation)
{
    assign(m_evaluation, std::move(evaluation), EvaluationField);
}

void RetellSession::setIsReporting(bool reporting)
{
    assign(m_isReporting, reporting, IsReportingField);
}

void RetellSession::setReportDraft(QString draft)
{
    assign(m_reportDraft, std::move(draft), ReportDraftField);
}

void RetellSession::setReport(std::optional<SpeechReport> report)
{
    assign(m_report, std::move(report), ReportField);
}

void RetellSession::setBriefReport(std::optional<BriefReport> report)
{
    assign(m_briefReport, std::move(report), BriefReportField);
}

void RetellSession::setMessage(std::optional<QString> message)
{
    assign(m_message, std::move(message), MessageField);
}

// ---- Derived values ----------------------------------------------------------

bool RetellSession::isBusy() const
{
    return m_phase == Phase::preparing || m_phase == Phase::recording || m_phase == Phase::scoring;
}

bool RetellSession::isBusyForHost() const
{
    return isBusy() || m_isReporting;
}

std::optional<LexiconAnalysis> RetellSession::lexicon() const
{
    if (m_transcript.isEmpty())
        return std::nullopt;
    if (!m_lexicon || m_lexicon->transcript != m_transcript)
        m_lexicon = LexiconCache{m_transcript, Lexicon::analyze(m_transcript)};
    return m_lexicon->analysis;
}

HistoryStore RetellSession::historyStore() const
{
    return HistoryStore(m_app.userURL());
}

std::optional<QString> RetellSession::articleKey() const
{
    if (!m_source)
        return std::nullopt;
    return m_source->source.articleKey();
}

bool RetellSession::sameArticle(const std::optional<QString> &key) const
{
    return key && articleKey() == key;
}

// ---- Sources -----------------------------------------------------------------

void RetellSession::onAppear()
{
    if (m_app.pendingRetell()) {
        // Beginning now would throw away the running take and leave the
        // recorder running for a record nobody can stop.
        if (isBusy()) {
            m_handOverWaiting = true;
            return;
        }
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
    if (!m_handOverWaiting || isBusy())
        return;
    m_handOverWaiting = false;
    // On the next turn, so that the operation that just ended its take
    // finishes first.
    const std::weak_ptr<RetellSession> weak = weak_from_this();
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (const std::shared_ptr<RetellSession> session = weak.lock())
                session->onAppear();
        },
        Qt::QueuedConnection);
}

void RetellSession::clearArticleState()
{
    setGuide(std::nullopt);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    setExamples({});
    setExampleError(std::nullopt);
}

bool RetellSession::begin(RetellSource source)
{
    if (isBusy())
        return false;
    m_playback->stop();
    const QString key = source.source.articleKey();
    if (!sameArticle(key))
        clearArticleState();
    setSource(std::move(source));
    resetState();
    setPhase(Phase::ready);
    if (m_mode == RetellMode::guided) {
        detach(loadGuide(false));
    }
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
    std::stable_sort(recent.begin(), recent.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date > b.meta.date; });
    setRecent(std::move(recent));
}

void RetellSession::closeFeed()
{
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
    const NewsFeed feed = *m_newsFeed;
    setNewsLoading(true);
    setNews({});
    setNewsErrors({});

    NewsCandidatesResult fetched;
    try {
        const NewsService service(NewsService::cacheDirectoryIn(m_app.configStore().directory()), m_network);
        const PassageOptions options{100, 200, 0.08};
        const QList<NewsFeed> feeds{feed};
        QCoro::Task<NewsCandidatesResult> fetching = service.candidates(feeds, options, 12);
        fetched = co_await std::move(fetching);
    } catch (const std::exception &e) {
        fetched.errors = QStringList{RetellTake::describe(e)};
    }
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
    return begin(RetellSource{std::nullopt, source});
}

void RetellSession::resetState()
{
    // Moving on from a take whose save failed: saved now, or not kept.
    if (m_unsaved.settle())
        m_app.bumpHistoryRevision();
    setLiveText(QString());
    setTranscript(QString());
    setLevel(0);
    setEntry(std::nullopt);
    setMetrics(std::nullopt);
    setEvaluation(std::nullopt);
    setReport(std::nullopt);
    setBriefReport(std::nullopt);
    setMessage(std::nullopt);
}

// ---- Guide and examples ------------------------------------------------------

QString RetellSession::guideCacheURL(const QString &passage, const PromptTemplate &tmpl) const
{
    return RetellGuideCache(m_app.configStore().directory()).path(tmpl, passage);
}

QCoro::Task<void> RetellSession::loadGuide(bool force)
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (!m_source || m_guideLoading)
        co_return;
    if (!force && m_guide)
        co_return;
    // The profile first: without one there is no guide, cached or not.
    const std::optional<LLMProfile> profile = m_app.config().profile(ModuleKind::retell);
    if (!profile) {
        setGuideError(RetellTake::noGuideProfileMessage);
        co_return;
    }
    const PromptTemplate tmpl = DefaultPrompts::retellGuide();
    const QString passage = m_source->source.passage;
    const RetellGuideCache cache(m_app.configStore().directory());
    if (!force) {
        if (std::optional<RetellGuide> cached = cache.load(tmpl, passage)) {
            setGuide(std::move(cached));
            setGuideError(std::nullopt);
            co_return;
        }
    }

    setGuideLoading(true);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    setGuideRetry(0);
    const std::optional<QString> key = articleKey();

    // Each failed attempt shows its error while the next one runs, as long
    // as the passage is still the one asked about.
    const std::weak_ptr<RetellSession> weak = weak_from_this();
    const RetellGuider::RetryHandler onRetry = [weak, key](int repeat, const LarkError &error) {
        if (const std::shared_ptr<RetellSession> session = weak.lock()) {
            if (session->sameArticle(key)) {
                session->setGuideError(error.message());
                session->setGuideRetry(repeat);
            }
        }
        return nothingToAwait();
    };

    std::optional<RetellGuide> made;
    std::optional<QString> failure;
    try {
        LLMClient client(*profile, m_network);
        QCoro::Task<RetellGuide> generating = RetellGuider::generate(passage, tmpl, client, 2, onRetry);
        RetellGuide guide = co_await std::move(generating);
        made = std::move(guide);
    } catch (const std::exception &e) {
        failure = RetellTake::describe(e);
    }

    if (!sameArticle(key)) {
        // Another passage was chosen meanwhile: this result belongs nowhere.
        QCoro::Task<void> restarting = restartGuideForNewArticle();
        co_await std::move(restarting);
        setGuideLoading(false);
        co_return;
    }
    if (made) {
        setGuide(made);
        setGuideError(std::nullopt);
        try {
            cache.save(*made, tmpl, passage);
        } catch (const std::exception &) {
            // The guide is shown all the same; the next visit asks again.
        }
    } else {
        setGuideError(failure);
        setGuideRetry(0);
        setGuideFailed(true);
    }
    setGuideLoading(false);
}

QCoro::Task<void> RetellSession::restartGuideForNewArticle()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    setGuideLoading(false);
    setGuideError(std::nullopt);
    setGuideFailed(false);
    if (m_mode == RetellMode::guided && m_phase == Phase::ready) {
        QCoro::Task<void> loading = loadGuide(false);
        co_await std::move(loading);
    }
}

QCoro::Task<void> RetellSession::generateExample()
{
    const std::shared_ptr<RetellSession> self = shared_from_this();
    if (!m_source || m_exampleLoading)
        co_return;
    const std::optional<LLMProfile> profile = m_app.config().profile(ModuleKind::retell);
    if (!profile) {
        setExampleError(RetellTake::noExampleProfileMessage);
        co_return;
    }
    setExampleLoading(true);
    setExampleError(std::nullopt);
    const std::optional<QString> key = articleKey();
    const RetellStructure structure = m_exampleStructure;
    const QString passage = m_source->source.passage;

    std::optional<RetellGuide::Example> made;
    std::optional<QString> failure;
    try {
        LLMClient client(*profile, m_network);
        QCoro::Task<RetellGuide::Example> writing = RetellExampleGenerator::generate(passage, structure, client);
        RetellGuide::Example example = co_await std::move(writing);
        made = std::move(example);
    } catch (const std::exception &e) {
        failure = RetellTake::describe(e);
    }

    if (!sameArticle(key)) {
        setExampleLoading(false);
        co_return;
    }
    if (made) {
        QList<RetellGuide::Example> examples = m_examples;
        const auto same = std::find_if(examples.begin(), examples.end(),
                                       [&](const RetellGuide::Example &e) { return e.style == made->style; });
        if (same != examples.end())
            *same = *made;
        else
            examples.append(*made);
        setExamples(std::move(examples));
    } else {
        setExampleError(failure);
    }
    setExampleLoading(false);
}

} // namespace lark
