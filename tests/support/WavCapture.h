#pragma once
// A microphone that plays a sound file: every capture source made from its
// backend delivers the file from the beginning, 100 ms at a time, on a thread
// of its own standing in for the audio thread, faster than real time. The
// test decides how far a take may play (playTo) and waits until that much has
// reached the capture (waitPlayed), so live results arrive at known points.
//
// Spoken fixtures come from espeak-ng, cut or padded with sox to an exact
// length, so a take's recorded duration is known to the sample.
#include "audio/CaptureBackend.h"

#include <QString>

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace lark::test {

// Mandarin speech from espeak-ng, made 16 kHz mono 16-bit and cut or padded
// with silence to exactly `seconds`. Returns the WAV's path in dir.
QString espeakWav(const QString &dir, const QString &name, const QString &text, double seconds);
// `seconds` of silence, 16 kHz mono 16-bit. Returns the path.
QString silenceWav(const QString &dir, const QString &name, double seconds);

class WavCapture {
public:
    static constexpr int sampleRate = 16000;
    static constexpr std::int64_t bufferFrames = 1600;

    WavCapture();
    ~WavCapture();
    WavCapture(const WavCapture &) = delete;
    WavCapture &operator=(const WavCapture &) = delete;

    // The file every source made from now on plays (any format sox reads;
    // converted to 16 kHz mono).
    void load(const QString &path);
    void setSamples(std::vector<float> samples);
    double length() const;

    // Sources of this microphone; the permission is always granted.
    CaptureBackend backend();

    // How far a take may play, in seconds from its start (everything unless
    // set). A take that reached the limit waits there for a higher one.
    void playTo(double seconds);
    void playAll() { playTo(std::numeric_limits<double>::infinity()); }
    // Waits until the running take has handed min(seconds, length) to the
    // capture; false when that did not happen within the timeout.
    bool waitPlayed(double seconds, int timeoutMs = 30000);
    bool waitPlayedAll(int timeoutMs = 30000) { return waitPlayed(length(), timeoutMs); }
    // Seconds handed to the capture by the latest source.
    double played() const;

    // Sources made from now on fail to start.
    void setFailStart(bool fail);
    int sourceCount() const;

private:
    class Source;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace lark::test
