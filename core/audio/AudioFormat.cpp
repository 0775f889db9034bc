/*
 * Sizes, describes and decodes PCM samples and keeps their bytes in planes. Plane sizes and byte
 * offsets derive from bytesPerSample(), so a new sample type needs a case in all three switches;
 * without one it would have size 0, no name and silent samples. The factories and prefix() first
 * construct a zeroed buffer of the right size and then copy into it, while sampleAsFloat() works
 * out an offset and leaves decoding to toFloat().
 */
#include "audio/AudioFormat.h"

#include <algorithm>
#include <cstring>

namespace lark {

namespace sampleType {

int bytesPerSample(SampleType type)
{
    switch (type) {
    case SampleType::uint8: return 1;
    case SampleType::int16: return 2;
    case SampleType::int32: return 4;
    case SampleType::int64: return 8;
    case SampleType::float32: return 4;
    case SampleType::float64: return 8;
    }
    return 0;
}

QString name(SampleType type)
{
    switch (type) {
    case SampleType::uint8: return QStringLiteral("uint8");
    case SampleType::int16: return QStringLiteral("int16");
    case SampleType::int32: return QStringLiteral("int32");
    case SampleType::int64: return QStringLiteral("int64");
    case SampleType::float32: return QStringLiteral("float32");
    case SampleType::float64: return QStringLiteral("float64");
    }
    return {};
}

float toFloat(const std::uint8_t *p, SampleType type)
{
    // memcpy keeps the reads valid for any alignment of the source bytes.
    switch (type) {
    // Maps 0 to -1, 128 to 0 and 255 to 0.9921875, so +1 is never reached.
    case SampleType::uint8: return (float(*p) - 128.0f) / 128.0f;
    case SampleType::int16: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return float(v) / 32768.0f;
    }
    case SampleType::int32: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        // A float holds 24 significant bits, so the division is done in double, which keeps v
        // exact until the one final rounding: 1073741824 gives 0.5 and 2147483647 rounds up to 1.
        return float(double(v) / 2147483648.0);
    }
    case SampleType::int64: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        return float(double(v) / 9223372036854775808.0);
    }
    case SampleType::float32: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SampleType::float64: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return float(v);
    }
    }
    return 0.0f;
}

} // namespace sampleType

// Interleaved stereo int16 gives 2 * 2 = 4 bytes; with one plane per channel it is 2.
int AudioFormat::bytesPerFramePerPlane() const
{
    return sampleType::bytesPerSample(sampleType) * (interleaved ? channels : 1);
}

QString AudioFormat::description() const
{
    return QStringLiteral("%1 Hz, %2 ch, %3, %4")
        .arg(sampleRate, 0, 'g', 10)
        .arg(channels)
        .arg(sampleType::name(sampleType),
             interleaved ? QStringLiteral("interleaved") : QStringLiteral("non-interleaved"));
}

AudioBuffer::AudioBuffer(const AudioFormat &format, std::int64_t frames)
    : m_format(format), m_frames(frames > 0 ? frames : 0)
{
    // An interleaved format reports one plane even with no channels, so the channel count is
    // tested first and such a buffer gets no planes.
    const int planes = format.channels > 0 ? format.planeCount() : 0;
    const qsizetype bytes = qsizetype(m_frames) * format.bytesPerFramePerPlane();
    m_planes.reserve(std::size_t(planes));
    for (int i = 0; i < planes; ++i)
        m_planes.emplace_back(bytes, '\0');
}

AudioBuffer AudioBuffer::monoFloat(std::span<const float> samples, double sampleRate)
{
    AudioBuffer buffer({sampleRate, 1, SampleType::float32, false}, std::int64_t(samples.size()));
    if (!samples.empty())
        std::memcpy(buffer.plane(0), samples.data(), samples.size_bytes());
    return buffer;
}

AudioBuffer AudioBuffer::fromInterleaved(const AudioFormat &format, const QByteArray &bytes)
{
    AudioFormat f = format;
    f.interleaved = true;
    const int frameBytes = f.bytesPerFramePerPlane();
    // Integer division drops the partial frame: 10 bytes of stereo int16 make 2 frames and leave 2
    // bytes out. A frame size of 0, from a format without channels, yields no frames instead of
    // dividing by zero.
    const std::int64_t frames = frameBytes > 0 ? bytes.size() / frameBytes : 0;
    AudioBuffer buffer(f, frames);
    if (frames > 0)
        std::memcpy(buffer.plane(0), bytes.constData(), std::size_t(frames * frameBytes));
    return buffer;
}

const std::uint8_t *AudioBuffer::plane(int index) const
{
    return reinterpret_cast<const std::uint8_t *>(m_planes.at(std::size_t(index)).constData());
}

// An index without a plane throws std::out_of_range. The non-const data() detaches a byte array
// still shared with a copied buffer, so writing here leaves the copy unchanged.
std::uint8_t *AudioBuffer::plane(int index)
{
    return reinterpret_cast<std::uint8_t *>(m_planes.at(std::size_t(index)).data());
}

float AudioBuffer::sampleAsFloat(std::int64_t frame, int channel) const
{
    const int size = sampleType::bytesPerSample(m_format.sampleType);
    // Frame 3, channel 1 of interleaved stereo int16 starts at byte (3 * 2 + 1) * 2 = 14; in
    // separate planes it is byte 6 of plane 1.
    if (m_format.interleaved)
        return sampleType::toFloat(plane(0) + (frame * m_format.channels + channel) * size, m_format.sampleType);
    return sampleType::toFloat(plane(channel) + frame * size, m_format.sampleType);
}

AudioBuffer AudioBuffer::prefix(std::int64_t frames) const
{
    AudioBuffer copy(m_format, std::clamp<std::int64_t>(frames, 0, m_frames));
    const std::size_t bytes = std::size_t(copy.m_frames) * std::size_t(m_format.bytesPerFramePerPlane());
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        if (bytes > 0)
            std::memcpy(copy.m_planes[i].data(), m_planes[i].constData(), bytes);
    return copy;
}

} // namespace lark
