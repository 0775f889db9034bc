/*
 * Declares the C types and functions through which a streaming recogniser, an offline recogniser
 * and a voice-activity detector are created, fed and released. All three follow a similar course:
 * a filled config goes to a create function, which returns an opaque handle; audio is pushed in,
 * results are taken out, and both go back through their matching destroy functions. The
 * recognisers put a stream between handle and audio, while the detector takes samples directly and
 * yields speech segments. Member order and width are the contract, so structs, asserts and
 * kExpectedVersion have to change together.
 */
#pragma once
// Our own declarations of the part of the sherpa-onnx C API that the recogniser
// calls. The library ships without headers, so these are written to match the
// library we link (version 1.13.4, checked at run time through
// SherpaOnnxGetVersionStr() before any configuration is handed over). Every
// configuration struct is declared in full, because the library reads it by
// layout; the static_asserts below pin the sizes and offsets of that build on
// x86-64 Linux so that a mistake fails to compile instead of corrupting memory.
#include <cstddef>
#include <cstdint>

extern "C" {

// Takes no struct, so it can be called even when the layouts do not match.
const char *SherpaOnnxGetVersionStr(void);
const char *SherpaOnnxGetGitSha1(void);

// ---- shared -------------------------------------------------------------

typedef struct SherpaOnnxFeatureConfig {
    // Embedded by value at the front of both recogniser configs, so its 8 bytes decide where
    // model_config starts.
    int32_t sample_rate;
    int32_t feature_dim;
} SherpaOnnxFeatureConfig;

typedef struct SherpaOnnxHomophoneReplacerConfig {
    // Closes both recogniser configs with 24 bytes. The builders leave these pointers null.
    const char *dict_dir;
    const char *lexicon;
    const char *rule_fsts;
} SherpaOnnxHomophoneReplacerConfig;

// ---- streaming recogniser -----------------------------------------------

typedef struct SherpaOnnxOnlineTransducerModelConfig {
    // Filled for a streaming zipformerTransducer; the other model groups then stay null.
    const char *encoder;
    const char *decoder;
    const char *joiner;
} SherpaOnnxOnlineTransducerModelConfig;

typedef struct SherpaOnnxOnlineParaformerModelConfig {
    // The streaming paraformer is split in two files, whereas the offline one below is a single
    // model.
    const char *encoder;
    const char *decoder;
} SherpaOnnxOnlineParaformerModelConfig;

typedef struct SherpaOnnxOnlineZipformer2CtcModelConfig {
    // Filled from the model's ctcModel path.
    const char *model;
} SherpaOnnxOnlineZipformer2CtcModelConfig;

typedef struct SherpaOnnxOnlineNemoCtcModelConfig {
    // No builder fills this group, yet its 8 bytes are part of the 136 of the online model config.
    const char *model;
} SherpaOnnxOnlineNemoCtcModelConfig;

typedef struct SherpaOnnxOnlineToneCtcModelConfig {
    const char *model;
} SherpaOnnxOnlineToneCtcModelConfig;

typedef struct SherpaOnnxOnlineModelConfig {
    // The model families lie side by side, not in a union. A config selects one by filling its
    // paths and leaving the others null.
    SherpaOnnxOnlineTransducerModelConfig transducer;
    SherpaOnnxOnlineParaformerModelConfig paraformer;
    SherpaOnnxOnlineZipformer2CtcModelConfig zipformer2_ctc;
    const char *tokens;
    // A lone int32 before a pointer is followed by 4 bytes of padding: this one ends at 60 and
    // provider starts at 64. The same happens after debug and tokens_buf_size.
    int32_t num_threads;
    const char *provider;
    int32_t debug;
    const char *model_type;
    // Tells the library how to split hotwords into tokens, so it is set only together with them.
    const char *modeling_unit;
    const char *bpe_vocab;
    // An in-memory alternative to the tokens path. It stays null with size 0, because
    // buildOnlineConfig passes a path.
    const char *tokens_buf;
    int32_t tokens_buf_size;
    SherpaOnnxOnlineNemoCtcModelConfig nemo_ctc;
    SherpaOnnxOnlineToneCtcModelConfig t_one_ctc;
} SherpaOnnxOnlineModelConfig;

typedef struct SherpaOnnxOnlineCtcFstDecoderConfig {
    // Pointer and int32 make 12 bytes, rounded up to 16 for the pointer's alignment.
    const char *graph;
    int32_t max_active;
} SherpaOnnxOnlineCtcFstDecoderConfig;

typedef struct SherpaOnnxOnlineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOnlineModelConfig model_config;
    const char *decoding_method;
    // The number of hypotheses kept by beam search. Greedy search does not use it, though
    // buildOnlineConfig fills it either way.
    int32_t max_active_paths;
    // An int used as a flag. With 1, any one of the three rules below is enough to report an
    // endpoint.
    int32_t enable_endpoint;
    // Rule 1 applies even when nothing has been recognised, so its default of 2.4 s is longer than
    // the 1.2 s of rule 2, which needs some decoded speech first. Rule 3 looks at utterance length
    // alone, 20 s by default.
    float rule1_min_trailing_silence;
    float rule2_min_trailing_silence;
    float rule3_min_utterance_length;
    // Left null: hotwords travel in hotwords_buf instead, so no file has to be written for them.
    const char *hotwords_file;
    float hotwords_score;
    SherpaOnnxOnlineCtcFstDecoderConfig ctc_fst_decoder_config;
    const char *rule_fsts;
    const char *rule_fars;
    float blank_penalty;
    // Text with one hotword per line. The size goes separately as a byte count, so both members
    // must be set together.
    const char *hotwords_buf;
    int32_t hotwords_buf_size;
    SherpaOnnxHomophoneReplacerConfig hr;
} SherpaOnnxOnlineRecognizerConfig;

typedef struct SherpaOnnxOnlineRecognizerResult {
    // The library owns this memory. Text that is to outlive
    // SherpaOnnxDestroyOnlineRecognizerResult has to be copied first.
    const char *text;
    const char *tokens;
    // Has count entries, which point into the block at tokens, where the tokens follow one another
    // with a null byte after each.
    const char *const *tokens_arr;
    // Null when the model supplies no times, so check it before reading count entries.
    float *timestamps;
    int32_t count;
    const char *json;
} SherpaOnnxOnlineRecognizerResult;

// Incomplete types: callers can hold only pointers, and the library alone knows size and content.
typedef struct SherpaOnnxOnlineRecognizer SherpaOnnxOnlineRecognizer;
typedef struct SherpaOnnxOnlineStream SherpaOnnxOnlineStream;

// Returns null when the recogniser cannot be created. The strings behind config must be alive
// during the call, which is why OnlineSetup keeps them beside it.
const SherpaOnnxOnlineRecognizer *SherpaOnnxCreateOnlineRecognizer(const SherpaOnnxOnlineRecognizerConfig *config);
void SherpaOnnxDestroyOnlineRecognizer(const SherpaOnnxOnlineRecognizer *recognizer);
// A stream holds the audio and decoding state of one input, so several can share a recogniser.
// Later calls take it together with the recogniser that made it.
const SherpaOnnxOnlineStream *SherpaOnnxCreateOnlineStream(const SherpaOnnxOnlineRecognizer *recognizer);
void SherpaOnnxDestroyOnlineStream(const SherpaOnnxOnlineStream *stream);
// Samples are mono floats between -1 and 1, and n counts samples, not bytes: 0.1 s at 16000 Hz is
// 1600.
void SherpaOnnxOnlineStreamAcceptWaveform(const SherpaOnnxOnlineStream *stream, int32_t sample_rate,
                                          const float *samples, int32_t n);
// Nonzero while enough frames are buffered for a decoding step. Check it before each decode, since
// a stream that is not ready must not be decoded.
int32_t SherpaOnnxIsOnlineStreamReady(const SherpaOnnxOnlineRecognizer *recognizer,
                                      const SherpaOnnxOnlineStream *stream);
// Runs one step, not the whole backlog, so one delivery of audio may need several calls in a loop.
void SherpaOnnxDecodeOnlineStream(const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream);
// Gives the text recognised so far, which may still change while speech goes on. The caller must
// release each result with the function below.
const SherpaOnnxOnlineRecognizerResult *SherpaOnnxGetOnlineStreamResult(const SherpaOnnxOnlineRecognizer *recognizer,
                                                                        const SherpaOnnxOnlineStream *stream);
void SherpaOnnxDestroyOnlineRecognizerResult(const SherpaOnnxOnlineRecognizerResult *r);
// Starts a new utterance on the same stream. Read the result first, because the text recognised so
// far is discarded.
void SherpaOnnxOnlineStreamReset(const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream);
// Declares that no more audio will follow, so the remaining frames can be decoded before the final
// result is read.
void SherpaOnnxOnlineStreamInputFinished(const SherpaOnnxOnlineStream *stream);
// Evaluates the three rules of the config, so it depends on enable_endpoint having been set at
// creation.
int32_t SherpaOnnxOnlineStreamIsEndpoint(const SherpaOnnxOnlineRecognizer *recognizer,
                                         const SherpaOnnxOnlineStream *stream);

// ---- offline recogniser -------------------------------------------------

typedef struct SherpaOnnxOfflineTransducerModelConfig {
    // Same shape as the streaming transducer but a separate type, so the two cannot be mixed up in
    // an assignment.
    const char *encoder;
    const char *decoder;
    const char *joiner;
} SherpaOnnxOfflineTransducerModelConfig;

typedef struct SherpaOnnxOfflineParaformerModelConfig {
    // One pointer of 8 bytes, where the streaming counterpart has 16.
    const char *model;
} SherpaOnnxOfflineParaformerModelConfig;

typedef struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineNemoEncDecCtcModelConfig;

typedef struct SherpaOnnxOfflineWhisperModelConfig {
    // Four pointers take 32 bytes and the three int32 members 12 more; 44 rounds up to 48.
    const char *encoder;
    const char *decoder;
    const char *language;
    const char *task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
} SherpaOnnxOfflineWhisperModelConfig;

typedef struct SherpaOnnxOfflineCanaryModelConfig {
    // The single int32 after four pointers ends at 36, and padding brings the size to 40.
    const char *encoder;
    const char *decoder;
    const char *src_lang;
    const char *tgt_lang;
    int32_t use_pnc;
} SherpaOnnxOfflineCanaryModelConfig;

typedef struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    // Two int32 members fill a whole 8-byte slot, so 24 + 8 gives 32 without padding.
    const char *encoder;
    const char *decoder;
    const char *language;
    int32_t use_punct;
    int32_t use_itn;
} SherpaOnnxOfflineCohereTranscribeModelConfig;

typedef struct SherpaOnnxOfflineFireRedAsrModelConfig {
    // Filled for fireRedAsr. The CTC variant has its own group, which lies far from this one in
    // the model config: 216 against 400.
    const char *encoder;
    const char *decoder;
} SherpaOnnxOfflineFireRedAsrModelConfig;

typedef struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineFireRedAsrCtcModelConfig;

typedef struct SherpaOnnxOfflineMoonshineModelConfig {
    // Not filled by the builder, but these 40 bytes place fire_red_asr at 216 after a start of
    // 176.
    const char *preprocessor;
    const char *encoder;
    const char *uncached_decoder;
    const char *cached_decoder;
    const char *merged_decoder;
} SherpaOnnxOfflineMoonshineModelConfig;

typedef struct SherpaOnnxOfflineTdnnModelConfig {
    const char *model;
} SherpaOnnxOfflineTdnnModelConfig;

typedef struct SherpaOnnxOfflineLMConfig {
    // With a null model, as buildOfflineConfig leaves it, no language model is requested.
    const char *model;
    float scale;
} SherpaOnnxOfflineLMConfig;

typedef struct SherpaOnnxOfflineSenseVoiceModelConfig {
    // Two pointers and an int32 come to 20 bytes, padded to 24.
    const char *model;
    const char *language;
    int32_t use_itn;
} SherpaOnnxOfflineSenseVoiceModelConfig;

typedef struct SherpaOnnxOfflineDolphinModelConfig {
    const char *model;
} SherpaOnnxOfflineDolphinModelConfig;

typedef struct SherpaOnnxOfflineZipformerCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineZipformerCtcModelConfig;

typedef struct SherpaOnnxOfflineWenetCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineWenetCtcModelConfig;

typedef struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineOmnilingualAsrCtcModelConfig;

typedef struct SherpaOnnxOfflineFunASRNanoModelConfig {
    // The four 4-byte members after the six pointers fill 48 to 64, so language follows without a
    // gap. The lone itn at 72 does leave one, which puts hotwords at 80.
    const char *encoder_adaptor;
    const char *llm;
    const char *embedding;
    const char *tokenizer;
    const char *system_prompt;
    const char *user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *language;
    int32_t itn;
    const char *hotwords;
} SherpaOnnxOfflineFunASRNanoModelConfig;

typedef struct SherpaOnnxOfflineQwen3ASRModelConfig {
    // The tokenizer is given here as a directory, which is why buildOfflineConfig leaves the
    // general tokens path null for this model.
    const char *conv_frontend;
    const char *encoder;
    const char *decoder;
    const char *tokenizer;
    // Both limits count tokens, not characters or seconds.
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    // One comma-joined string, or null for none, unlike the newline-ended buffer of the streaming
    // config.
    const char *hotwords;
} SherpaOnnxOfflineQwen3ASRModelConfig;

typedef struct SherpaOnnxOfflineMedAsrCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineMedAsrCtcModelConfig;

typedef struct SherpaOnnxOfflineModelConfig {
    // The order is the library's, not a grouping by family: fire_red_asr_ctc comes after
    // funasr_nano. Moving a member to a tidier place would shift the ones between.
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;
    const char *tokens;
    // Here num_threads and debug are neighbours at 104 and 108, so no padding arises. In the
    // online struct provider stands between them.
    int32_t num_threads;
    int32_t debug;
    const char *provider;
    const char *model_type;
    const char *modeling_unit;
    const char *bpe_vocab;
    // A bare path rather than a struct, although it names a model family like the groups around
    // it.
    const char *telespeech_ctc;
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
} SherpaOnnxOfflineModelConfig;

typedef struct SherpaOnnxOfflineRecognizerConfig {
    // Resembles the online config but cannot stand in for it: there are no endpoint members and no
    // hotwords buffer, and lm_config comes before decoding_method.
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;
    const char *decoding_method;
    // Stays 0 from buildOfflineConfig, which asks for greedy search, where no beam width is
    // needed.
    int32_t max_active_paths;
    const char *hotwords_file;
    float hotwords_score;
    const char *rule_fsts;
    const char *rule_fars;
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
} SherpaOnnxOfflineRecognizerConfig;

typedef struct SherpaOnnxOfflineRecognizerResult {
    // The order differs from the online result: offset 8 holds timestamps here but tokens there,
    // so one must not be read through the other's type.
    const char *text;
    float *timestamps;
    int32_t count;
    const char *tokens;
    const char *const *tokens_arr;
    const char *json;
    const char *lang;
    const char *emotion;
    const char *event;
    // Optional arrays such as this one are null when the model does not supply them.
    float *durations;
    float *ys_log_probs;
    const float *segment_timestamps;
    const float *segment_durations;
    const char *segment_texts;
    const char *const *segment_texts_arr;
    // Counts the entries of the segment arrays, while count above belongs to the tokens.
    int32_t segment_count;
} SherpaOnnxOfflineRecognizerResult;

typedef struct SherpaOnnxOfflineRecognizer SherpaOnnxOfflineRecognizer;
typedef struct SherpaOnnxOfflineStream SherpaOnnxOfflineStream;

// Returns null when the model cannot be loaded; as with the online version, the config's strings
// must be alive during the call.
const SherpaOnnxOfflineRecognizer *SherpaOnnxCreateOfflineRecognizer(const SherpaOnnxOfflineRecognizerConfig *config);
void SherpaOnnxDestroyOfflineRecognizer(const SherpaOnnxOfflineRecognizer *recognizer);
// One stream carries one utterance: create it, hand over the audio, decode, read the result,
// destroy it.
const SherpaOnnxOfflineStream *SherpaOnnxCreateOfflineStream(const SherpaOnnxOfflineRecognizer *recognizer);
void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream *stream);
// Expects the whole utterance in a single call per stream, unlike the online function, which is
// fed piece by piece.
void SherpaOnnxAcceptWaveformOffline(const SherpaOnnxOfflineStream *stream, int32_t sample_rate, const float *samples,
                                     int32_t n);
// Decodes the complete utterance at once, so there is no readiness check and no loop.
void SherpaOnnxDecodeOfflineStream(const SherpaOnnxOfflineRecognizer *recognizer,
                                   const SherpaOnnxOfflineStream *stream);
// Needs only the stream, and is meaningful after it has been decoded. The caller releases the
// result with the function below.
const SherpaOnnxOfflineRecognizerResult *SherpaOnnxGetOfflineStreamResult(const SherpaOnnxOfflineStream *stream);
void SherpaOnnxDestroyOfflineRecognizerResult(const SherpaOnnxOfflineRecognizerResult *r);

// ---- voice-activity detection -------------------------------------------

typedef struct SherpaOnnxSileroVadModelConfig {
    // A null or empty path would leave this detector unselected.
    const char *model;
    float threshold;
    // Quiet must last this long, in seconds, before a segment is closed; the builder passes rule
    // 2's value, 1.2 by default.
    float min_silence_duration;
    float min_speech_duration;
    // Counted in samples although the durations around it are in seconds: 512 samples at 16000 Hz
    // last 32 ms.
    int32_t window_size;
    float max_speech_duration;
} SherpaOnnxSileroVadModelConfig;

typedef struct SherpaOnnxTenVadModelConfig {
    // Same layout as the Silero group. The builder leaves it null, but its 32 bytes complete the
    // 88 of the VAD config.
    const char *model;
    float threshold;
    float min_silence_duration;
    float min_speech_duration;
    int32_t window_size;
    float max_speech_duration;
} SherpaOnnxTenVadModelConfig;

typedef struct SherpaOnnxVadModelConfig {
    // The Silero group comes first and the other detector last, with the shared settings between
    // them.
    SherpaOnnxSileroVadModelConfig silero_vad;
    int32_t sample_rate;
    int32_t num_threads;
    const char *provider;
    int32_t debug;
    SherpaOnnxTenVadModelConfig ten_vad;
} SherpaOnnxVadModelConfig;

typedef struct SherpaOnnxSpeechSegment {
    // Position of the first sample, counted in samples: 32000 at 16000 Hz means 2 s.
    int32_t start;
    // Holds n samples and belongs to the segment, so it must not be read after
    // SherpaOnnxDestroySpeechSegment.
    float *samples;
    int32_t n;
} SherpaOnnxSpeechSegment;

typedef struct SherpaOnnxVoiceActivityDetector SherpaOnnxVoiceActivityDetector;

// The buffer length is in seconds and scales with the config's sample rate: 30 s at 16000 Hz is
// 480000 samples.
const SherpaOnnxVoiceActivityDetector *SherpaOnnxCreateVoiceActivityDetector(const SherpaOnnxVadModelConfig *config,
                                                                             float buffer_size_in_seconds);
void SherpaOnnxDestroyVoiceActivityDetector(const SherpaOnnxVoiceActivityDetector *p);
// There is no sample rate argument, so the audio must already have the rate given in the config.
void SherpaOnnxVoiceActivityDetectorAcceptWaveform(const SherpaOnnxVoiceActivityDetector *p, const float *samples,
                                                   int32_t n);
// Nonzero when no finished segment is waiting. Check it before asking for the front one.
int32_t SherpaOnnxVoiceActivityDetectorEmpty(const SherpaOnnxVoiceActivityDetector *p);
// Returns the oldest segment without removing it. The returned object needs its own destroy call,
// in addition to the pop.
const SherpaOnnxSpeechSegment *SherpaOnnxVoiceActivityDetectorFront(const SherpaOnnxVoiceActivityDetector *p);
// Removes the oldest segment from the queue; without it a draining loop would get the same one
// again.
void SherpaOnnxVoiceActivityDetectorPop(const SherpaOnnxVoiceActivityDetector *p);
void SherpaOnnxDestroySpeechSegment(const SherpaOnnxSpeechSegment *p);
// Clears the detector's state so that unrelated audio can follow.
void SherpaOnnxVoiceActivityDetectorReset(const SherpaOnnxVoiceActivityDetector *p);
// Closes a segment still open when the audio ends, so that final speech without enough silence
// after it is not lost. Drain the queue once more afterwards.
void SherpaOnnxVoiceActivityDetectorFlush(const SherpaOnnxVoiceActivityDetector *p);

} // extern "C"

namespace lark::sherpa {

// The one library version these declarations describe.
inline constexpr const char *kExpectedVersion = "1.13.4";

} // namespace lark::sherpa

// Layout of the 1.13.4 build on LP64 (x86-64 Linux), field by field where the
// library reads what we write.
static_assert(sizeof(void *) == 8, "the sherpa-onnx build we link is 64-bit");
// Offsets are pinned as well as sizes, because swapping two members of equal width would leave
// sizeof unchanged.
static_assert(sizeof(SherpaOnnxFeatureConfig) == 8);
static_assert(sizeof(SherpaOnnxOnlineModelConfig) == 136);
// 24 bytes of transducer and 16 of paraformer come first.
static_assert(offsetof(SherpaOnnxOnlineModelConfig, zipformer2_ctc) == 40);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, tokens) == 48);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, num_threads) == 56);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, provider) == 64);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, debug) == 72);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, model_type) == 80);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, modeling_unit) == 88);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, bpe_vocab) == 96);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, tokens_buf) == 104);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, tokens_buf_size) == 112);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, nemo_ctc) == 120);
static_assert(offsetof(SherpaOnnxOnlineModelConfig, t_one_ctc) == 128);
// hr starts at 248 and adds 24.
static_assert(sizeof(SherpaOnnxOnlineRecognizerConfig) == 272);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config) == 8);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, decoding_method) == 144);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, max_active_paths) == 152);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, enable_endpoint) == 156);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule1_min_trailing_silence) == 160);
// Rule 2 needs no line of its own: between 160 and 168 it can only be at 164.
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule3_min_utterance_length) == 168);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_file) == 176);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_score) == 184);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, ctc_fst_decoder_config) == 192);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule_fsts) == 208);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, blank_penalty) == 224);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_buf) == 232);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_buf_size) == 240);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hr) == 248);
// The int32 count at 32 is padded to 40, and json adds the last 8.
static_assert(sizeof(SherpaOnnxOnlineRecognizerResult) == 48);
static_assert(offsetof(SherpaOnnxOnlineRecognizerResult, timestamps) == 24);
static_assert(offsetof(SherpaOnnxOnlineRecognizerResult, count) == 32);
static_assert(offsetof(SherpaOnnxOnlineRecognizerResult, json) == 40);
static_assert(sizeof(SherpaOnnxOfflineWhisperModelConfig) == 48);
static_assert(sizeof(SherpaOnnxOfflineCanaryModelConfig) == 40);
static_assert(sizeof(SherpaOnnxOfflineFunASRNanoModelConfig) == 88);
static_assert(sizeof(SherpaOnnxOfflineQwen3ASRModelConfig) == 64);
static_assert(offsetof(SherpaOnnxOfflineQwen3ASRModelConfig, max_total_len) == 32);
static_assert(offsetof(SherpaOnnxOfflineQwen3ASRModelConfig, temperature) == 40);
static_assert(offsetof(SherpaOnnxOfflineQwen3ASRModelConfig, seed) == 48);
static_assert(offsetof(SherpaOnnxOfflineQwen3ASRModelConfig, hotwords) == 56);
static_assert(sizeof(SherpaOnnxOfflineCohereTranscribeModelConfig) == 32);
// The last group starts at 472 and adds 32. A change in any group's size would show up here.
static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, whisper) == 40);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tdnn) == 88);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tokens) == 96);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, num_threads) == 104);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, debug) == 108);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, provider) == 112);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, telespeech_ctc) == 144);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, sense_voice) == 152);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, moonshine) == 176);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, fire_red_asr) == 216);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, dolphin) == 232);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, zipformer_ctc) == 240);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, canary) == 248);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, wenet_ctc) == 288);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, omnilingual) == 296);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, medasr) == 304);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, funasr_nano) == 312);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, fire_red_asr_ctc) == 400);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, qwen3_asr) == 408);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, cohere_transcribe) == 472);
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config) == 8);
// 8 bytes of features and 504 of model config come before it.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, max_active_paths) == 536);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_file) == 544);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_score) == 552);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, rule_fsts) == 560);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, blank_penalty) == 576);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hr) == 584);
// segment_count ends at 124, padded to 128.
static_assert(sizeof(SherpaOnnxOfflineRecognizerResult) == 128);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, timestamps) == 8);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, count) == 16);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, tokens) == 24);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, tokens_arr) == 32);
static_assert(sizeof(SherpaOnnxSileroVadModelConfig) == 32);
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, window_size) == 20);
// This float ends at 28; padding to the pointer's alignment gives 32.
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, max_speech_duration) == 24);
static_assert(sizeof(SherpaOnnxVadModelConfig) == 88);
static_assert(offsetof(SherpaOnnxVadModelConfig, sample_rate) == 32);
static_assert(offsetof(SherpaOnnxVadModelConfig, provider) == 40);
static_assert(offsetof(SherpaOnnxVadModelConfig, debug) == 48);
static_assert(offsetof(SherpaOnnxVadModelConfig, ten_vad) == 56);
static_assert(sizeof(SherpaOnnxSpeechSegment) == 24);
static_assert(offsetof(SherpaOnnxSpeechSegment, samples) == 8);
// n ends at 20, and the size is rounded up to 24.
static_assert(offsetof(SherpaOnnxSpeechSegment, n) == 16);
