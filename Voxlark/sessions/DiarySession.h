#pragma once
// The spoken-practice module ("口述练习") behind its page: the learner's notes
// or topic and the speaking mode, one take at a time (start, live caption,
// stop, keep or drop, save), the language model's grading, a polished text
// and the analysis report of the take, re-recognition of its audio, and
// reopening a saved attempt.
//
// Lives on the GUI thread, one per current user, owned through a shared
// pointer made by create(); every operation keeps the session alive until it
// ends, and the callbacks it gives the shared recorder and the streamed
// report hold it weakly. No operation throws: failures end in message().
#include "audio/AudioPlayback.h"
#include "config/RecordEntry.h"
#include "config/SpeakMode.h"
#include "evaluation/DiaryEvaluation.h"
#include "evaluation/SpeechReport.h"
#include "scoring/LexiconAnalysis.h"
#include "scoring/SpeechMetrics.h"
#include "sessions/SpokenTakeReport.h"
#include "sessions/TakeLifecycle.h"
#include "state/Observable.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lark {

class AppState;
class HistoryStore;

class DiarySession : public Observable, public std::enable_shared_from_this<DiarySession>, private TakeLifecycle::Host {
    Q_OBJECT

public:
    enum class Phase { writing, preparing, recording, scoring, done };
    Q_ENUM(Phase)

    // What observe() hands a subscriber.
    enum class Field {
        Phase,
        Work,
        Mode,
        IntroStyle,
        ReportStyle,
        Topic,
        LiveText,
        Transcript,
        Level,
        StartedAt,
        Entry,
        Metrics,
        Evaluation,
        Polished,
        IsTranscribing,
        IsPolishing,
        IsReporting,
        ReportDraft,
        Report,
        Message,
    };
    Q_ENUM(Field)

    // The session of the current user, deleted with deleteLater() when the
    // last owner lets it go. The player of the take's recording plays
    // through `players` when given (tests), otherwise through Qt Multimedia.
    static std::shared_ptr<DiarySession> create(AppState &app, MediaPlayerFactory players = {});
    ~DiarySession() override;

    Phase phase() const { return m_phase; }
    const QString &work() const { return m_work; }
    SpeakMode mode() const { return m_mode; }
    SpeakStyle introStyle() const { return m_introStyle; }
    SpeakStyle reportStyle() const { return m_reportStyle; }
    const QString &topic() const { return m_topic; }
    const QString &liveText() const { return m_spoken.liveText(); }
    const QString &transcript() const { return m_spoken.transcript(); }
    float level() const { return m_spoken.level(); }
    const std::optional<QDateTime> &startedAt() const { return m_spoken.startedAt(); }
    const std::optional<RecordEntry> &entry() const override { return m_spoken.entry(); }
    const std::optional<SpeechMetrics> &metrics() const { return m_spoken.metrics(); }
    const std::optional<DiaryEvaluation> &evaluation() const { return m_evaluation; }
    const std::optional<QString> &polished() const { return m_polished; }
    bool isTranscribing() const { return m_isTranscribing; }
    bool isPolishing() const { return m_isPolishing; }
    bool isReporting() const { return m_spoken.isReporting(); }
    const QString &reportDraft() const { return m_spoken.reportDraft(); }
    const std::optional<SpeechReport> &report() const { return m_spoken.report(); }
    AudioPlayback &playback() { return m_take.playback(); }
    const std::optional<QString> &message() const { return m_spoken.message(); }
    AppState &app() const { return m_app; }

    // The editors of the page write these.
    void setWork(QString work);
    void setMode(SpeakMode mode);
    void setIntroStyle(SpeakStyle style);
    void setReportStyle(SpeakStyle style);
    void setTopic(QString topic);

    // ---- Derived values ----------------------------------------------------
    // The introduction's style in intro mode, the report's in report mode.
    std::optional<SpeakStyle> style() const;
    // The length the page's timer aims at, in seconds.
    int targetSeconds() const;
    // A re-recognition, polishing or report is running. The phases of a take
    // do not count.
    bool isBusy() const;
    // A diary may be spoken without notes; the other modes need material.
    bool canStart() const;
    // The habit words of the transcript; none while there is no transcript.
    std::optional<LexiconAnalysis> lexicon() const { return m_spoken.lexicon(); }

    // ---- Takes -------------------------------------------------------------
    // Begins a take from writing; refused with a message while any module's
    // take runs on the shared recorder.
    QCoro::Task<void> start();
    // Ends the take: keeps it or says why not, saves it and grades it.
    QCoro::Task<void> stop();
    // Abandons the take being recorded; nothing of it stays on disk.
    QCoro::Task<void> cancel();
    // From a finished result: a new take with the same notes, mode and style.
    QCoro::Task<void> retry();
    // Clears the notes, the topic and the result. Refused (false) while a take
    // is prepared, recorded or scored, which would leave the shared recorder
    // running with nobody to stop it.
    bool startNew();
    // Shows a saved spoken-practice attempt; false (nothing changes) for
    // another module's record, while busy, or while unsaved notes, a topic or
    // a take are on the page.
    bool open(const RecordEntry &entry);
    // Recognises the current attempt's audio again.
    QCoro::Task<void> retranscribe();

    // ---- The language model ------------------------------------------------
    // Grades the current take (again); always ends in done.
    QCoro::Task<void> score();
    // Rewrites the transcript as a written text into polished().
    QCoro::Task<void> polish();
    // Writes the analysis report, streaming its text into reportDraft().
    QCoro::Task<void> analyze();

private:
    DiarySession(AppState &app, MediaPlayerFactory players);

    HistoryStore historyStore() const;
    void resetResult();
    // The take on screen, if it is held unsaved, saved now: false, with the
    // failure as the message, while it still cannot be.
    bool saveHeldTake();

    // TakeLifecycle::Host
    bool isRecording() const override { return m_phase == Phase::recording; }
    void enterStep(TakeLifecycle::Step step) override;
    // The caption follows the recogniser until the take is judged.
    void recognized() override;
    QString rawMaterial() const;
    QString workForLLM() const;
    // Whether the result shown is still that of the attempt in `directory`:
    // results of an operation that ends after the page moved on go to the
    // attempt's files only.
    bool shows(const QString &directory) const;

    void setPhase(Phase phase);
    void setLevel(float level) override { m_spoken.setLevel(level); }
    void setStartedAt(std::optional<QDateTime> startedAt) override { m_spoken.setStartedAt(std::move(startedAt)); }
    void setEntry(std::optional<RecordEntry> entry) override { m_spoken.setEntry(std::move(entry)); }
    void setEvaluation(std::optional<DiaryEvaluation> evaluation);
    void setPolished(std::optional<QString> polished);
    void setIsTranscribing(bool on);
    void setIsPolishing(bool on);
    void setMessage(std::optional<QString> message) override { m_spoken.setMessage(std::move(message)); }

    AppState &m_app;
    Phase m_phase = Phase::writing;
    QString m_work;
    SpeakMode m_mode = SpeakMode::diary;
    SpeakStyle m_introStyle = SpeakStyle::introNormal;
    SpeakStyle m_reportStyle = SpeakStyle::reportWork;
    QString m_topic;
    std::optional<DiaryEvaluation> m_evaluation;
    std::optional<QString> m_polished;
    bool m_isTranscribing = false;
    bool m_isPolishing = false;

    QNetworkAccessManager *m_network = nullptr; // child of this session
    // The take on screen and its report.
    SpokenTakeReport m_spoken;
    // Holds a kept take whose save failed.
    TakeLifecycle m_take;
};

} // namespace lark
