/*
 * Wraps the sherpa-onnx C interface in one recogniser that holds either an online recogniser with
 * its stream or an offline recogniser with a voice-activity detector. The constructor picks the
 * pair by model kind, has the load tried in a helper process unless the same key succeeded before,
 * and only then creates the objects here. accept feeds samples and returns text as it comes;
 * finish pushes out what is still held and prepares the next take. Token times are made relative
 * to the start of the take by adding where the current segment began.
 */
#include "audio/SherpaRecognizer.h"

#include "audio/SherpaConfig.h"
#include "audio/SherpaProbe.h"
#include "audio/SherpaTokenFile.h"
#include "util/Text.h"

#include <QDir>
#include <algorithm>
#include <limits>
#include <vector>

namespace lark {
namespace {

// The library counts samples in int32, so longer spans are fed in pieces of at most this size.
constexpr int32_t kMaxChunk = std::numeric_limits<int32_t>::max();

// Text and timed tokens of one library result (either family), read and then
// released by the caller.
template <class Result>
ASRUpdate readResult(const Result *r, double baseTime, bool isFinal)
{
    ASRUpdate u;
    u.isFinal = isFinal;
    // A missing result or text gives an empty update that still carries isFinal.
    if (!r || !r->text)
        return u;
    u.text = SherpaRecognizer::normalize(text::nfc(QString::fromUtf8(r->text)));
    if (r->count > 0 && r->tokens_arr && r->timestamps) {
        for (int32_t i = 0; i < r->count; ++i) {
            if (!r->tokens_arr[i])
                continue;
            // The library's times count from the start of the segment, so baseTime shifts them: a
            // token at 0.5 s in a segment that began at 2.0 s gets 2.5 s.
            u.tokens.append(TimedToken{text::nfc(QString::fromUtf8(r->tokens_arr[i])),
                                       baseTime + static_cast<double>(r->timestamps[i])});
        }
    }
    return u;
}

// The library lets some C++ exceptions out of its C functions; one that still
// gets through after the check reads as a null handle.
template <class F>
auto guarded(F create) -> decltype(create())
{
    try {
        return create();
    } catch (...) {
        return nullptr;
    }
}

// Everything that decides whether the files load: which files (and their
// current state) and which hotwords are compiled in.
QString probeKey(const ASRModel &model, const RecognizerOptions &options, bool online)
{
    QStringList files{model.tokens};
    for (const auto &f : {model.encoder, model.decoder, model.joiner, model.ctcModel, model.convFrontend})
        if (f)
            files.append(*f);
    // The tokenizer is a folder, so its vocab.json stands for it in the fingerprint.
    if (model.tokenizerDirectory)
        files.append(QDir(*model.tokenizerDirectory).filePath(QStringLiteral("vocab.json")));
    // The detector file takes part for offline models alone, as an online load never opens it.
    if (!online && model.vad)
        files.append(*model.vad);
    QString hotwords;
    // Hotwords that this model would not use stay out of the key, so editing them does not cause
    // another check.
    if (online ? sherpa::usesOnlineHotwords(model, options) : model.kind == ASRModelKind::qwen3Asr)
        hotwords = recognitionText::hotwordLines(options.hotwords).join(QLatin1Char('\n'));
    // The length written before the hotwords keeps the key unambiguous even when they contain a
    // bar or a line break. The four values go in through one arg call, so a percent sign in a
    // hotword is not taken for a placeholder.
    return QStringLiteral("%1|%2|%3\n%4")
        .arg(asrModelKind::rawValue(model.kind), QString::number(hotwords.size()), hotwords,
             sherpa::filesFingerprint(files));
}

} // namespace

QString SherpaRecognizer::version()
{
    const char *v = SherpaOnnxGetVersionStr();
    return v ? QString::fromUtf8(v) : QString();
}

void SherpaRecognizer::requireSupportedVersion(const QString &found)
{
    if (found != QLatin1String(sherpa::kExpectedVersion))
        throw SherpaError::unsupportedLibrary(found);
}

SherpaRecognizer::SherpaRecognizer(ASRModel model, const RecognizerOptions &options) : m_model(std::move(model))
{
    // Comes before any other library call, because the structures passed later must match the
    // layout that the linked version expects.
    requireSupportedVersion(version());
    if (asrModelKind::isOffline(m_model.kind))
        createOffline(options);
    else
        createOnline(options);
}

SherpaRecognizer::~SherpaRecognizer()
{
    release();
}

void SherpaRecognizer::release()
{
    // The stream goes before the recogniser it was created from. Clearing the pointers afterwards
    // makes a second call do nothing.
    if (m_stream)
        SherpaOnnxDestroyOnlineStream(m_stream);
    if (m_recognizer)
        SherpaOnnxDestroyOnlineRecognizer(m_recognizer);
    if (m_vad)
        SherpaOnnxDestroyVoiceActivityDetector(m_vad);
    if (m_offline)
        SherpaOnnxDestroyOfflineRecognizer(m_offline);
    m_stream = nullptr;
    m_recognizer = nullptr;
    m_vad = nullptr;
    m_offline = nullptr;
}

void SherpaRecognizer::createOnline(const RecognizerOptions &options)
{
    // The rewritten token list lives only until creation is over, whatever
    // its outcome.
    std::optional<sherpa::TokenFile> tokenFile;
    if (sherpa::usesOnlineHotwords(m_model, options))
        tokenFile.emplace(m_model.tokens);
    // Falls back to the model's own list when there is no rewritten one. The helper opens this
    // path from its own process, so the file must exist during the check as well as during the
    // creation below.
    const QString tokens = tokenFile && tokenFile->path() ? *tokenFile->path() : m_model.tokens;
    const auto setup = sherpa::buildOnlineConfig(m_model, options, tokens);

    // The key is built from the model's own token list, not from the rewritten copy.
    const QString key = probeKey(m_model, options, true);
    if (!sherpa::probedBefore(key)) {
        const sherpa::ProbeRequest request{true, m_model, options, tokens};
        // A failure is not remembered, so the next attempt runs the check again.
        if (sherpa::probeLoad(request) != sherpa::ProbeOutcome::loads)
            throw SherpaError::createFailed(m_model.name);
        sherpa::rememberProbe(key);
    }

    m_recognizer = guarded([&] { return SherpaOnnxCreateOnlineRecognizer(&setup->config); });
    if (!m_recognizer)
        throw SherpaError::createFailed(m_model.name);
    m_stream = guarded([&] { return SherpaOnnxCreateOnlineStream(m_recognizer); });
    if (!m_stream) {
        // The destructor does not run when a constructor throws, so the recogniser that was
        // already created must be freed here.
        release();
        throw SherpaError::createFailed(m_model.name);
    }
}

void SherpaRecognizer::createOffline(const RecognizerOptions &options)
{
    // Offline models have no endpoint detection of their own here; without a detector nothing
    // would cut the audio into segments.
    if (!m_model.vad)
        throw SherpaError::missingVAD(m_model.name);
    const auto setup = sherpa::buildOfflineConfig(m_model, options);

    const QString key = probeKey(m_model, options, false);
    if (!sherpa::probedBefore(key)) {
        // The token list is filled in because decode requires it; the helper's offline branch does
        // not use it.
        const sherpa::ProbeRequest request{false, m_model, options, m_model.tokens};
        switch (sherpa::probeLoad(request)) {
        case sherpa::ProbeOutcome::loads: break;
        case sherpa::ProbeOutcome::recognizerFails:
        case sherpa::ProbeOutcome::helperMissing: throw SherpaError::createFailed(m_model.name);
        // Names the detector instead of the model, so the error points at the file that failed.
        case sherpa::ProbeOutcome::detectorFails: throw SherpaError::createFailed(QStringLiteral("silero_vad"));
        }
        sherpa::rememberProbe(key);
    }

    m_offline = guarded([&] { return SherpaOnnxCreateOfflineRecognizer(&setup->config); });
    if (!m_offline)
        throw SherpaError::createFailed(m_model.name);
    m_vad = guarded([&] { return SherpaOnnxCreateVoiceActivityDetector(&setup->vad, 60.0f); });
    if (!m_vad) {
        // Frees the offline recogniser, as the destructor will not run after this throw.
        release();
        throw SherpaError::createFailed(QStringLiteral("silero_vad"));
    }
}

void SherpaRecognizer::feedOnline(std::span<const float> samples)
{
    // The library takes at most an int32 count per call.
    while (!samples.empty()) {
        const auto n = static_cast<int32_t>(std::min<size_t>(samples.size(), kMaxChunk));
        SherpaOnnxOnlineStreamAcceptWaveform(m_stream, sampleRate, samples.data(), n);
        samples = samples.subspan(static_cast<size_t>(n));
    }
    // One feed can make several decoding steps possible, or none; the loop runs until the stream
    // needs more audio.
    while (SherpaOnnxIsOnlineStreamReady(m_recognizer, m_stream))
        SherpaOnnxDecodeOnlineStream(m_recognizer, m_stream);
}

ASRUpdate SherpaRecognizer::onlineResult(bool isFinal)
{
    const SherpaOnnxOnlineRecognizerResult *r = SherpaOnnxGetOnlineStreamResult(m_recognizer, m_stream);
    // readResult copies text and tokens into Qt types, so the library's result can be destroyed
    // right after.
    ASRUpdate u = readResult(r, m_segmentStart, isFinal);
    if (r)
        SherpaOnnxDestroyOnlineRecognizerResult(r);
    return u;
}

std::optional<ASRUpdate> SherpaRecognizer::accept(std::span<const float> samples)
{
    if (m_recognizer && m_stream) {
        feedOnline(samples);
        m_totalSamples += static_cast<qint64>(samples.size());
        // Read before the endpoint test, since the reset below discards the text of the finished
        // utterance.
        ASRUpdate u = onlineResult(false);
        if (SherpaOnnxOnlineStreamIsEndpoint(m_recognizer, m_stream)) {
            SherpaOnnxOnlineStreamReset(m_recognizer, m_stream);
            // The next segment starts where the audio fed so far ends: after 48000 samples that is
            // 3.0 s. This moves on even when the utterance was empty and nothing is returned.
            m_segmentStart = static_cast<double>(m_totalSamples) / sampleRate;
            u.isFinal = true;
        }
        if (u.text.isEmpty())
            return std::nullopt;
        return u;
    }
    if (m_vad) {
        while (!samples.empty()) {
            const auto n = static_cast<int32_t>(std::min<size_t>(samples.size(), kMaxChunk));
            SherpaOnnxVoiceActivityDetectorAcceptWaveform(m_vad, samples.data(), n);
            samples = samples.subspan(static_cast<size_t>(n));
        }
        Drained d = drain();
        if (d.text.isEmpty())
            return std::nullopt;
        // Offline text comes from segments that are already complete, so it is final at once.
        return ASRUpdate{d.text, true, d.tokens};
    }
    return std::nullopt;
}

SherpaRecognizer::Drained SherpaRecognizer::drain()
{
    Drained out;
    if (!m_vad || !m_offline)
        return out;
    QStringList texts;
    // Recognises each queued segment on a stream of its own, oldest first. A segment still being
    // spoken is not in the queue and waits for a later call.
    while (!SherpaOnnxVoiceActivityDetectorEmpty(m_vad)) {
        const SherpaOnnxSpeechSegment *seg = SherpaOnnxVoiceActivityDetectorFront(m_vad);
        ASRUpdate u;
        if (seg && seg->samples && seg->n > 0) {
            if (const SherpaOnnxOfflineStream *s = SherpaOnnxCreateOfflineStream(m_offline)) {
                SherpaOnnxAcceptWaveformOffline(s, sampleRate, seg->samples, seg->n);
                SherpaOnnxDecodeOfflineStream(m_offline, s);
                const SherpaOnnxOfflineRecognizerResult *r = SherpaOnnxGetOfflineStreamResult(s);
                // start is a sample position, so a segment that begins at sample 24000 gets a base
                // time of 1.5 s.
                u = readResult(r, static_cast<double>(seg->start) / sampleRate, true);
                if (r)
                    SherpaOnnxDestroyOfflineRecognizerResult(r);
                SherpaOnnxDestroyOfflineStream(s);
            }
        }
        if (!u.text.isEmpty())
            texts.append(u.text);
        out.tokens.append(u.tokens);
        if (seg)
            SherpaOnnxDestroySpeechSegment(seg);
        // Runs for null or unusable segments too; without it the queue would never become empty
        // and the loop would not end.
        SherpaOnnxVoiceActivityDetectorPop(m_vad);
    }
    out.text = join(texts);
    return out;
}

ASRUpdate SherpaRecognizer::finish()
{
    if (m_recognizer && m_stream) {
        // Trailing silence lets the model emit what its look-ahead still holds.
        const std::vector<float> silence(static_cast<size_t>(finishPaddingSamples(m_model)), 0.0f);
        SherpaOnnxOnlineStreamAcceptWaveform(m_stream, sampleRate, silence.data(),
                                             static_cast<int32_t>(silence.size()));
        // Tells the library that no more audio follows, so the last frames can be decoded. The
        // result must be read before resetStream replaces the stream.
        SherpaOnnxOnlineStreamInputFinished(m_stream);
        while (SherpaOnnxIsOnlineStreamReady(m_recognizer, m_stream))
            SherpaOnnxDecodeOnlineStream(m_recognizer, m_stream);
        ASRUpdate u = onlineResult(true);
        resetStream();
        return u;
    }
    if (m_vad) {
        // Closes a segment that is still open, so speech that runs up to the end of the take is
        // recognised by drain. The reset must come after drain, or that segment would be lost.
        SherpaOnnxVoiceActivityDetectorFlush(m_vad);
        Drained d = drain();
        SherpaOnnxVoiceActivityDetectorReset(m_vad);
        return ASRUpdate{d.text, true, d.tokens};
    }
    return ASRUpdate{QString(), true, {}};
}

qint64 SherpaRecognizer::finishPaddingSamples(const ASRModel &model)
{
    // The rate gives 16 samples per millisecond: a 480 ms chunk needs (480 + 300) * 16 = 12480
    // zeros, and a model without a known chunk length gets 4800.
    return (static_cast<qint64>(model.chunkMilliseconds().value_or(0)) + 300) * (sampleRate / 1000);
}

void SherpaRecognizer::resetStream()
{
    // Both counters start again, so token times in the new take count from zero.
    m_totalSamples = 0;
    m_segmentStart = 0;
    if (m_vad) {
        SherpaOnnxVoiceActivityDetectorReset(m_vad);
        return;
    }
    if (m_recognizer) {
        // The new stream is created before the old one is destroyed; if creation returns null, the
        // old one stays and m_stream does not dangle.
        if (const SherpaOnnxOnlineStream *fresh = SherpaOnnxCreateOnlineStream(m_recognizer)) {
            if (m_stream)
                SherpaOnnxDestroyOnlineStream(m_stream);
            m_stream = fresh;
        }
    }
}

} // namespace lark
