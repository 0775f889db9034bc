#pragma once
// A description of PCM audio as it comes from a device, a decoder or a file,
// and a buffer of such audio. The resampler turns any of these into the one
// format recognition and scoring use (ASRAudioFormat).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace lark {

enum class SampleType { uint8, int16, int32, int64, float32, float64 };

namespace sampleType {
int bytesPerSample(SampleType type);
QString name(SampleType type);
// One sample at p, scaled to the usual float range -1 ... 1 (integers are
// divided by 2^(bits-1), unsigned 8-bit samples are centred on 128 first).
float toFloat(const std::uint8_t *p, SampleType type);
} // namespace sampleType

struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::float32;
    // Interleaved: one plane holding frame after frame. Otherwise one plane
    // per channel.
    bool interleaved = false;

    int planeCount() const { return interleaved ? 1 : channels; }
    // Bytes of one frame within one plane.
    int bytesPerFramePerPlane() const;
    // For example "48000 Hz, 2 ch, float32, interleaved".
    QString description() const;
    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};

// PCM frames of one format, each plane a separate byte array.
class AudioBuffer {
public:
    AudioBuffer() = default;
    // Zero-filled frames.
    AudioBuffer(const AudioFormat &format, std::int64_t frames);
    // 32-bit float mono samples at the given rate.
    static AudioBuffer monoFloat(std::span<const float> samples, double sampleRate);
    // Interleaved bytes as a device delivers them; trailing bytes that do not
    // make a whole frame are dropped.
    static AudioBuffer fromInterleaved(const AudioFormat &format, const QByteArray &bytes);

    const AudioFormat &format() const { return m_format; }
    std::int64_t frameLength() const { return m_frames; }
    const std::uint8_t *plane(int index) const;
    std::uint8_t *plane(int index);
    // A sample of one channel as float, whatever the layout.
    float sampleAsFloat(std::int64_t frame, int channel) const;
    // A copy of the first frames (at most frameLength()).
    AudioBuffer prefix(std::int64_t frames) const;

private:
    AudioFormat m_format;
    std::int64_t m_frames = 0;
    std::vector<QByteArray> m_planes;
};

} // namespace lark
