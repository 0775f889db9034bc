/*
 * Turns a model description and the user's options into the filled structs that sherpa-onnx reads.
 * The setup object is allocated first, then its config is filled with pointers to strings held by
 * the CStrings beside it, so the config is usable only while its setup lives. Fields not assigned
 * here keep the zero or null of the value-initialised struct. The predicates decide about beam
 * search and hotwords in one place, and the streaming builder follows them.
 */
#include "audio/SherpaConfig.h"

#include "audio/RecognitionText.h"

#include <algorithm>
#include <limits>

namespace lark::sherpa {

const char *CStrings::add(const QString &text)
{
    // The UTF-8 copy selects the QByteArray overload, which does the storing.
    return add(text.toUtf8());
}

const char *CStrings::add(const QByteArray &bytes)
{
    m_strings.push_back(bytes);
    // A deque never moves its elements on push_back, and QByteArray keeps its
    // bytes on the heap, so the pointer stays valid.
    return m_strings.back().constData();
}

const char *CStrings::add(const std::optional<QString> &text)
{
    // An absent path stays null instead of becoming an empty string.
    return text ? add(*text) : nullptr;
}

int32_t atLeastOne(qint64 value)
{
    // Clamping happens in 64 bits, before the narrowing cast: 0 becomes 1, and 5000000000 becomes
    // 2147483647 rather than a wrapped value.
    return static_cast<int32_t>(std::clamp<qint64>(value, 1, std::numeric_limits<int32_t>::max()));
}

bool usesBeamSearch(const ASRModel &model, const RecognizerOptions &options)
{
    // Any other decoding text, including a misspelt one, ends up as greedy search in
    // buildOnlineConfig.
    return model.kind == ASRModelKind::zipformerTransducer
        && options.decodingMethod == QLatin1String("modified_beam_search");
}

bool usesOnlineHotwords(const ASRModel &model, const RecognizerOptions &options)
{
    // Text that yields no hotword lines counts as no hotwords, even under beam search.
    return usesBeamSearch(model, options) && !recognitionText::hotwordLines(options.hotwords).isEmpty();
}

std::unique_ptr<OnlineSetup> buildOnlineConfig(const ASRModel &model, const RecognizerOptions &options,
                                               const QString &tokensPath)
{
    auto setup = std::make_unique<OnlineSetup>();
    SherpaOnnxOnlineRecognizerConfig &c = setup->config;
    CStrings &s = setup->strings;
    const bool beam = usesBeamSearch(model, options);
    const bool hotwords = usesOnlineHotwords(model, options);

    c.feat_config.sample_rate = 16000;
    c.feat_config.feature_dim = 80;
    switch (model.kind) {
    case ASRModelKind::paraformer:
        c.model_config.paraformer.encoder = s.add(model.encoder);
        c.model_config.paraformer.decoder = s.add(model.decoder);
        break;
    case ASRModelKind::zipformerTransducer:
        c.model_config.transducer.encoder = s.add(model.encoder);
        c.model_config.transducer.decoder = s.add(model.decoder);
        c.model_config.transducer.joiner = s.add(model.joiner);
        break;
    case ASRModelKind::zipformer2Ctc: c.model_config.zipformer2_ctc.model = s.add(model.ctcModel); break;
    // Another kind leaves the model paths null.
    default: break;
    }
    c.model_config.tokens = s.add(tokensPath);
    c.model_config.num_threads = atLeastOne(options.numThreads);
    c.model_config.provider = s.add(QStringLiteral("cpu"));
    c.model_config.debug = 0;
    // The unit is needed only for splitting hotwords into tokens.
    c.model_config.modeling_unit = hotwords ? s.add(QStringLiteral("cjkchar")) : nullptr;
    c.decoding_method = s.add(beam ? QStringLiteral("modified_beam_search") : QStringLiteral("greedy_search"));
    c.max_active_paths = atLeastOne(options.maxActivePaths);
    c.enable_endpoint = 1;
    c.rule1_min_trailing_silence = options.rule1MinTrailingSilence;
    c.rule2_min_trailing_silence = options.rule2MinTrailingSilence;
    c.rule3_min_utterance_length = options.rule3MinUtteranceLength;
    if (hotwords) {
        // Every line ends in a newline, the last one too: hotwords "a" and "b" give "a\nb\n", 4
        // bytes.
        const QByteArray buf =
            (recognitionText::hotwordLines(options.hotwords).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        c.hotwords_buf = s.add(buf);
        // The size is in UTF-8 bytes, not characters; a common Chinese character counts as 3.
        c.hotwords_buf_size =
            static_cast<int32_t>(std::min<qsizetype>(buf.size(), std::numeric_limits<int32_t>::max()));
        c.hotwords_score = options.hotwordsScore;
    }
    return setup;
}

std::unique_ptr<OfflineSetup> buildOfflineConfig(const ASRModel &model, const RecognizerOptions &options)
{
    auto setup = std::make_unique<OfflineSetup>();
    SherpaOnnxOfflineRecognizerConfig &c = setup->config;
    CStrings &s = setup->strings;

    c.feat_config.sample_rate = 16000;
    c.feat_config.feature_dim = 80;
    switch (model.kind) {
    case ASRModelKind::fireRedAsr:
        c.model_config.fire_red_asr.encoder = s.add(model.encoder);
        c.model_config.fire_red_asr.decoder = s.add(model.decoder);
        c.model_config.tokens = s.add(model.tokens);
        break;
    case ASRModelKind::fireRedAsrCtc:
        c.model_config.fire_red_asr_ctc.model = s.add(model.ctcModel);
        c.model_config.tokens = s.add(model.tokens);
        break;
    case ASRModelKind::qwen3Asr: {
        auto &q = c.model_config.qwen3_asr;
        q.conv_frontend = s.add(model.convFrontend);
        q.encoder = s.add(model.encoder);
        q.decoder = s.add(model.decoder);
        q.tokenizer = s.add(model.tokenizerDirectory);
        // These generation settings are fixed, not user options; the near-zero temperature makes
        // the output practically deterministic.
        q.max_total_len = 512;
        q.max_new_tokens = 128;
        q.temperature = 0.000001f;
        q.top_p = 0.8f;
        q.seed = 42;
        const QStringList lines = recognitionText::hotwordLines(options.hotwords);
        // This model takes its hotwords as one comma-separated string, whatever decoding method
        // the options name.
        q.hotwords = lines.isEmpty() ? nullptr : s.add(lines.join(QLatin1Char(',')));
        c.model_config.tokens = nullptr;
        break;
    }
    default: break;
    }
    c.model_config.num_threads = atLeastOne(options.numThreads);
    c.model_config.debug = 0;
    c.model_config.provider = s.add(QStringLiteral("cpu"));
    c.decoding_method = s.add(QStringLiteral("greedy_search"));

    SherpaOnnxVadModelConfig &v = setup->vad;
    v.silero_vad.model = s.add(model.vad);
    v.silero_vad.threshold = 0.5f;
    // The offline path has no endpoint rules, so rule 2's silence ends a segment here instead.
    v.silero_vad.min_silence_duration = options.rule2MinTrailingSilence;
    v.silero_vad.min_speech_duration = 0.25f;
    v.silero_vad.window_size = 512;
    // Rule 3 becomes the longest segment, with a floor of 5 s: 20 stays 20, 3 becomes 5.
    v.silero_vad.max_speech_duration = options.rule3MinUtteranceLength > 5.0f ? options.rule3MinUtteranceLength : 5.0f;
    v.sample_rate = 16000;
    v.num_threads = 1;
    v.provider = s.add(QStringLiteral("cpu"));
    v.debug = 0;
    return setup;
}

} // namespace lark::sherpa
