#include "audio/AudioResampler.h"

#include "audio/ASRAudioFormat.h"
#include "audio/AudioFrontEndError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstring>
#include <limits>

namespace lark {

void AudioResampler::SwrDeleter::operator()(SwrContext *c) const
{
    swr_free(&c);
}

AudioResampler::AudioResampler(const AudioFormat &inputFormat) : m_inputFormat(inputFormat)
{
    const double rate = inputFormat.sampleRate;
    if (!(rate >= minimumSampleRate && rate <= maximumSampleRate) || std::floor(rate) != rate
        || inputFormat.channels < 1 || inputFormat.channels > maximumChannels)
        throw AudioFrontEndError::converterUnavailable(inputFormat);

    m_ratio = ASRAudioFormat::sampleRate / rate;
    if (rate == ASRAudioFormat::sampleRate)
        return;

    // Channels are mixed to mono before resampling (see convert), so the
    // sample-rate converter itself always works mono float to mono float.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, int(ASRAudioFormat::sampleRate), &mono, AV_SAMPLE_FMT_FLT,
                            int(rate), 0, nullptr)
        < 0)
        throw AudioFrontEndError::converterUnavailable(inputFormat);
    m_swr.reset(swr);
    // swresample's own windowed-sinc filter with 64 taps per phase: more than
    // 60 dB of alias rejection at the new Nyquist band edge, a delay of a few
    // milliseconds, and output in step with the input (4800 frames at 48 kHz
    // give 1600 samples). The SoX engine filters better but holds back about
    // 30 ms and emits in uneven blocks, which live chunks do not want.
    av_opt_set(swr, "resampler", "swr", 0);
    av_opt_set_int(swr, "filter_size", 64, 0);
    if (swr_init(swr) < 0)
        throw AudioFrontEndError::converterUnavailable(inputFormat);
}

AudioResampler::~AudioResampler() = default;

std::vector<float> AudioResampler::convert(const AudioBuffer &buffer)
{
    if (!(buffer.format() == m_inputFormat) || buffer.frameLength() <= 0)
        return {};
    const std::int64_t frames = buffer.frameLength();
    if (frames > std::numeric_limits<int>::max())
        return {};

    std::vector<float> mono(std::size_t(frames), 0.0f);
    const int channels = m_inputFormat.channels;
    if (channels == 1 && m_inputFormat.sampleType == SampleType::float32) {
        std::memcpy(mono.data(), buffer.plane(0), std::size_t(frames) * sizeof(float));
    } else {
        for (std::int64_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += buffer.sampleAsFloat(i, c);
            mono[std::size_t(i)] = channels == 1 ? sum : sum / float(channels);
        }
    }
    if (!m_swr)
        return mono;

    const double capacity = m_ratio * double(frames) + 64.0;
    if (capacity > double(std::numeric_limits<int>::max()))
        return {};
    std::vector<float> out(static_cast<std::size_t>(capacity));
    auto *outData = reinterpret_cast<std::uint8_t *>(out.data());
    const auto *inData = reinterpret_cast<const std::uint8_t *>(mono.data());
    // Never called with a null input: that would flush the converter, and the
    // next buffer of the same stream must continue its filter history.
    const int produced = swr_convert(m_swr.get(), &outData, int(out.size()), &inData, int(frames));
    if (produced <= 0)
        return {};
    out.resize(std::size_t(produced));
    return out;
}

} // namespace lark
