#include "sessions/TakeLifecycle.h"

#include "sessions/RecorderBusy.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "util/ErrorText.h"
#include "util/Text.h"

#include <QDir>

namespace lark {

TakeLifecycle::TakeLifecycle(AppState &app, ModuleKind module, Host &host, MediaPlayerFactory players)
    : m_app(app), m_module(module), m_host(host),
      m_playback(players ? std::make_unique<AudioPlayback>(std::move(players)) : std::make_unique<AudioPlayback>())
{}

HistoryStore TakeLifecycle::historyStore() const
{
    return HistoryStore(m_app.userURL());
}

void TakeLifecycle::discardEntry()
{
    if (const std::optional<RecordEntry> &entry = m_host.entry()) {
        try {
            historyStore().remove(*entry);
        } catch (const std::exception &) {
            // Nothing to tell: the take is dropped either way.
        }
    }
    m_host.setEntry(std::nullopt);
}

void TakeLifecycle::installRecorderCallbacks(std::weak_ptr<void> owner)
{
    SpeechRecorder &recorder = m_app.recorder();
    // The session may be let go while its take runs; a callback that comes
    // after it is gone does nothing, and one that comes before keeps it (and
    // so this lifecycle) alive for its own run.
    recorder.setOnChange([this, owner] {
        const std::shared_ptr<void> alive = owner.lock();
        if (alive && !m_cancelling)
            m_host.recognized();
    });
    recorder.setOnLevel([this, owner](float level) {
        const std::shared_ptr<void> alive = owner.lock();
        if (alive && m_host.isRecording() && !m_cancelling)
            m_host.setLevel(level);
    });
}

void TakeLifecycle::failStart(const QString &why)
{
    m_host.setMessage(startFailedPrefix + why);
    discardEntry();
    m_host.enterStep(Step::abandoned);
}

QCoro::Task<bool> TakeLifecycle::start(Opening opening, std::weak_ptr<void> owner)
{
    // The recorder is shared by every module: while another take runs (or
    // starts, stops or re-transcribes), starting here would take over its
    // callbacks and its capture. Refuse before touching anything.
    if (const std::optional<QString> busy = takeStartRefusal(m_app)) {
        m_host.setMessage(startFailedPrefix + *busy);
        co_return false;
    }
    // The last take's recording must not play into the microphone.
    m_playback->stop();
    m_host.enterStep(Step::preparing);

    try {
        // Whole seconds, as "meta.json" keeps it, so that the entry in
        // memory equals the record the history reads back.
        const QDateTime now = m_app.now();
        const QDateTime date = now.addMSecs(-now.time().msec());
        const HistoryStore store = historyStore();
        const RecordEntry created = store.beginTake(m_module, date, opening.parentID);
        m_host.setEntry(created);
        if (opening.meta) {
            const RecordMeta meta = opening.meta(created.meta);
            store.save(meta, created.directory);
            m_host.setEntry(RecordEntry(meta, created.directory));
        }
    } catch (const std::exception &) {
        failStart(errorText(std::current_exception()));
        co_return false;
    }

    installRecorderCallbacks(owner);
    const AppConfig &config = m_app.config();
    const RecognizerOptions options = config[m_module].asrOptions;
    const bool voiceProcessing = config.voiceProcessing;
    const QString audioPath = m_host.entry()->audioURL();
    std::optional<QString> failure;
    try {
        QCoro::Task<void> starting = m_app.recorder().start(opening.model, options, voiceProcessing, audioPath);
        co_await std::move(starting);
    } catch (const std::exception &) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        failStart(*failure);
        co_return false;
    }
    m_host.setStartedAt(m_app.now());
    m_host.enterStep(Step::recording);
    co_return true;
}

QCoro::Task<std::optional<SpeechRecorder::Take>> TakeLifecycle::stop()
{
    if (!m_host.isRecording() || m_cancelling || !m_host.entry())
        co_return std::nullopt;
    m_host.enterStep(Step::scoring);
    SpeechRecorder::Take take;
    try {
        QCoro::Task<SpeechRecorder::Take> stopping = m_app.recorder().stop();
        SpeechRecorder::Take stopped = co_await std::move(stopping);
        take = std::move(stopped);
    } catch (const std::exception &) {
        // A recorder that cannot even stop gives nothing to keep; the
        // session's rule for keeping a take drops it.
    }
    std::optional<SpeechRecorder::Take> result = std::move(take);
    co_return result;
}

void TakeLifecycle::drop(const QString &why)
{
    m_host.setMessage(why);
    discardEntry();
    m_host.enterStep(Step::abandoned);
}

QCoro::Task<void> TakeLifecycle::cancel()
{
    if (!m_host.isRecording() || m_cancelling)
        co_return;
    m_cancelling = true;
    SpeechRecorder &recorder = m_app.recorder();
    try {
        QCoro::Task<SpeechRecorder::Take> stopping = recorder.stop();
        const SpeechRecorder::Take dropped = co_await std::move(stopping);
        Q_UNUSED(dropped);
    } catch (const std::exception &) {
        // Abandoned anyway.
    }
    recorder.clearFinals();
    discardEntry();
    m_cancelling = false;
    m_host.enterStep(Step::abandoned);
}

std::optional<QString> TakeLifecycle::keep(const RecordEntry &saved, UnsavedTake::Save save)
{
    try {
        save();
    } catch (const std::exception &) {
        const QString failure = errorText(std::current_exception());
        m_unsaved.hold(historyStore(), saved, std::move(save));
        return failure;
    }
    m_app.bumpHistoryRevision();
    return std::nullopt;
}

QString TakeLifecycle::saveFailedMessage(const QString &description, const QString &unsavedNote)
{
    return text::withSentence(saveFailedPrefix + description, unsavedNote);
}

bool TakeLifecycle::saveHeld(const QString &unsavedNote)
{
    // Every later write into the take's folder (grading, polishing, the
    // report, a new recognition) passes here first; none starts while the
    // data root moves, or it would land in a folder that is going away.
    if (const std::optional<QString> moving = AppActivity::of(m_app).dataMoveRefusal()) {
        m_host.setMessage(*moving);
        return false;
    }
    const std::optional<RecordEntry> &entry = m_host.entry();
    if (!entry || !m_unsaved.holds(entry->directory))
        return true;
    try {
        m_unsaved.complete();
    } catch (const std::exception &) {
        m_host.setMessage(saveFailedMessage(errorText(std::current_exception()), unsavedNote));
        return false;
    }
    m_app.bumpHistoryRevision();
    return true;
}

bool TakeLifecycle::settleHeld()
{
    const UnsavedTake::Settled settled = m_unsaved.settle();
    switch (settled.kind) {
    case UnsavedTake::Settled::Kind::none: return false;
    case UnsavedTake::Settled::Kind::saved: m_app.bumpHistoryRevision(); return false;
    case UnsavedTake::Settled::Kind::left: break;
    }
    // Told through the window's error line: the page may move straight on to
    // a new take, which clears its own message.
    m_app.setLastError(leftUnsavedMessage(settled.failure, QDir::toNativeSeparators(settled.directory)));
    return true;
}

QString TakeLifecycle::leftUnsavedMessage(const QString &failure, const QString &directory)
{
    // The folder on a line of its own: a long path wraps at its slashes
    // without taking the words around it along.
    return QStringLiteral("这次录音没能记入历史记录：%1\n\n录音和已经写好的文件都没有删除，留在这个文件夹里：\n%2\n\n"
                          "下次启动禾声时会再检查它。")
        .arg(failure, directory);
}

QString TakeLifecycle::audioUnfinishedMessage(const QString &failure)
{
    return QStringLiteral("录音文件没能写完整（%1），回放时可能听不到这次的录音；识别出的文字照常保存。").arg(failure);
}

std::optional<QString> TakeLifecycle::withUnfinishedAudio(const SpeechRecorder::Take &take,
                                                          const std::optional<QString> &message)
{
    if (!take.fileError)
        return message;
    const QString note = audioUnfinishedMessage(*take.fileError);
    return message ? note + QLatin1Char('\n') + *message : note;
}

} // namespace lark
