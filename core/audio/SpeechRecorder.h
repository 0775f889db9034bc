#pragma once
// The application's one recorder, shared by the practice modules. A take
// captures the microphone, appends every chunk to the take's "audio.m4a" on
// the writer thread ("lark.audio-writer"), and recognises it live on the
// recogniser's thread ("emberline.asr"); the results come back here, on the
// GUI thread, as the live caption. stop() hands back the final results and
// the recorded length. A saved take can be recognised again (re-transcription)
// with the same recogniser.
//
// Lives on the GUI thread and must outlive its running coroutines. One take
// or re-transcription at a time: overlapping calls fail with a clear error
// and leave the running one intact.
#include "audio/ASRModel.h"
#include "audio/ASRUpdate.h"
#include "audio/CaptureBackend.h"
#include "audio/MicrophoneCapture.h"
#include "audio/RecognizerOptions.h"
#include "audio/SpeechRecognizer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lark {

// The final results of a take or a re-transcription, appended on the
// recogniser's thread and read on the GUI thread.
class FinalsCollector {
public:
    void append(const ASRUpdate &update);
    QList<ASRUpdate> items() const;

private:
    mutable std::mutex m_lock;
    QList<ASRUpdate> m_items;
};

class AudioFileWriter;
class SerialQueue;

class SpeechRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)

public:
    enum class State { idle, starting, recording, stopping, transcribing };
    Q_ENUM(State)

    // What stop() hands back.
    struct Take {
        QList<ASRUpdate> updates;
        double duration = 0; // seconds: samples written / 16000
        // Set when the audio file could not be finished (for example a full
        // disk): the file on disk is then incomplete.
        std::optional<QString> fileError;
    };

    // The real microphone and a new recogniser service.
    explicit SpeechRecorder(QObject *parent = nullptr);
    SpeechRecorder(CaptureBackend backend, std::unique_ptr<SpeechRecognizer> recognizer, QObject *parent = nullptr);
    ~SpeechRecorder() override;

    // The final results of the take so far, then the latest partial one, one
    // space between neighbours.
    QString liveText() const { return caption(m_finals, m_partial); }
    // The texts of the finals, then of the partial if any, one space between
    // neighbours (an empty text still gets its separator).
    static QString caption(const QList<ASRUpdate> &finals, const std::optional<ASRUpdate> &partial);
    bool isRecording() const { return m_state == State::recording; }
    State state() const { return m_state; }
    // Of the running take, or of the last one until the next start.
    const QList<ASRUpdate> &finals() const { return m_finals; }
    const std::optional<ASRUpdate> &partial() const { return m_partial; }
    // Forgets the results of the last take, so that nothing of an abandoned
    // take stays in the caption. Does nothing while a take or a
    // re-transcription is under way: their results are not the caller's.
    void clearFinals();
    SpeechRecognizer &recognizer() { return *m_recognizer; }
    // The running take's capture; null otherwise.
    const MicrophoneCapture *mic() const { return m_mic.get(); }

    // Called after every recogniser update the take accepts. Never cleared by
    // the recorder.
    void setOnChange(std::function<void()> callback) { m_onChange = std::move(callback); }
    const std::function<void()> &onChange() const { return m_onChange; }
    // Called with the level (0 ... 1) of every captured chunk.
    void setOnLevel(std::function<void(float)> callback) { m_onLevel = std::move(callback); }
    const std::function<void(float)> &onLevel() const { return m_onLevel; }

    // Starts a take writing to audioPath; returns once capture runs. Throws
    // AudioFrontEndError::permissionDenied (before anything else happens),
    // the recogniser's SherpaError, the writer's FileError, the capture's
    // error (the file is then closed and left on disk), or
    // SpeechRecorderError when a take, a start, a stop or a
    // re-transcription is under way, or when stop() came first.
    QCoro::Task<void> start(ASRModel model, RecognizerOptions options, bool voiceProcessing, QString audioPath);
    // Ends the take. Without one, returns the current finals and 0. Called
    // while a start is still under way, it cancels that start.
    QCoro::Task<Take> stop();
    // Recognises a saved audio file and returns its final results; the take's
    // own results are left alone. Throws TranscribeError::busy during a take,
    // SpeechRecorderError::transcribing during another re-transcription, the
    // recogniser's error, or the reader's error.
    QCoro::Task<QList<ASRUpdate>> transcribe(QString file, ASRModel model, RecognizerOptions options);

signals:
    void stateChanged(lark::SpeechRecorder::State state);
    void isRecordingChanged(bool isRecording);
    void liveTextChanged();

private:
    class StateGuard;

    void setState(State state);
    void handle(const ASRUpdate &update, quint64 take);
    void deliverLevel(float level);
    MicrophoneCapture::Handler chunkHandler(std::shared_ptr<AudioFileWriter> writer);
    void throwUnlessStarting(quint64 attempt) const;

    CaptureBackend m_backend;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::unique_ptr<SerialQueue> m_writeQueue;
    std::unique_ptr<MicrophoneCapture> m_mic;
    std::shared_ptr<AudioFileWriter> m_writer;
    // Every final of the running take, in the recogniser's order.
    std::shared_ptr<FinalsCollector> m_takeFinals;
    QList<ASRUpdate> m_finals;
    std::optional<ASRUpdate> m_partial;
    State m_state = State::idle;
    // Counts starts; a stop during a start moves it on, which cancels that
    // start. m_take is the count of the take that is recording.
    quint64 m_generation = 0;
    quint64 m_take = 0;
    std::function<void()> m_onChange;
    std::function<void(float)> m_onLevel;
};

} // namespace lark
