#pragma once
// The audio input behind a microphone capture: one input stream that can run
// through voice processing, reports its format, and hands buffers to a tap on
// its own audio thread. The capture makes a new source for every restart.
// The real one is QtCaptureSource; tests use a fake that feeds generated
// signals.
//
// All calls come from one thread at a time (the capture's engine thread), never
// from the audio thread that runs the tap.
#include "audio/AudioFormat.h"
#include "util/LarkError.h"

#include <cstdint>
#include <functional>

namespace lark {

// The platform refused to start or switch the input.
class CaptureSourceError : public LarkError {
public:
    using LarkError::LarkError;
    LARK_ERROR_BOILERPLATE(CaptureSourceError)
};

class CaptureSource {
public:
    using Tap = std::function<void(const AudioBuffer &buffer)>;

    virtual ~CaptureSource() = default;

    // Whether the input runs through voice processing (noise suppression,
    // gain control, high-pass filter, and echo cancellation where there is a
    // loudspeaker signal to cancel).
    virtual bool voiceProcessingEnabled() const = 0;
    // Throws CaptureSourceError when voice processing cannot be switched on.
    virtual void setVoiceProcessingEnabled(bool enabled) = 0;
    // The format of the buffers the tap receives. A sample rate of 0 or no
    // channels means there is no input device.
    virtual AudioFormat outputFormat() = 0;
    // From start() on, hands the tap buffers of `frames` frames of
    // outputFormat(), on the audio thread. Replaces an earlier tap.
    virtual void installTap(std::int64_t frames, Tap tap) = 0;
    // When it returns the tap runs no more and no call of it is under way.
    virtual void removeTap() = 0;
    // Throws CaptureSourceError when the input cannot start.
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace lark
