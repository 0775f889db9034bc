#pragma once
// The retell module ("复述练习") behind its page: where the passage comes
// from (a read-aloud attempt handed over, a recent read-aloud record, a news
// feed, a bank item, typed text), the retell mode, one take at a time (start,
// stop, keep or drop, save, grade), the analysis report streamed as it is
// written, re-recognition of the saved audio, and reopening a saved attempt.
// The guide and the example retellings of the passage are in guideLoader().
//
// Lives on the GUI thread, one per current user, owned through a shared
// pointer made by create(); every operation keeps the session alive until it
// ends, and the callbacks it gives the recorder and the report stream hold it
// weakly. No operation throws: failures end in message().
#include "audio/AudioPlayback.h"
#include "config/NewsFeed.h"
#include "config/RecordEntry.h"
#include "config/RetellMode.h"
#include "content/PassageCandidate.h"
#include "evaluation/BriefReport.h"
#include "evaluation/RetellEvaluation.h"
#include "evaluation/SpeechReport.h"
#include "scoring/LexiconAnalysis.h"
#include "scoring/SpeechMetrics.h"
#include "sessions/RetellGuideLoader.h"
#include "sessions/RetellProcessing.h"
#include "sessions/SpokenTakeReport.h"
#include "sessions/TakeLifecycle.h"
#include "state/Observable.h"
#include "state/RetellSource.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lark {

class AppState;
class HistoryStore;

class RetellSession : public Observable,
                      public std::enable_shared_from_this<RetellSession>,
                      private TakeLifecycle::Host {
    Q_OBJECT

public:
    enum class Phase { choosing, ready, preparing, recording, scoring, done };
    Q_ENUM(Phase)

    // What observe() hands a subscriber.
    enum class Field {
        Phase,
        Recent,
        News,
        NewsLoading,
        NewsErrors,
        NewsFeed,
        Source,
        Mode,
        LiveText,
        Transcript,
        Level,
        StartedAt,
        Entry,
        Metrics,
        Evaluation,
        IsReporting,
        ReportDraft,
        Report,
        BriefReport,
        Message,
    };
    Q_ENUM(Field)

    // The session of the current user, deleted with deleteLater() when the
    // last owner lets it go. The player of the take's recording plays
    // through `players` when given (tests), otherwise through Qt Multimedia.
    static std::shared_ptr<RetellSession> create(AppState &app, MediaPlayerFactory players = {});
    ~RetellSession() override;

    Phase phase() const { return m_phase; }
    const QList<RecordEntry> &recent() const { return m_recent; }
    const QList<PassageCandidate> &news() const { return m_news; }
    bool newsLoading() const { return m_newsLoading; }
    const QStringList &newsErrors() const { return m_newsErrors; }
    const std::optional<NewsFeed> &newsFeed() const { return m_newsFeed; }
    const std::optional<RetellSource> &source() const { return m_source; }
    RetellMode mode() const { return m_mode; }
    // The guide and the example retellings of the passage; they follow the
    // passage, and a guide loads by itself in the guided mode.
    RetellGuideLoader &guideLoader() const { return *m_guideLoader; }
    const QString &liveText() const { return m_spoken.liveText(); }
    const QString &transcript() const { return m_spoken.transcript(); }
    float level() const { return m_spoken.level(); }
    const std::optional<QDateTime> &startedAt() const { return m_spoken.startedAt(); }
    const std::optional<RecordEntry> &entry() const override { return m_spoken.entry(); }
    const std::optional<SpeechMetrics> &metrics() const { return m_spoken.metrics(); }
    const std::optional<RetellEvaluation> &evaluation() const { return m_evaluation; }
    bool isReporting() const { return m_spoken.isReporting(); }
    const QString &reportDraft() const { return m_spoken.reportDraft(); }
    const std::optional<SpeechReport> &report() const { return m_spoken.report(); }
    const std::optional<BriefReport> &briefReport() const { return m_briefReport; }
    const std::optional<QString> &message() const { return m_spoken.message(); }
    AudioPlayback &playback() { return m_take.playback(); }
    AppState &app() const { return m_app; }

    // Preparing, recording or scoring: the bank page and open() refuse then.
    bool isBusy() const;
    // What the session host reports to the application state: busy, or an
    // analysis report still being written. Renaming or switching the user
    // moves the data folder, and a report written afterwards would have no
    // attempt folder left to land in.
    bool isBusyForHost() const;
    // The habit words of the transcript; none for an empty transcript.
    // Kept for the transcript it was made of, since the page reads it on
    // every refresh.
    std::optional<LexiconAnalysis> lexicon() const { return m_spoken.lexicon(); }

    // ---- Sources -----------------------------------------------------------
    // Called by the page whenever it appears: takes a passage handed over
    // through AppState::pendingRetell, else refreshes the recent list while
    // choosing. A passage handed over during a take stays pending: it is
    // taken as soon as a take that leaves no result has ended (phase
    // choosing or ready), and after a result only once the learner moves on
    // from it (the phase leaves done).
    void onAppear();
    // Works on the passage from now on; the guide and the examples stay when
    // it is the same article. Refused (false, nothing changes) while a take
    // is being prepared, recorded or scored, which it would orphan.
    bool begin(RetellSource source);
    // Recent read-aloud attempts with a passage, from the last 30 days and
    // today, newest first.
    void loadRecent();
    // Set by the page before loadNews(); closeFeed() leaves the feed and
    // clears its list, errors and loading flag.
    void setNewsFeed(std::optional<NewsFeed> feed);
    void closeFeed();
    // Fetches passages of newsFeed(); a result for a feed that was left or
    // changed meanwhile is dropped.
    QCoro::Task<void> loadNews();
    // Begins on typed text; an empty title becomes the first 20 characters
    // of the first non-empty line.
    bool beginCustom(const QString &title, const QString &text);
    void setMode(RetellMode mode);

    // ---- Takes -------------------------------------------------------------
    // Begins a take on the passage. Only from ready; refused with a message
    // while any module's take runs on the shared recorder.
    QCoro::Task<void> start();
    // Ends the take: keeps it or says why not, saves it and grades it.
    QCoro::Task<void> stop();
    // Abandons the take being recorded; nothing of it stays on disk.
    QCoro::Task<void> cancel();
    // Grades the current attempt (again); not while its take is being
    // prepared or recorded.
    QCoro::Task<void> score();
    // Writes the analysis report of the current attempt, streaming its text
    // into reportDraft(). A report that ends after another attempt was
    // opened or begun is saved with its own attempt but not shown.
    QCoro::Task<void> analyze();
    // Recognises the current attempt's audio again.
    QCoro::Task<void> retranscribe();
    // Shows a saved retell attempt; false (nothing changes) while busy, for
    // another module's record or a record without passage.
    bool open(const RecordEntry &entry);
    // Leaves the passage for the chooser; refused (false) while busy.
    bool backToChoosing();

private:
    RetellSession(AppState &app, MediaPlayerFactory players);

    HistoryStore historyStore() const;
    void resetState();
    // Ready in the guided mode: the guide is loaded without being asked for.
    bool wantsGuide() const;
    void loadGuideUnasked();
    // The take on screen, if it is held unsaved, saved now: false, with the
    // failure as the message, while it still cannot be.
    bool saveHeldTake();

    // TakeLifecycle::Host
    bool isRecording() const override { return m_phase == Phase::recording; }
    void enterStep(TakeLifecycle::Step step) override;
    void recognized() override;
    void takePendingWhenIdle();

    void setPhase(Phase phase);
    void setRecent(QList<RecordEntry> recent);
    void setNews(QList<PassageCandidate> news);
    void setNewsLoading(bool loading);
    void setNewsErrors(QStringList errors);
    void setSource(std::optional<RetellSource> source);
    void setLevel(float level) override { m_spoken.setLevel(level); }
    void setStartedAt(std::optional<QDateTime> startedAt) override { m_spoken.setStartedAt(std::move(startedAt)); }
    void setEntry(std::optional<RecordEntry> entry) override { m_spoken.setEntry(std::move(entry)); }
    void setEvaluation(std::optional<RetellEvaluation> evaluation);
    void setBriefReport(std::optional<BriefReport> report);
    void setMessage(std::optional<QString> message) override { m_spoken.setMessage(std::move(message)); }

    AppState &m_app;
    Phase m_phase = Phase::choosing;
    QList<RecordEntry> m_recent;
    QList<PassageCandidate> m_news;
    bool m_newsLoading = false;
    QStringList m_newsErrors;
    std::optional<NewsFeed> m_newsFeed;
    std::optional<RetellSource> m_source;
    RetellMode m_mode = RetellMode::normal;
    std::optional<RetellEvaluation> m_evaluation;
    std::optional<BriefReport> m_briefReport;

    std::shared_ptr<RetellGuideLoader> m_guideLoader;
    QNetworkAccessManager *m_network = nullptr; // child of this session
    // A hand-over arrived during a take; it is taken once the take ends.
    bool m_handOverWaiting = false;
    // The take on screen and its report.
    SpokenTakeReport m_spoken;
    // Holds a kept take whose save failed.
    TakeLifecycle m_take;
};

} // namespace lark
