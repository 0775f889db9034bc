#pragma once
// The real capture source: the default audio input through Qt Multimedia's
// QAudioSource (PulseAudio, or PipeWire's PulseAudio service), read on one
// long-lived audio thread ("lark.audio-in") shared by every source. Raw
// input comes in the device's own rate and channels as 32-bit float; with
// voice processing the sound server delivers 16 kHz mono, which runs through
// VoiceProcessor before the tap.
//
// It announces a configuration change (through CaptureSourceChanges) when
// its device disappears, the default input moves to another device, or the
// stream stops with an error.
#include "audio/CaptureSource.h"
#include "audio/CaptureSourceChanges.h"

namespace lark {

class QtCaptureSource : public CaptureSource {
public:
    explicit QtCaptureSource(CaptureSourceChanges &changes = CaptureSourceChanges::shared());
    ~QtCaptureSource() override;
    QtCaptureSource(const QtCaptureSource &) = delete;
    QtCaptureSource &operator=(const QtCaptureSource &) = delete;

    bool voiceProcessingEnabled() const override;
    void setVoiceProcessingEnabled(bool enabled) override;
    AudioFormat outputFormat() override;
    void installTap(std::int64_t frames, Tap tap) override;
    void removeTap() override;
    // Throws CaptureSourceError, or AudioFrontEndError::noInputDevice when
    // the device went away since outputFormat().
    void start() override;
    void stop() override;

    // The rate voice processing runs at: the one recognition uses.
    static constexpr int voiceProcessingRate = 16000;
    // How often the device list is looked at for changes.
    static constexpr int deviceCheckMilliseconds = 1000;

private:
    class Worker;
    // Runs f on the audio thread and waits for it; its exception is rethrown.
    void onAudioThread(const std::function<void()> &f) const;

    Worker *m_worker; // lives on the audio thread; deleted there
};

} // namespace lark
