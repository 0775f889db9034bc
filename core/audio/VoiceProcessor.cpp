/*
 * Runs mono audio through WebRTC's processing module: high-pass filter, noise suppression, digital
 * gain and, if asked for, echo cancellation. The constructor either sets up the whole chain or
 * throws. After that, analyzeFarEnd supplies the loudspeaker signal as the canceller's reference,
 * and process returns the cleaned microphone signal. The module takes fixed-size frames while
 * callers may pass any length, so each direction keeps its unfinished tail in its own buffer until
 * the next call.
 */
#include "audio/VoiceProcessor.h"

#include "audio/AudioLog.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>

namespace lark {

namespace {

// Turns a status code into an exception naming the step. The constructor calls it for each
// setting, so one refusal means no processor is created.
void check(int code, const char *what)
{
    if (code != webrtc::AudioProcessing::kNoError)
        throw CaptureSourceError(
            QStringLiteral("语音处理无法启动：%1 失败（错误 %2）").arg(QString::fromLatin1(what)).arg(code));
}

} // namespace

void VoiceProcessor::Deleter::operator()(webrtc::AudioProcessing *apm) const
{
    delete apm;
}

bool VoiceProcessor::supportsSampleRate(int rate)
{
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

VoiceProcessor::VoiceProcessor(int sampleRate, bool echoCancellation)
    : m_rate(sampleRate), m_echoCancellation(echoCancellation)
{
    if (!supportsSampleRate(sampleRate))
        throw CaptureSourceError(QStringLiteral("语音处理无法启动：不支持 %1 Hz 的采样率").arg(sampleRate));
    // The config takes ownership of the options handed to Set, so the bare new expressions below
    // need no matching delete.
    webrtc::Config config;
    // The loudspeaker path's delay is unknown on a desktop, so the canceller
    // estimates it itself, with the longer filter that suits that.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    // Gain is applied digitally; the analog variant would want to drive the
    // device's volume.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    m_apm.reset(webrtc::AudioProcessing::Create(config));
    if (!m_apm)
        throw CaptureSourceError(QStringLiteral("语音处理无法启动：无法创建处理模块"));

    webrtc::ProcessingConfig streams;
    streams.input_stream() = webrtc::StreamConfig(sampleRate, 1);
    streams.output_stream() = webrtc::StreamConfig(sampleRate, 1);
    streams.reverse_input_stream() = webrtc::StreamConfig(sampleRate, 1);
    streams.reverse_output_stream() = webrtc::StreamConfig(sampleRate, 1);
    check(m_apm->Initialize(streams), "Initialize");
    check(m_apm->high_pass_filter()->Enable(true), "high_pass_filter");
    check(m_apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh), "noise_suppression level");
    check(m_apm->noise_suppression()->Enable(true), "noise_suppression");
    check(m_apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital), "gain_control mode");
    check(m_apm->gain_control()->Enable(true), "gain_control");
    if (echoCancellation) {
        check(m_apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression),
              "echo_cancellation level");
        check(m_apm->echo_cancellation()->Enable(true), "echo_cancellation");
    }
}

VoiceProcessor::~VoiceProcessor() = default;

void VoiceProcessor::analyzeFarEnd(std::span<const float> samples)
{
    // Without the canceller nothing would consume these samples, so they are not buffered.
    if (!m_echoCancellation)
        return;
    m_far.insert(m_far.end(), samples.begin(), samples.end());
    const std::size_t frame = static_cast<std::size_t>(frameSize());
    const webrtc::StreamConfig config(m_rate, 1);
    std::size_t used = 0;
    std::vector<float> scratch(frame);
    // used never passes the buffer's size, so the unsigned subtraction cannot wrap. If a frame is
    // 160 samples and 400 are waiting, two rounds bring used to 320 and 80 stay for the next call.
    for (; m_far.size() - used >= frame; used += frame) {
        const float *in = m_far.data() + used;
        // The module needs somewhere to write its reverse output; the result is discarded, since
        // only its analysis of the signal matters here.
        float *out = scratch.data();
        m_apm->ProcessReverseStream(&in, config, config, &out);
    }
    m_far.erase(m_far.begin(), m_far.begin() + static_cast<std::ptrdiff_t>(used));
}

std::vector<float> VoiceProcessor::process(std::span<const float> samples)
{
    m_near.insert(m_near.end(), samples.begin(), samples.end());
    const std::size_t frame = static_cast<std::size_t>(frameSize());
    // Integer division rounds down to whole frames: with 160-sample frames, 500 waiting samples
    // give 480 out and keep 20. The returned length can therefore differ from the input's, and is
    // zero while less than one frame is waiting.
    const std::size_t whole = m_near.size() / frame * frame;
    std::vector<float> out(whole);
    const webrtc::StreamConfig config(m_rate, 1);
    for (std::size_t at = 0; at < whole; at += frame) {
        const float *in = m_near.data() + at;
        float *dest = out.data() + at;
        // The module wants a delay set before each ProcessStream call while echo cancellation is
        // on. Zero is no measurement; the constructor enabled the module's own delay estimation.
        if (m_echoCancellation)
            m_apm->set_stream_delay_ms(0);
        const int code = m_apm->ProcessStream(&in, config, config, &dest);
        if (code != webrtc::AudioProcessing::kNoError && code != webrtc::AudioProcessing::kBadStreamParameterWarning) {
            // A frame the module refused still carries the speaker's voice:
            // pass it on unprocessed rather than lose it.
            std::copy(in, in + frame, dest);
            if (!m_warned) {
                // Set at the first failure, so a run of refused frames logs one warning instead of
                // one per frame.
                m_warned = true;
                qCWarning(audioLog, "voice processing failed on a frame (error %d), passing it through", code);
            }
        }
    }
    m_near.erase(m_near.begin(), m_near.begin() + static_cast<std::ptrdiff_t>(whole));
    return out;
}

} // namespace lark
