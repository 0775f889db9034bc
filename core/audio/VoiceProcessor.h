#pragma once
// Voice processing of a mono microphone signal with WebRTC's audio
// processing module: high-pass filter, noise suppression, automatic digital
// gain, and echo cancellation against a loudspeaker signal when the caller
// has one to give. Works in 10 ms frames; samples are 32-bit float at full
// scale ±1. Not safe for overlapping calls.
#include "audio/CaptureSource.h"

#include <memory>
#include <span>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace lark {

class VoiceProcessor {
public:
    // Throws CaptureSourceError when the module cannot be set up for this
    // rate (8000, 16000, 32000 or 48000 Hz).
    explicit VoiceProcessor(int sampleRate, bool echoCancellation = false);
    ~VoiceProcessor();
    VoiceProcessor(const VoiceProcessor &) = delete;
    VoiceProcessor &operator=(const VoiceProcessor &) = delete;

    // The processed samples of every 10 ms frame completed by these samples;
    // the rest of a frame waits for the next call, so the output trails the
    // input by less than one frame.
    std::vector<float> process(std::span<const float> samples);
    // The loudspeaker signal the echo canceller removes from the microphone
    // signal, given before the microphone samples it may have leaked into.
    // Ignored without echo cancellation.
    void analyzeFarEnd(std::span<const float> samples);

    int sampleRate() const { return m_rate; }
    int frameSize() const { return m_rate / 100; }
    bool echoCancellation() const { return m_echoCancellation; }

    static bool supportsSampleRate(int rate);

private:
    struct Deleter {
        void operator()(webrtc::AudioProcessing *apm) const;
    };

    int m_rate;
    bool m_echoCancellation;
    std::unique_ptr<webrtc::AudioProcessing, Deleter> m_apm;
    std::vector<float> m_near;
    std::vector<float> m_far;
    bool m_warned = false;
};

} // namespace lark
