#pragma once
// One take on the recorder the practice modules share, run the same way for
// every module: refusing while another take holds the recorder, preparing,
// the take's attempt folder, the recorder's callbacks, starting, stopping,
// abandoning, and the folder of a take that is not kept. Also the player of
// the take's recording, and a kept take whose save failed.
//
// The session that owns it keeps its own fields, their announcements and its
// phase; it answers the few questions of Host, and decides itself whether a
// stopped take is kept and what becomes of it. The lifecycle lives inside
// its session: every coroutine of the session that awaits one of it holds
// the session alive, and the recorder's callbacks hold the session weakly.
#include "audio/ASRModel.h"
#include "audio/AudioPlayback.h"
#include "audio/SpeechRecorder.h"
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"
#include "config/RecordMeta.h"
#include "sessions/TakeFiles.h"
#include "storage/HistoryStore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lark {

class AppState;

class TakeLifecycle {
public:
    inline static const QString startFailedPrefix = QStringLiteral("无法开始录音：");
    inline static const QString saveFailedPrefix = QStringLiteral("保存记录失败：");
    // "保存记录失败：" + the error's description + the module's note on what
    // became of the take.
    static QString saveFailedMessage(const QString &description, const QString &unsavedNote);

    // A take that could not be saved even when the learner moved on from it:
    // why, and the folder that keeps its recording.
    static QString leftUnsavedMessage(const QString &failure, const QString &directory);
    // The recorder could not finish the take's audio file: why. The take is
    // kept with its transcript all the same.
    static QString audioUnfinishedMessage(const QString &failure);
    // The message line of a kept take once it is saved (and graded): the
    // note on an audio file the recorder could not finish comes first, then
    // whatever the line says.
    static std::optional<QString> withUnfinishedAudio(const SpeechRecorder::Take &take,
                                                      const std::optional<QString> &message);

    // Where the take stands, as its session shows it in its own phase.
    enum class Step {
        // A take begins: the session clears what the last take left on screen.
        preparing,
        recording,
        // The recorder is being stopped, and what it gives is judged.
        scoring,
        // The take is gone (refused, dropped or cancelled): the session goes
        // back to where a take starts.
        abandoned,
    };

    // The phase a session shows for a step: its own preparing, recording
    // and scoring, and `start`, the phase its takes begin from, once the
    // take is abandoned.
    template <typename Phase>
    static Phase phaseFor(Step step, Phase start)
    {
        switch (step) {
        case Step::preparing: return Phase::preparing;
        case Step::recording: return Phase::recording;
        case Step::scoring: return Phase::scoring;
        case Step::abandoned: break;
        }
        return start;
    }

    // What the lifecycle reads and writes of its session.
    class Host {
    public:
        // The attempt on screen, whose folder the take writes into.
        virtual const std::optional<RecordEntry> &entry() const = 0;
        virtual void setEntry(std::optional<RecordEntry> entry) = 0;
        virtual void setMessage(std::optional<QString> message) = 0;
        virtual void setLevel(float level) = 0;
        virtual void setStartedAt(std::optional<QDateTime> startedAt) = 0;
        // Whether the session's phase is recording.
        virtual bool isRecording() const = 0;
        virtual void enterStep(Step step) = 0;
        // The recogniser has new text; never while the take is abandoned.
        virtual void recognized() = 0;

    protected:
        ~Host() = default;
    };

    // How a take begins.
    struct Opening {
        ASRModel model;
        // The attempt the new one follows (a retelling of a read passage).
        std::optional<QString> parentID;
        // What "meta.json" says from the start beyond the module and the
        // date, written before recording begins; none leaves it as begun.
        std::function<RecordMeta(const RecordMeta &)> meta;
    };

    // The player of the take's recording plays through `players` when given
    // (tests), otherwise through Qt Multimedia.
    TakeLifecycle(AppState &app, ModuleKind module, Host &host, MediaPlayerFactory players);
    TakeLifecycle(const TakeLifecycle &) = delete;
    TakeLifecycle &operator=(const TakeLifecycle &) = delete;

    AudioPlayback &playback() { return *m_playback; }
    // A take is being abandoned: the recorder stops, its results are dropped.
    bool isCancelling() const { return m_cancelling; }
    HistoryStore historyStore() const;

    // Begins a take: refused with a message while any module's take runs on
    // the shared recorder (or the data folders move), else the playback
    // stops, the session prepares, the attempt folder is begun, the recorder
    // is given the callbacks and started. True once recording; on a failure
    // the message says why and the folder is gone. `owner` is the session,
    // held weakly by the recorder's callbacks.
    QCoro::Task<bool> start(Opening opening, std::weak_ptr<void> owner);
    // Ends the take being recorded: the session shows scoring while the
    // recorder stops. None when no take is recorded or it is being abandoned;
    // a recorder that cannot even stop gives an empty take.
    QCoro::Task<std::optional<SpeechRecorder::Take>> stop();
    // A stopped take that is not kept: `why` is the message, the folder goes
    // and the session goes back to where a take starts.
    void drop(const QString &why);
    // Abandons the take being recorded; nothing of it stays on disk.
    QCoro::Task<void> cancel();
    // Removes the attempt folder on screen, if any, and forgets the entry.
    void discardEntry();

    // Writes a kept take with `save` ("meta.json" last) and announces the
    // new history. When that throws, the take is held unsaved and the
    // error's text returned.
    std::optional<QString> keep(const RecordEntry &saved, UnsavedTake::Save save);
    // The take on screen, if it is held unsaved, saved now: false, with the
    // failure and `unsavedNote` as the message, while it still cannot be.
    // False with the move's message while the data root moves.
    bool saveHeld(const QString &unsavedNote);
    // Moving on from a take whose save failed: saved now, or left in its
    // folder, unlisted, and the learner told where (the application's error
    // line, which outlasts the page). True in that last case.
    bool settleHeld();

private:
    void installRecorderCallbacks(std::weak_ptr<void> owner);
    void failStart(const QString &why);

    AppState &m_app;
    ModuleKind m_module;
    Host &m_host;
    std::unique_ptr<AudioPlayback> m_playback;
    bool m_cancelling = false;
    UnsavedTake m_unsaved;
};

} // namespace lark
