#include "audio/SpeechRecorder.h"

#include "audio/ASRAudioFormat.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioFrontEndError.h"
#include "audio/AudioLog.h"
#include "audio/SpeechRecorderError.h"
#include "util/SerialQueue.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QtConcurrent>

namespace lark {

void FinalsCollector::append(const ASRUpdate &update)
{
    std::lock_guard lock(m_lock);
    m_items.append(update);
}

QList<ASRUpdate> FinalsCollector::items() const
{
    std::lock_guard lock(m_lock);
    return m_items;
}

namespace {

// A background thread: the file, 0.1 s at a time, into the recogniser.
void feedFile(const QString &file, SpeechRecognizer *recognizer)
{
    AudioFileReader::read(file, 0.1,
                          [recognizer](std::vector<float> samples) { recognizer->feed(std::move(samples)); });
}

} // namespace

// Puts the recorder back to idle when a start or re-transcription ends
// without reaching its goal, unless a stop (or a newer start) has taken over
// the state in the meantime.
class SpeechRecorder::StateGuard {
public:
    StateGuard(SpeechRecorder *recorder, State state, quint64 generation)
        : m_recorder(recorder), m_state(state), m_generation(generation)
    {}
    ~StateGuard()
    {
        if (!m_done && m_recorder->m_state == m_state && m_recorder->m_generation == m_generation)
            m_recorder->setState(State::idle);
    }
    StateGuard(const StateGuard &) = delete;
    StateGuard &operator=(const StateGuard &) = delete;
    void dismiss() { m_done = true; }

private:
    SpeechRecorder *m_recorder;
    State m_state;
    quint64 m_generation;
    bool m_done = false;
};

SpeechRecorder::SpeechRecorder(QObject *parent)
    : SpeechRecorder(CaptureBackend::system(), std::make_unique<SpeechRecognizer>(), parent)
{}

SpeechRecorder::SpeechRecorder(CaptureBackend backend, std::unique_ptr<SpeechRecognizer> recognizer, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_recognizer(std::move(recognizer)),
      m_writeQueue(std::make_unique<SerialQueue>(QStringLiteral("lark.audio-writer")))
{}

SpeechRecorder::~SpeechRecorder()
{
    // In this order: no chunk arrives once the capture is gone; the
    // recogniser's last callbacks post to this object, still whole here,
    // whose pending events Qt then drops; the writer finishes its appends.
    m_mic.reset();
    m_recognizer.reset();
    m_writeQueue.reset();
}

QString SpeechRecorder::caption(const QList<ASRUpdate> &finals, const std::optional<ASRUpdate> &partial)
{
    QStringList parts;
    parts.reserve(finals.size() + 1);
    for (const ASRUpdate &update : finals)
        parts.append(update.text);
    if (partial)
        parts.append(partial->text);
    return parts.join(QLatin1Char(' '));
}

void SpeechRecorder::clearFinals()
{
    if (m_state != State::idle)
        return;
    if (m_finals.isEmpty() && !m_partial)
        return;
    m_finals.clear();
    m_partial.reset();
    emit liveTextChanged();
}

void SpeechRecorder::setState(State state)
{
    if (m_state == state)
        return;
    const bool wasRecording = isRecording();
    m_state = state;
    emit stateChanged(state);
    if (wasRecording != isRecording())
        emit isRecordingChanged(isRecording());
}

void SpeechRecorder::throwUnlessStarting(quint64 attempt) const
{
    if (m_generation != attempt || m_state != State::starting)
        throw SpeechRecorderError::make(SpeechRecorderError::Kind::stoppedWhileStarting);
}

QCoro::Task<void> SpeechRecorder::start(ASRModel model, RecognizerOptions options, bool voiceProcessing,
                                        QString audioPath)
{
    switch (m_state) {
    case State::idle: break;
    case State::starting: throw SpeechRecorderError::make(SpeechRecorderError::Kind::startInProgress);
    case State::recording: throw SpeechRecorderError::make(SpeechRecorderError::Kind::alreadyRecording);
    case State::stopping: throw SpeechRecorderError::make(SpeechRecorderError::Kind::stopInProgress);
    case State::transcribing: throw SpeechRecorderError::make(SpeechRecorderError::Kind::transcribing);
    }
    const quint64 attempt = ++m_generation;
    setState(State::starting);
    StateGuard guard(this, State::starting, attempt);

    bool allowed = false;
    if (m_backend.requestPermission)
        allowed = co_await m_backend.requestPermission();
    else
        allowed = co_await MicrophoneCapture::requestPermission();
    if (!allowed)
        throw AudioFrontEndError::permissionDenied();
    throwUnlessStarting(attempt);
    co_await m_recognizer->prepare(model, options);
    throwUnlessStarting(attempt);

    // From here to the capture start nothing waits, so no stop can come
    // between.
    m_finals.clear();
    m_partial.reset();
    emit liveTextChanged();
    auto writer = std::make_shared<AudioFileWriter>(audioPath);
    m_writer = writer;
    auto collector = std::make_shared<FinalsCollector>();
    m_takeFinals = collector;
    m_recognizer->begin([this, attempt, collector](const ASRUpdate &update) {
        if (update.isFinal)
            collector->append(update);
        // Queued to this object: dropped if the recorder is gone, and run in
        // the order the recogniser produced them.
        QMetaObject::invokeMethod(
            this, [this, attempt, update] { handle(update, attempt); }, Qt::QueuedConnection);
    });
    auto mic = std::make_unique<MicrophoneCapture>(voiceProcessing, m_backend);
    std::exception_ptr failure;
    try {
        mic->start(chunkHandler(writer));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        mic.reset();
        try {
            writer->close();
        } catch (const LarkError &e) {
            qCWarning(audioLog, "closing the take after a failed start: %s", qUtf8Printable(e.message()));
        }
        m_writer.reset();
        m_takeFinals.reset();
        const ASRUpdate dropped = co_await m_recognizer->endDetailed();
        Q_UNUSED(dropped);
        std::rethrow_exception(failure);
    }
    m_mic = std::move(mic);
    m_take = attempt;
    guard.dismiss();
    setState(State::recording);
}

MicrophoneCapture::Handler SpeechRecorder::chunkHandler(std::shared_ptr<AudioFileWriter> writer)
{
    // The audio thread: hand everything on without waiting. The recorder
    // stops the capture before the queue and the recogniser go away.
    SerialQueue *queue = m_writeQueue.get();
    SpeechRecognizer *recognizer = m_recognizer.get();
    return [this, queue, recognizer, writer = std::move(writer)](const MicrophoneCapture::Chunk &chunk) {
        queue->post([writer, samples = chunk.samples] {
            try {
                writer->write(samples);
            } catch (const LarkError &e) {
                // Not counted, so the duration covers only what was written.
                qCWarning(audioLog, "append to the take failed: %s", qUtf8Printable(e.message()));
            }
        });
        recognizer->feed(chunk.samples);
        QMetaObject::invokeMethod(
            this, [this, level = chunk.level] { deliverLevel(level); }, Qt::QueuedConnection);
    };
}

void SpeechRecorder::deliverLevel(float level)
{
    if (m_onLevel) {
        const std::function<void(float)> callback = m_onLevel;
        callback(level);
    }
}

void SpeechRecorder::handle(const ASRUpdate &update, quint64 take)
{
    // Late updates of an ended take are dropped.
    if (!isRecording() || take != m_take)
        return;
    if (update.isFinal) {
        m_finals.append(update);
        m_partial.reset();
    } else {
        m_partial = update;
    }
    emit liveTextChanged();
    if (m_onChange) {
        const std::function<void()> callback = m_onChange;
        callback();
    }
}

QCoro::Task<SpeechRecorder::Take> SpeechRecorder::stop()
{
    if (m_state == State::starting) {
        // The start finds itself cancelled when it resumes.
        ++m_generation;
        setState(State::idle);
        co_return Take{m_finals, 0.0, std::nullopt};
    }
    if (m_state != State::recording)
        co_return Take{m_finals, 0.0, std::nullopt};

    setState(State::stopping);
    m_mic->stop();
    m_mic.reset();
    const ASRUpdate last = co_await m_recognizer->endDetailed();
    // Every final the recogniser produced, including those whose delivery
    // to this thread was still pending when the take stopped: they carry
    // speech recorded before the stop.
    if (m_takeFinals)
        m_finals = m_takeFinals->items();
    m_takeFinals.reset();
    if (!last.text.isEmpty())
        m_finals.append(last);
    m_partial.reset();

    Take take;
    if (std::shared_ptr<AudioFileWriter> writer = std::move(m_writer)) {
        // Finishing the file copies the whole take and flushes it to the
        // disk, which can take long on a slow disk: it runs on the writer's
        // queue, after every append queued before, while the window stays
        // responsive. Should the program quit meanwhile, the queue still
        // runs it before it goes away.
        QFuture<std::pair<std::int64_t, std::optional<QString>>> finishing = m_writeQueue->submit([writer] {
            const std::int64_t frames = writer->frames();
            std::optional<QString> error;
            try {
                writer->close();
            } catch (const FileError &e) {
                error = e.message();
            }
            return std::make_pair(frames, error);
        });
        const auto [frames, error] = co_await finishing;
        if (error) {
            qCCritical(audioLog, "finishing the take failed: %s", qUtf8Printable(*error));
            take.fileError = error;
        }
        take.duration = double(frames) / ASRAudioFormat::sampleRate;
    }
    take.updates = m_finals;
    setState(State::idle);
    emit liveTextChanged();
    co_return take;
}

QCoro::Task<QList<ASRUpdate>> SpeechRecorder::transcribe(QString file, ASRModel model, RecognizerOptions options)
{
    if (m_state == State::transcribing)
        throw SpeechRecorderError::make(SpeechRecorderError::Kind::transcribing);
    if (m_state != State::idle)
        throw TranscribeError::busy();
    setState(State::transcribing);
    StateGuard guard(this, State::transcribing, m_generation);

    co_await m_recognizer->prepare(model, options);
    auto collector = std::make_shared<FinalsCollector>();
    m_recognizer->begin([collector](const ASRUpdate &update) {
        if (update.isFinal)
            collector->append(update);
    });
    SpeechRecognizer *recognizer = m_recognizer.get();
    QFuture<void> reading = QtConcurrent::run(pools::background(), feedFile, file, recognizer);
    // A reading error ends here; the next begin starts the recogniser afresh.
    co_await reading;
    const ASRUpdate last = co_await m_recognizer->endDetailed();

    QList<ASRUpdate> items = collector->items();
    if (!last.text.isEmpty())
        items.append(last);
    co_return items;
}

} // namespace lark
