/*
 * Checks how a model and the recognizer options are turned into the C structs that sherpa-onnx
 * takes, for streaming and for offline kinds. Two fixtures supply a model of a given kind with
 * predictable paths and a set of options that all differ from the defaults; the builders combine
 * them into a setup, and the tests read the fields of its config. The C strings in that config are
 * read while the setup is still held. Fields that a kind does not use are expected to be null or
 * zero, so a value written to the wrong place is caught as well as a missing one.
 */
#include "audio/SherpaConfig.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::sherpa;

namespace {

// Fills in the paths that belong to the kind and leaves the others unset. No file is created,
// since these tests only compare the paths as text.
ASRModel model(ASRModelKind kind, const QString &name = QStringLiteral("m"))
{
    const QString d = QStringLiteral("/models/") + name;
    ASRModel m;
    m.name = name;
    m.directory = d;
    m.kind = kind;
    // Set for every kind, Qwen included, although the offline test expects the Qwen config to
    // leave its tokens field null.
    m.tokens = d + "/tokens.txt";
    switch (kind) {
    // A transducer has an encoder and a decoder like the two kinds below, plus a joiner, so it
    // falls through to share their paths.
    case ASRModelKind::zipformerTransducer: m.joiner = d + "/joiner.onnx"; [[fallthrough]];
    case ASRModelKind::paraformer:
    case ASRModelKind::fireRedAsr:
        m.encoder = d + "/encoder.onnx";
        m.decoder = d + "/decoder.onnx";
        break;
    case ASRModelKind::zipformer2Ctc:
    case ASRModelKind::fireRedAsrCtc: m.ctcModel = d + "/model.onnx"; break;
    case ASRModelKind::qwen3Asr:
        m.encoder = d + "/encoder.int8.onnx";
        m.decoder = d + "/decoder.int8.onnx";
        m.convFrontend = d + "/conv_frontend.onnx";
        m.tokenizerDirectory = d + "/tokenizer";
        break;
    }
    // Only offline kinds get a voice detector model; buildOfflineConfig puts this path into the
    // detector config next to the recognizer config.
    if (asrModelKind::isOffline(kind))
        m.vad = QStringLiteral("/models/silero_vad.onnx");
    return m;
}

RecognizerOptions beamWithHotwords()
{
    RecognizerOptions o;
    o.decodingMethod = QStringLiteral("modified_beam_search");
    // The outer spaces and the blank line are there to be removed: the streaming config should get
    // "你好\n世界\n" and the Qwen config "你好,世界".
    o.hotwords = QString::fromUtf8("  你好  \n\n世界");
    o.hotwordsScore = 2.5f;
    o.maxActivePaths = 6;
    o.numThreads = 3;
    o.rule1MinTrailingSilence = 2.0f;
    o.rule2MinTrailingSilence = 1.0f;
    o.rule3MinUtteranceLength = 15.0f;
    return o;
}

// nullptr-safe text of a C string field.
std::optional<std::string> str(const char *p)
{
    // Building a std::string from a null pointer is undefined. An empty optional lets an unset
    // field fail its comparison cleanly and keeps null apart from empty text.
    if (!p)
        return std::nullopt;
    return std::string(p);
}

// The expected side of a comparison with str(), wrapped in the same optional type. The argument
// must not be null.
std::optional<std::string> s(const char *p)
{
    return std::string(p);
}

// Every byte of a struct is zero (the fields we never set).
template <class T>
bool allZero(const T &v)
{
    // Any object may be read through unsigned char. Padding bytes are looked at too, so a struct
    // passes only if its whole memory is zero, not just its named fields.
    const auto *b = reinterpret_cast<const unsigned char *>(&v);
    for (size_t i = 0; i < sizeof v; ++i)
        if (b[i])
            return false;
    return true;
}

} // namespace

TEST(SherpaConfig, TransducerWithHotwordsUsesBeamSearchAndCharacterUnits)
{
    const ASRModel m = model(ASRModelKind::zipformerTransducer);
    // The tokens path is passed separately from the model, and the config must carry this one and
    // not m.tokens. This lets a caller supply a different token table.
    const auto setup = buildOnlineConfig(m, beamWithHotwords(), "/tmp/tokens-X.txt");
    const SherpaOnnxOnlineRecognizerConfig &c = setup->config;
    EXPECT_EQ(c.feat_config.sample_rate, 16000);
    EXPECT_EQ(c.feat_config.feature_dim, 80);
    EXPECT_EQ(str(c.model_config.transducer.encoder), s("/models/m/encoder.onnx"));
    EXPECT_EQ(str(c.model_config.transducer.decoder), s("/models/m/decoder.onnx"));
    EXPECT_EQ(str(c.model_config.transducer.joiner), s("/models/m/joiner.onnx"));
    EXPECT_TRUE(allZero(c.model_config.paraformer));
    EXPECT_TRUE(allZero(c.model_config.zipformer2_ctc));
    EXPECT_EQ(str(c.model_config.tokens), s("/tmp/tokens-X.txt"));
    EXPECT_EQ(c.model_config.num_threads, 3);
    EXPECT_EQ(str(c.model_config.provider), s("cpu"));
    EXPECT_EQ(c.model_config.debug, 0);
    // The unit is set only when hotwords are in use; the next test expects null here for the cases
    // without them.
    EXPECT_EQ(str(c.model_config.modeling_unit), s("cjkchar"));
    EXPECT_EQ(c.model_config.model_type, nullptr);
    EXPECT_EQ(c.model_config.bpe_vocab, nullptr);
    EXPECT_EQ(c.model_config.tokens_buf, nullptr);
    EXPECT_EQ(c.model_config.tokens_buf_size, 0);
    EXPECT_TRUE(allZero(c.model_config.nemo_ctc));
    EXPECT_TRUE(allZero(c.model_config.t_one_ctc));
    EXPECT_EQ(str(c.decoding_method), s("modified_beam_search"));
    EXPECT_EQ(c.max_active_paths, 6);
    EXPECT_EQ(c.enable_endpoint, 1);
    EXPECT_FLOAT_EQ(c.rule1_min_trailing_silence, 2.0f);
    EXPECT_FLOAT_EQ(c.rule2_min_trailing_silence, 1.0f);
    EXPECT_FLOAT_EQ(c.rule3_min_utterance_length, 15.0f);
    EXPECT_EQ(c.hotwords_file, nullptr);
    EXPECT_EQ(str(c.hotwords_buf), s("你好\n世界\n"));
    EXPECT_EQ(c.hotwords_buf_size, static_cast<int32_t>(std::strlen("你好\n世界\n")));
    // Each character takes three bytes in UTF-8, so a line is 2 * 3 + 1 = 7 bytes and two lines
    // make 14. The size leaves out the terminating zero.
    EXPECT_EQ(c.hotwords_buf_size, 14);
    EXPECT_FLOAT_EQ(c.hotwords_score, 2.5f);
    EXPECT_TRUE(allZero(c.ctc_fst_decoder_config));
    EXPECT_EQ(c.rule_fsts, nullptr);
    EXPECT_EQ(c.rule_fars, nullptr);
    EXPECT_EQ(c.blank_penalty, 0.0f);
    EXPECT_TRUE(allZero(c.hr));
}

// Hotwords need three things at once: a transducer, the beam search method and at least one
// non-blank line. Each case lacks one of them.
TEST(SherpaConfig, OtherStreamingKindsDecodeGreedilyWithoutHotwords)
{
    struct Case {
        ASRModelKind kind;
        RecognizerOptions options;
    };
    RecognizerOptions transducerGreedy = beamWithHotwords();
    transducerGreedy.decodingMethod = QStringLiteral("beam"); // any other text decodes greedily
    RecognizerOptions beamNoHotwords = beamWithHotwords();
    // Not an empty string, but each line is only white space, so no hotword is left after
    // trimming.
    beamNoHotwords.hotwords = QStringLiteral(" \n\t\n");
    const Case cases[] = {
        {ASRModelKind::paraformer, beamWithHotwords()},
        {ASRModelKind::zipformer2Ctc, beamWithHotwords()},
        {ASRModelKind::zipformerTransducer, transducerGreedy},
        {ASRModelKind::zipformerTransducer, beamNoHotwords},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(asrModelKind::rawValue(cs.kind).toStdString() + " " + cs.options.decodingMethod.toStdString());
        const ASRModel m = model(cs.kind);
        // Beam search does not depend on hotwords: a transducer with blank hotwords keeps it.
        // Paraformer and CTC models decode greedily even though their options ask for beam search.
        const bool beam =
            cs.options.decodingMethod == "modified_beam_search" && cs.kind == ASRModelKind::zipformerTransducer;
        EXPECT_FALSE(usesOnlineHotwords(m, cs.options));
        const auto setup = buildOnlineConfig(m, cs.options, m.tokens);
        const auto &c = setup->config;
        EXPECT_EQ(str(c.decoding_method), s(beam ? "modified_beam_search" : "greedy_search"));
        EXPECT_EQ(c.model_config.modeling_unit, nullptr);
        EXPECT_EQ(c.hotwords_buf, nullptr);
        EXPECT_EQ(c.hotwords_buf_size, 0);
        // The options still hold a score of 2.5, but it is not passed on without hotwords.
        EXPECT_EQ(c.hotwords_score, 0.0f);
        EXPECT_EQ(str(c.model_config.tokens), s("/models/m/tokens.txt"));
        if (cs.kind == ASRModelKind::paraformer) {
            EXPECT_EQ(str(c.model_config.paraformer.encoder), s("/models/m/encoder.onnx"));
            EXPECT_EQ(str(c.model_config.paraformer.decoder), s("/models/m/decoder.onnx"));
            EXPECT_TRUE(allZero(c.model_config.transducer));
        } else if (cs.kind == ASRModelKind::zipformer2Ctc) {
            EXPECT_EQ(str(c.model_config.zipformer2_ctc.model), s("/models/m/model.onnx"));
            EXPECT_TRUE(allZero(c.model_config.transducer));
            EXPECT_TRUE(allZero(c.model_config.paraformer));
        }
    }
}

TEST(SherpaConfig, IntegerOptionsAreAtLeastOneAndFitTheCApi)
{
    struct Case {
        qint64 in;
        int32_t out;
    };
    // Values below 1 are raised to 1 and large ones stop at the int32 maximum. A plain cast would
    // wrap 5000000000 to 705032704, which still looks like a valid count.
    const Case cases[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {5000000000LL, 2147483647}};
    for (const Case &c : cases) {
        RecognizerOptions o;
        o.numThreads = c.in;
        o.maxActivePaths = c.in;
        const ASRModel online = model(ASRModelKind::zipformer2Ctc);
        const auto on = buildOnlineConfig(online, o, online.tokens);
        EXPECT_EQ(on->config.model_config.num_threads, c.out) << c.in;
        EXPECT_EQ(on->config.max_active_paths, c.out) << c.in;
        // Only the thread count is compared here, because the offline config leaves the beam width
        // at 0.
        const auto off = buildOfflineConfig(model(ASRModelKind::fireRedAsrCtc), o);
        EXPECT_EQ(off->config.model_config.num_threads, c.out) << c.in;
    }
}

TEST(SherpaConfig, OfflineKindsAndTheirDetector)
{
    for (ASRModelKind kind : {ASRModelKind::fireRedAsr, ASRModelKind::fireRedAsrCtc, ASRModelKind::qwen3Asr}) {
        SCOPED_TRACE(asrModelKind::rawValue(kind).toStdString());
        const ASRModel m = model(kind);
        // The options ask for beam search with hotwords, yet each offline kind is expected to
        // decode greedily, and only Qwen receives the hotwords.
        const auto setup = buildOfflineConfig(m, beamWithHotwords());
        const SherpaOnnxOfflineRecognizerConfig &c = setup->config;
        const SherpaOnnxOfflineModelConfig &mc = c.model_config;
        EXPECT_EQ(c.feat_config.sample_rate, 16000);
        EXPECT_EQ(c.feat_config.feature_dim, 80);
        EXPECT_EQ(mc.num_threads, 3);
        EXPECT_EQ(mc.debug, 0);
        EXPECT_EQ(str(mc.provider), s("cpu"));
        EXPECT_EQ(str(c.decoding_method), s("greedy_search"));
        // Beam width, hotword score and endpoint rules of streaming models play no part.
        EXPECT_EQ(c.max_active_paths, 0);
        EXPECT_EQ(c.hotwords_score, 0.0f);
        EXPECT_EQ(c.hotwords_file, nullptr);
        EXPECT_TRUE(allZero(c.lm_config));
        EXPECT_TRUE(allZero(c.hr));
        EXPECT_EQ(mc.modeling_unit, nullptr);
        EXPECT_EQ(mc.model_type, nullptr);
        EXPECT_TRUE(allZero(mc.transducer));
        EXPECT_TRUE(allZero(mc.whisper));
        EXPECT_TRUE(allZero(mc.sense_voice));
        EXPECT_TRUE(allZero(mc.funasr_nano));
        EXPECT_TRUE(allZero(mc.cohere_transcribe));
        switch (kind) {
        case ASRModelKind::fireRedAsr:
            EXPECT_EQ(str(mc.fire_red_asr.encoder), s("/models/m/encoder.onnx"));
            EXPECT_EQ(str(mc.fire_red_asr.decoder), s("/models/m/decoder.onnx"));
            EXPECT_EQ(str(mc.tokens), s("/models/m/tokens.txt"));
            EXPECT_TRUE(allZero(mc.fire_red_asr_ctc));
            EXPECT_TRUE(allZero(mc.qwen3_asr));
            break;
        case ASRModelKind::fireRedAsrCtc:
            EXPECT_EQ(str(mc.fire_red_asr_ctc.model), s("/models/m/model.onnx"));
            EXPECT_EQ(str(mc.tokens), s("/models/m/tokens.txt"));
            EXPECT_TRUE(allZero(mc.fire_red_asr));
            EXPECT_TRUE(allZero(mc.qwen3_asr));
            break;
        // The loop passes just three kinds, so this branch is Qwen. It uses a tokenizer directory
        // in place of a tokens file.
        default:
            EXPECT_EQ(str(mc.qwen3_asr.conv_frontend), s("/models/m/conv_frontend.onnx"));
            EXPECT_EQ(str(mc.qwen3_asr.encoder), s("/models/m/encoder.int8.onnx"));
            EXPECT_EQ(str(mc.qwen3_asr.decoder), s("/models/m/decoder.int8.onnx"));
            EXPECT_EQ(str(mc.qwen3_asr.tokenizer), s("/models/m/tokenizer"));
            // These generation settings are fixed and match none of the recognizer options, so
            // changing the options must not move them.
            EXPECT_EQ(mc.qwen3_asr.max_total_len, 512);
            EXPECT_EQ(mc.qwen3_asr.max_new_tokens, 128);
            EXPECT_FLOAT_EQ(mc.qwen3_asr.temperature, 0.000001f);
            EXPECT_FLOAT_EQ(mc.qwen3_asr.top_p, 0.8f);
            EXPECT_EQ(mc.qwen3_asr.seed, 42);
            // The C field takes one string, so the trimmed lines are joined with commas and not
            // with the line breaks of the streaming buffer.
            EXPECT_EQ(str(mc.qwen3_asr.hotwords), s("你好,世界"));
            EXPECT_EQ(mc.tokens, nullptr);
            EXPECT_TRUE(allZero(mc.fire_red_asr));
            EXPECT_TRUE(allZero(mc.fire_red_asr_ctc));
            break;
        }
        const SherpaOnnxVadModelConfig &v = setup->vad;
        EXPECT_EQ(str(v.silero_vad.model), s("/models/silero_vad.onnx"));
        EXPECT_FLOAT_EQ(v.silero_vad.threshold, 0.5f);
        EXPECT_FLOAT_EQ(v.silero_vad.min_silence_duration, 1.0f);
        EXPECT_FLOAT_EQ(v.silero_vad.min_speech_duration, 0.25f);
        EXPECT_EQ(v.silero_vad.window_size, 512);
        // Comes from rule3MinUtteranceLength, which is 15 in the fixture. For streaming models the
        // same option is an endpoint rule; here it limits the length of a speech segment.
        EXPECT_FLOAT_EQ(v.silero_vad.max_speech_duration, 15.0f);
        EXPECT_EQ(v.sample_rate, 16000);
        // The detector stays at one thread although the options ask for three.
        EXPECT_EQ(v.num_threads, 1);
        EXPECT_EQ(str(v.provider), s("cpu"));
        EXPECT_EQ(v.debug, 0);
        EXPECT_TRUE(allZero(v.ten_vad));
    }
}

// The segment limit is the rule 3 length but at least 5: a value of 3 is raised to 5, while 5 and
// 20 pass unchanged. Blank hotwords must give a null pointer, not an empty string.
TEST(SherpaConfig, QwenWithoutHotwordsAndShortSegmentLimit)
{
    RecognizerOptions o;
    o.hotwords = QStringLiteral(" \n ");
    struct Case {
        float rule3;
        float maxSpeech;
    };
    for (const Case c : {Case{3.0f, 5.0f}, Case{5.0f, 5.0f}, Case{20.0f, 20.0f}}) {
        o.rule3MinUtteranceLength = c.rule3;
        const auto setup = buildOfflineConfig(model(ASRModelKind::qwen3Asr), o);
        EXPECT_EQ(setup->config.model_config.qwen3_asr.hotwords, nullptr);
        EXPECT_FLOAT_EQ(setup->vad.silero_vad.max_speech_duration, c.maxSpeech) << c.rule3;
    }
}

TEST(SherpaConfig, StringsOutliveTheBuilderAndSurviveGrowth)
{
    CStrings strings;
    std::vector<const char *> ptrs;
    // Each QString is a temporary that is gone after its statement, so the pointer has to refer to
    // a copy held by the CStrings object. Adding 200 makes the store grow while earlier pointers
    // are in use; a store that moved its short strings would leave them dangling.
    for (int i = 0; i < 200; ++i)
        ptrs.push_back(strings.add(QString::number(i)));
    // Read back only after the last add, so that damage done by later growth to an early pointer
    // is seen.
    for (int i = 0; i < 200; ++i)
        EXPECT_STREQ(ptrs[static_cast<size_t>(i)], std::to_string(i).c_str());
    // An unset path becomes a null pointer, the same as a C field that was never filled in.
    EXPECT_EQ(strings.add(std::optional<QString>{}), nullptr);
}
