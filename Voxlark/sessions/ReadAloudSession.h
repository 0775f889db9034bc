#pragma once
// The read-aloud module ("每日朗诵") behind its page: the passage being
// practised and where it came from (a news feed, a bank, a saved attempt),
// one take at a time (start, live colouring while the user reads, stop,
// scoring by alignment or by CTC posteriors, saving), reopening a saved
// attempt, and handing a practised passage on to the retell module.
//
// Lives on the GUI thread, one per current user, owned through a shared
// pointer made by create(); every operation keeps the session alive until it
// ends, and the callbacks it gives the shared recorder hold it weakly. No
// operation throws: failures end in message().
#include "audio/AudioPlayback.h"
#include "config/CharScore.h"
#include "config/NewsFeed.h"
#include "config/RecordEntry.h"
#include "content/PassageCandidate.h"
#include "scoring/GOPScorer.h"
#include "scoring/ReadAloudAligner.h"
#include "scoring/ReadAloudResult.h"
#include "sessions/TakeLifecycle.h"
#include "state/Observable.h"

#include <QByteArray>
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

class ReadAloudSession : public Observable,
                         public std::enable_shared_from_this<ReadAloudSession>,
                         private TakeLifecycle::Host {
    Q_OBJECT

public:
    enum class Phase { idle, loading, choosing, ready, preparing, recording, scoring, done };
    Q_ENUM(Phase)

    // What observe() hands a subscriber.
    enum class Field {
        Phase,
        Candidates,
        NewsErrors,
        NewsFeed,
        Selected,
        Chars,
        Level,
        Recite,
        StartedAt,
        Result,
        Entry,
        Message,
        ScoringHint,
        AlignOverride,
        NextBank,
    };
    Q_ENUM(Field)

    // The calibration of posterior scoring.
    static constexpr GOPScorer::Calibration calibration{-12, 60, 18};

    // The session of the current user, deleted with deleteLater() when the
    // last owner lets it go. The player of the take's recording plays
    // through `players` when given (tests), otherwise through Qt Multimedia.
    static std::shared_ptr<ReadAloudSession> create(AppState &app, MediaPlayerFactory players = {});
    ~ReadAloudSession() override;

    Phase phase() const { return m_phase; }
    const QList<PassageCandidate> &candidates() const { return m_candidates; }
    const QStringList &newsErrors() const { return m_newsErrors; }
    const std::optional<NewsFeed> &newsFeed() const { return m_newsFeed; }
    const std::optional<PassageCandidate> &selected() const { return m_selected; }
    const QList<CharScore> &chars() const { return m_chars; }
    float level() const { return m_level; }
    bool recite() const { return m_recite; }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    const std::optional<ReadAloudResult> &result() const { return m_result; }
    const std::optional<RecordEntry> &entry() const override { return m_entry; }
    const std::optional<QString> &message() const { return m_message; }
    const QString &scoringHint() const { return m_scoringHint; }
    const std::optional<TextAlign> &alignOverride() const { return m_alignOverride; }
    AudioPlayback &playback() { return m_take.playback(); }
    AppState &app() const { return m_app; }

    // Preparing, recording or scoring.
    bool isBusy() const;
    // The alignment chosen over the passage's own, else the passage's, else left.
    TextAlign align() const;
    // One syllable per Chinese character of the passage (none for the other
    // characters), or none when there is no pinyin or it does not fit.
    std::optional<QList<std::optional<QString>>> pinyinChars() const;
    // The item that follows the selected bank passage in its bank, as the
    // bank files held it at the last look-up; none for the last item, a news
    // passage, a bank that no longer holds it, and until the look-up for the
    // selected passage is in. Looked up whenever a take is done or an
    // attempt reopened (NextBankField tells when it changes).
    const std::optional<PassageCandidate> &nextBankCandidate() const { return m_nextBank; }
    // Looks it up again for the selected passage, reading the banks off the
    // GUI thread; a look-up overtaken by another, or by another passage, is
    // dropped. Unlike the other operations it holds the session weakly (one
    // let go meanwhile ends at once). Never fails.
    QCoro::Task<void> refreshNextBankCandidate();

    // Set by the page before loadCandidates().
    void setNewsFeed(std::optional<NewsFeed> feed);
    // Set by the page when the user switches the text's alignment.
    void setAlignOverride(std::optional<TextAlign> align);

    // ---- Choosing ----------------------------------------------------------
    // Opens the chooser when nothing is shown yet.
    void showChooser();
    // Fetches passages of newsFeed(); a result that comes back after the
    // feed was closed or changed, or a passage was chosen, is dropped.
    // Refused while a take is under way.
    QCoro::Task<void> loadCandidates();
    void closeFeed();
    // Makes the candidate the passage to read. The three operations below
    // change the passage or reset the reading, so they are refused (false,
    // nothing changes) while a take is being prepared, recorded or scored.
    bool select(PassageCandidate candidate);
    // The same passage again, for another take.
    bool readAgain();
    // Leaves the passage; the feed and its candidates stay.
    bool backToChoosing();

    // ---- Takes -------------------------------------------------------------
    // Begins a take on the selected passage (a recitation from memory when
    // `recite`). Only from ready; refused with a message while any module's
    // take is running on the shared recorder.
    QCoro::Task<void> start(bool recite);
    // Ends the take: keeps it or says why not, scores it and saves it.
    QCoro::Task<void> stop();
    // Abandons the take being recorded; nothing of it stays on disk.
    QCoro::Task<void> cancel();
    // Shows a saved read-aloud attempt; false (nothing changes) while busy,
    // for another module's record, a record without source or without
    // readable scores.
    bool open(const RecordEntry &entry);
    // Hands the current attempt's passage to the retell module.
    void continueToRetell();

    // Live realignments run so far (at most one per turn of the event loop,
    // however many recogniser updates arrived in it).
    quint64 realignments() const { return m_realignments; }

    // The characters of a passage before a take: what aligning nothing heard
    // with the open end gives, made in one pass.
    static QList<CharScore> unreadChars(const QString &passage);

private:
    ReadAloudSession(AppState &app, MediaPlayerFactory players);

    HistoryStore historyStore() const;
    void resetReading();
    void realign();
    PassageCandidate passageFor(const NewsSource &source) const;

    // TakeLifecycle::Host
    bool isRecording() const override { return m_phase == Phase::recording; }
    void enterStep(TakeLifecycle::Step step) override;
    // Updates that arrive in one turn of the event loop share one
    // realignment, done after all of them on everything recognised so far.
    void recognized() override;

    void setPhase(Phase phase);
    void setCandidates(QList<PassageCandidate> candidates);
    void setNewsErrors(QStringList errors);
    void setSelected(std::optional<PassageCandidate> selected);
    void setChars(QList<CharScore> chars);
    void setLevel(float level) override;
    void setRecite(bool recite);
    void setStartedAt(std::optional<QDateTime> startedAt) override;
    void setResult(std::optional<ReadAloudResult> result);
    void setEntry(std::optional<RecordEntry> entry) override;
    void setMessage(std::optional<QString> message) override;
    void setScoringHint(QString hint);
    void setNextBankCandidate(std::optional<PassageCandidate> next);

    AppState &m_app;
    Phase m_phase = Phase::idle;
    QList<PassageCandidate> m_candidates;
    QStringList m_newsErrors;
    std::optional<NewsFeed> m_newsFeed;
    std::optional<PassageCandidate> m_selected;
    QList<CharScore> m_chars;
    float m_level = 0;
    bool m_recite = false;
    std::optional<QDateTime> m_startedAt;
    std::optional<ReadAloudResult> m_result;
    std::optional<RecordEntry> m_entry;
    std::optional<QString> m_message;
    QString m_scoringHint;
    std::optional<TextAlign> m_alignOverride;

    QNetworkAccessManager *m_network = nullptr; // child of this session
    // The live view's aligner for the running take: it keeps its table
    // between updates and gives exactly a fresh alignment's result.
    std::unique_ptr<ReadAloudAligner> m_aligner;
    bool m_realignQueued = false;
    quint64 m_realignments = 0;

    std::optional<PassageCandidate> m_nextBank;
    // Look-ups of the next text started, and passages chosen: only the
    // latest look-up's answer is kept.
    quint64 m_nextLookups = 0;
    // A scored take whose save failed is held there until the learner moves
    // on: then one more try, else it goes.
    TakeLifecycle m_take;
};

} // namespace lark
