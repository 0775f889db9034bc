#pragma once
// Turns the default microphone into ~100 ms chunks of 16 kHz mono float
// samples, each with its display level, for one consumer. Optionally runs
// the input through voice processing, and falls back to the raw input when
// that cannot start or yields nothing but digital silence. Rebuilds its
// input after a hardware configuration change, at most three times within
// ten seconds.
//
// One capture serves one take. start() and stop() run on the capture's own
// serial engine thread ("lark.audio-engine") and block until it is done;
// chunks reach the handler on the audio thread; the fallback callback runs
// on the GUI thread.
#include "audio/CaptureBackend.h"

#include <QCoroTask>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lark {

class SerialQueue;

class MicrophoneCapture {
public:
    struct Chunk {
        std::vector<float> samples; // mono, 16 kHz, full scale ±1
        float level = 0;            // 0 ... 1, see AudioLevel
    };
    // Runs on the audio thread and must not block.
    using Handler = std::function<void(const Chunk &chunk)>;

    explicit MicrophoneCapture(bool voiceProcessing, CaptureBackend backend = CaptureBackend::system());
    // Stops the capture first.
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture &) = delete;
    MicrophoneCapture &operator=(const MicrophoneCapture &) = delete;

    // Whether the application may record. Desktop Linux has no microphone
    // permission for applications outside a sandbox: always true.
    static QCoro::Task<bool> requestPermission();

    // Starts delivering chunks to the handler (replacing an earlier start).
    // Throws AudioFrontEndError::noInputDevice or converterUnavailable, or
    // the source's CaptureSourceError. Voice processing that cannot start is
    // retried once without it; only that retry's failure is thrown.
    void start(Handler handler);
    // When it returns no new buffer is taken up.
    void stop();

    bool voiceProcessing() const;
    // Chunks delivered, and the largest absolute sample among them, since
    // the input last started.
    std::int64_t chunkCount() const;
    float peak() const;

    // Called on the GUI thread after the capture switched to raw input.
    // Set and read on the GUI thread only.
    void setOnVoiceProcessingFallback(std::function<void()> callback);
    const std::function<void()> &onVoiceProcessingFallback() const;

    static constexpr int silenceCheckChunk = 15;
    static constexpr int chunkLogInterval = 50;

private:
    struct Core;
    std::unique_ptr<SerialQueue> m_engineQueue;
    std::shared_ptr<Core> m_core;
};

} // namespace lark
