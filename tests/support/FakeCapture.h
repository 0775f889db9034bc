#pragma once
// A fake audio platform for microphone captures: capture sources whose
// format and failures the test chooses, whose tap the test drives with
// generated buffers (from any thread, standing in for the audio thread), a
// private configuration-change announcer, a settable clock that counts its
// reads, and a permission answer.
#include "audio/CaptureBackend.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace lark::test {

class FakeCapturePlatform {
public:
    // How the sources made from now on behave.
    struct Behaviour {
        AudioFormat format{48000, 2, SampleType::float32, true};
        bool failSwitchingOnVoiceProcessing = false;
        bool failStartWithVoiceProcessing = false;
        bool failStart = false;
    };

    // What the test can see of every source made, also after it is gone.
    struct Record {
        bool alive = true;
        bool voiceProcessing = false;
        bool running = false;
        int starts = 0;
        int stops = 0;
        std::int64_t tapFrames = 0;
        const CaptureSource *source = nullptr;
    };

    FakeCapturePlatform() = default;
    FakeCapturePlatform(const FakeCapturePlatform &) = delete;
    FakeCapturePlatform &operator=(const FakeCapturePlatform &) = delete;

    // Sources of this platform, its announcer and clock, and the permission
    // answer `allowed` (true unless set).
    CaptureBackend backend();
    void setBehaviour(const Behaviour &behaviour);

    std::vector<Record> records() const;
    int sourceCount() const;
    // The latest source, whether alive or not.
    Record latest() const;

    // Hands the buffer to the tap of the latest source if it is running with
    // a tap; false otherwise.
    bool push(const AudioBuffer &buffer);
    // Pushes `samples` (mono, 16 kHz float) as buffers of `frames` frames in
    // the source's 16 kHz mono format; returns how many were taken up.
    int pushMono(const std::vector<float> &samples, std::int64_t frames = 1600);

    // Announces a configuration change of `source` (the latest when null).
    void announceChange(const CaptureSource *source = nullptr);
    CaptureSourceChanges &changes() { return m_changes; }

    std::atomic<double> now{0};
    std::atomic<int> clockReads{0};

    // The permission answer of every fake backend (GUI thread only).
    static bool allowed;
    // Makes permission requests wait until releasePermission(), so a test
    // can act while a start is under way.
    static void holdPermission();
    static void releasePermission();

private:
    class Source;
    friend class Source;

    mutable std::mutex m_mutex;
    Behaviour m_behaviour;
    std::vector<std::shared_ptr<Record>> m_records;
    std::vector<Source *> m_live;
    CaptureSourceChanges m_changes;
};

} // namespace lark::test
