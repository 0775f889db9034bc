#pragma once
// On-device recognition of 16 kHz mono samples with one installed model.
// Streaming models decode every chunk and cut utterances at endpoints; offline
// models recognise the speech segments a silero voice-activity detector cuts.
// Not thread-safe: the recogniser service calls it from its one worker thread.
#include "audio/ASRModel.h"
#include "audio/ASRUpdate.h"
#include "audio/RecognitionEngine.h"
#include "audio/RecognitionText.h"
#include "audio/RecognizerOptions.h"
#include "audio/SherpaError.h"
#include "audio/SherpaOnnxApi.h"

#include <optional>
#include <span>

namespace lark {

class SherpaRecognizer final : public RecognitionEngine {
public:
    static constexpr int sampleRate = 16000;

    // The linked library's version text.
    static QString version();
    // Refuses (SherpaError::unsupportedLibrary) any version other than the
    // one our declarations describe.
    static void requireSupportedVersion(const QString &found);

    // Loads the model; may take seconds. Throws SherpaError.
    SherpaRecognizer(ASRModel model, const RecognizerOptions &options);
    ~SherpaRecognizer() override;
    SherpaRecognizer(const SherpaRecognizer &) = delete;
    SherpaRecognizer &operator=(const SherpaRecognizer &) = delete;

    // Zero samples appended by finish() to a streaming take: the model's
    // chunk length (if its names give one) plus 300 ms.
    static qint64 finishPaddingSamples(const ASRModel &model);

    // Feeds one chunk; the update it produced, if any.
    std::optional<ASRUpdate> accept(std::span<const float> samples) override;
    // Ends the take: the last final update (possibly empty); ready for a new take.
    ASRUpdate finish() override;
    // Starts a new take.
    void resetStream() override;

    const ASRModel &model() const override { return m_model; }
    bool isStreaming() const { return m_recognizer != nullptr; }

    // Text helpers, see RecognitionText.h.
    static QString normalize(const QString &text) { return recognitionText::normalize(text); }
    static QString join(const QStringList &parts) { return recognitionText::join(parts); }
    static bool isCJK(const QString &character) { return recognitionText::isCJK(character); }
    static std::optional<QString> hotwordFriendlyTokens(const QString &tokenList)
    {
        return recognitionText::hotwordFriendlyTokens(tokenList);
    }

private:
    struct Drained {
        QString text;
        QList<TimedToken> tokens;
    };

    void createOnline(const RecognizerOptions &options);
    void createOffline(const RecognizerOptions &options);
    void release();
    void feedOnline(std::span<const float> samples);
    ASRUpdate onlineResult(bool isFinal);
    Drained drain();

    ASRModel m_model;
    const SherpaOnnxOnlineRecognizer *m_recognizer = nullptr;
    const SherpaOnnxOnlineStream *m_stream = nullptr;
    const SherpaOnnxOfflineRecognizer *m_offline = nullptr;
    const SherpaOnnxVoiceActivityDetector *m_vad = nullptr;
    qint64 m_totalSamples = 0;
    double m_segmentStart = 0;
};

} // namespace lark
