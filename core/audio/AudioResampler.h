#pragma once
// Converts audio buffers of one input format into ASRAudioFormat samples
// (32-bit float, 16 kHz, mono). One resampler per source: it keeps the filter
// history and held-back samples between calls and never flushes them, so a
// stream cut into buffers converts as one piece. Not safe for overlapping
// calls; use it from one thread at a time.
#include "audio/AudioFormat.h"

#include <memory>
#include <vector>

struct SwrContext;

namespace lark {

class AudioResampler {
public:
    // Throws AudioFrontEndError::converterUnavailable when the format cannot
    // be converted (no channels, a rate out of range).
    explicit AudioResampler(const AudioFormat &inputFormat);
    ~AudioResampler();
    AudioResampler(const AudioResampler &) = delete;
    AudioResampler &operator=(const AudioResampler &) = delete;

    // The converted samples of one buffer; empty when nothing could be
    // converted (a buffer of another format, a converter failure). Channels
    // are averaged into one; a 16 kHz mono float input passes through
    // bit-exactly.
    std::vector<float> convert(const AudioBuffer &buffer);

    const AudioFormat &inputFormat() const { return m_inputFormat; }
    double ratio() const { return m_ratio; }

    // The input rates a resampler accepts.
    static constexpr double minimumSampleRate = 1000.0;
    static constexpr double maximumSampleRate = 768000.0;
    static constexpr int maximumChannels = 64;

private:
    struct SwrDeleter {
        void operator()(SwrContext *c) const;
    };

    AudioFormat m_inputFormat;
    double m_ratio = 1.0;
    // Absent when the input is already at 16 kHz: then only the channels are
    // mixed and the sample type converted.
    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
};

} // namespace lark
