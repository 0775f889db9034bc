/*
 * Checks the conversion of audio buffers of various rates, channel counts and sample types to 16
 * kHz mono float. A resampler is built for one input format and keeps filter state from one
 * convert() call to the next, so the order of buffers matters and separate streams need separate
 * objects. A format it cannot handle throws from the constructor, whereas a buffer that does not
 * fit gives an empty result. Most inputs are sines, because their length, level and shape after
 * conversion can be worked out in advance.
 */
#include "audio/AudioResampler.h"
#include "audio/ASRAudioFormat.h"
#include "audio/AudioFrontEndError.h"
#include "support/AudioFixtures.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace lark;

namespace {

// Interleaved int16 frames of the given channels, each channel its own sine.
AudioBuffer interleavedInt16(const std::vector<std::vector<float>> &channels, double rate)
{
    // Needs at least one channel, and each channel must be as long as the first, which sets the
    // frame count.
    const std::size_t frames = channels.front().size();
    QByteArray bytes(qsizetype(frames * channels.size() * 2), '\0');
    auto *out = reinterpret_cast<std::int16_t *>(bytes.data());
    // Sample c of frame i goes to index i * channels + c. The factor 32767 keeps 1.0 inside int16;
    // 0.5 gives 16383.5, which rounds to 16384. Values beyond the unit range would not fit.
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            out[i * channels.size() + c] = std::int16_t(std::lround(channels[c][i] * 32767.0f));
    return AudioBuffer::fromInterleaved({rate, int(channels.size()), SampleType::int16, true}, bytes);
}

} // namespace

TEST(ASRAudioFormat, IsFloatSixteenKilohertzMonoPlanar)
{
    const AudioFormat &f = ASRAudioFormat::format();
    EXPECT_EQ(f.sampleRate, 16000.0);
    EXPECT_EQ(ASRAudioFormat::sampleRate, 16000.0);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.sampleType, SampleType::float32);
    EXPECT_FALSE(f.interleaved);
    // Compares addresses: each call must hand out the same object, not an equal copy.
    EXPECT_EQ(&f, &ASRAudioFormat::format());
}

TEST(SampleTypes, ScaleToUnitRange)
{
    struct Case {
        SampleType type;
        std::vector<std::uint8_t> bytes;
        float expected;
    };
    // Chosen to give exact floats: -16384 / 32768 is -0.5, the smallest int32 is -1, and 2^62 /
    // 2^63 is 0.5. For uint8 the midpoint 128 is silence, so 192 gives 64 / 128 = 0.5.
    const std::int16_t i16 = -16384;
    const std::int32_t i32 = std::numeric_limits<std::int32_t>::min();
    const std::int64_t i64 = std::int64_t(1) << 62;
    const float f32 = 0.25f;
    const double f64 = -0.75;
    auto raw = [](const auto &v) {
        std::vector<std::uint8_t> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    const Case cases[] = {
        {SampleType::uint8, {0}, -1.0f},        {SampleType::uint8, {128}, 0.0f},
        {SampleType::uint8, {192}, 0.5f},       {SampleType::int16, raw(i16), -0.5f},
        {SampleType::int32, raw(i32), -1.0f},   {SampleType::int64, raw(i64), 0.5f},
        {SampleType::float32, raw(f32), 0.25f}, {SampleType::float64, raw(f64), -0.75f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sampleType::name(c.type).toStdString());
        // Has to hold before the conversion below, which reads a whole sample from these bytes.
        ASSERT_EQ(int(c.bytes.size()), sampleType::bytesPerSample(c.type));
        EXPECT_EQ(sampleType::toFloat(c.bytes.data(), c.type), c.expected);
    }
}

TEST(AudioResampler, ConvertsBufferLengthsByRateRatio)
{
    // Each row holds 0.1 s of audio, hence 1600 samples at the output. The rows already at 16 kHz
    // allow no shortfall, since no rate change holds samples back.
    struct Case {
        double rate;
        int channels;
        std::int64_t frames;
        std::size_t low, high;
    };
    // The first buffer is a few samples short of ratio x frames: the filter
    // holds them back until the next buffer.
    const Case cases[] = {
        {48000, 1, 4800, 1540, 1600}, {44100, 1, 4410, 1540, 1600}, {8000, 1, 800, 1500, 1600},
        {16000, 1, 1600, 1600, 1600}, {16000, 2, 1600, 1600, 1600}, {48000, 2, 4800, 1540, 1600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch");
        const AudioFormat format{c.rate, c.channels, SampleType::float32, false};
        AudioResampler resampler(format);
        EXPECT_DOUBLE_EQ(resampler.ratio(), 16000.0 / c.rate);
        AudioBuffer buffer(format, c.frames);
        const auto tone = test::sine(440, c.rate, double(c.frames) / c.rate);
        // The layout is planar, so each channel has its own block and gets a full copy of the
        // tone. The tone must not be longer than c.frames, or the copy would run past the plane.
        for (int ch = 0; ch < c.channels; ++ch)
            std::memcpy(buffer.plane(ch), tone.data(), tone.size() * sizeof(float));
        const auto first = resampler.convert(buffer);
        EXPECT_GE(first.size(), c.low);
        EXPECT_LE(first.size(), c.high);
        // Once the filter is primed, every buffer gives its full share.
        EXPECT_EQ(resampler.convert(buffer).size(), std::size_t(std::llround(c.frames * resampler.ratio())));
    }
}

TEST(AudioResampler, SixteenKilohertzMonoFloatPassesThroughBitExactly)
{
    // The three odd values catch any arithmetic on the way: a denormal may be flushed to zero,
    // -0.0 may lose its sign, and a value just above 1 may be clipped. The bytes are compared
    // because -0.0 == 0.0 would hide the second.
    std::vector<float> samples = test::sine(523.25, 16000, 0.1, 0.9f);
    samples[3] = std::numeric_limits<float>::denorm_min();
    samples[7] = -0.0f;
    samples[11] = 1.0f + 1e-7f;
    AudioResampler resampler(ASRAudioFormat::format());
    // The second round shows that nothing is held back or carried over between buffers.
    for (int round = 0; round < 2; ++round) {
        const auto out = resampler.convert(AudioBuffer::monoFloat(samples, 16000));
        ASSERT_EQ(out.size(), samples.size());
        EXPECT_EQ(std::memcmp(out.data(), samples.data(), samples.size() * sizeof(float)), 0);
    }
}

TEST(AudioResampler, MixesChannelsDownByAveraging)
{
    // Left a tone, right silent; then the same tone in both; then opposite
    // phases, which cancel.
    const auto tone = test::sine(300, 16000, 0.05);
    std::vector<float> silent(tone.size(), 0.0f), inverted(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        inverted[i] = -tone[i];
    // The gain is the sum of the channels divided by their number: a tone beside silence gives (t
    // + 0) / 2, hence 0.5.
    struct Case {
        const char *name;
        std::vector<std::vector<float>> channels;
        float gain;
    };
    const Case cases[] = {
        {"left only", {tone, silent}, 0.5f},
        {"both", {tone, tone}, 1.0f},
        {"opposite", {tone, inverted}, 0.0f},
        {"four equal", {tone, tone, tone, tone}, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBuffer buffer = interleavedInt16(c.channels, 16000);
        AudioResampler resampler(buffer.format());
        const auto out = resampler.convert(buffer);
        ASSERT_EQ(out.size(), tone.size());
        // 1/16384 is two int16 steps. That covers rounding to int16 and the small difference
        // between scaling by 32767 and by 32768.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], c.gain * tone[i], 1.0 / 16384) << "at " << i;
    }
}

TEST(AudioResampler, KeepsFilterStateAcrossBuffers)
{
    // A stream cut into uneven buffers converts exactly as it would in one
    // piece (up to what the filter still holds at the end).
    const double rate = 44100;
    const auto tone = test::sine(997, rate, 1.0);
    AudioResampler whole({rate, 1, SampleType::float32, false});
    const auto reference = whole.convert(AudioBuffer::monoFloat(tone, rate));

    AudioResampler pieces({rate, 1, SampleType::float32, false});
    std::vector<float> joined;
    // Sizes from a single frame up to 10000, used in turn. One round takes 15192 frames, so the
    // 44100 need nearly three, and the last piece is cut from 10000 to the 8531 that remain.
    const std::size_t cuts[] = {1, 441, 4410, 333, 10000, 7};
    std::size_t at = 0;
    for (std::size_t i = 0; at < tone.size(); ++i) {
        const std::size_t n = std::min(cuts[i % std::size(cuts)], tone.size() - at);
        const auto out = pieces.convert(AudioBuffer::monoFloat({tone.data() + at, n}, rate));
        joined.insert(joined.end(), out.begin(), out.end());
        at += n;
    }
    // The pieces may end up to 64 samples short, so the comparison below covers just the length
    // both results share.
    ASSERT_GE(joined.size(), reference.size() - 64);
    for (std::size_t i = 0; i < std::min(joined.size(), reference.size()); ++i)
        ASSERT_NEAR(joined[i], reference[i], 1e-5) << "at " << i;
    // The band-limited result is the tone itself, at 16 kHz.
    EXPECT_GT(test::bestCorrelation(test::sine(997, 16000, 1.0), joined, 4).value, 0.9999);
}

TEST(AudioResampler, RemovesContentAboveTheNewBandEdge)
{
    // 10 kHz cannot exist at 16 kHz: it must not fold back as a 6 kHz alias.
    AudioResampler resampler({48000, 1, SampleType::float32, false});
    const auto out = resampler.convert(AudioBuffer::monoFloat(test::sine(10000, 48000, 0.5), 48000));
    // Past the onset, where the filter meets the sudden start of the tone.
    ASSERT_GT(out.size(), 7000u);
    // Measures what is left of the tone as a root mean square. Half a second gives about 8000
    // samples, and the check for more than 7000 keeps the count after skipping 100 well above
    // zero. The limit is 0.5 / sqrt(2), about 0.354, times 1e-3, so about 0.00035.
    double energy = 0;
    for (std::size_t i = 100; i < out.size(); ++i)
        energy += double(out[i]) * out[i];
    // At least 60 dB below the tone's own level.
    EXPECT_LT(std::sqrt(energy / double(out.size() - 100)), 0.5 / std::sqrt(2.0) * 1e-3);
}

TEST(AudioResampler, GivesNothingForABufferItCannotConvert)
{
    // Each buffer below departs from this format in one way: another rate, interleaved instead of
    // planar, or no frames at all. The answer is an empty result, not an exception.
    AudioResampler resampler({48000, 2, SampleType::float32, false});
    EXPECT_TRUE(resampler.convert(AudioBuffer({44100, 2, SampleType::float32, false}, 441)).empty());
    EXPECT_TRUE(resampler.convert(AudioBuffer({48000, 2, SampleType::float32, true}, 480)).empty());
    EXPECT_TRUE(resampler.convert(AudioBuffer({48000, 2, SampleType::float32, false}, 0)).empty());
}

TEST(AudioResampler, RefusesFormatsWithoutAConverter)
{
    // Covers rates that are zero, negative, not a number, fractional or far too high, then channel
    // counts of 0 and 65. The other fields stay ordinary, so the refusal must come from that one
    // value.
    const AudioFormat cases[] = {
        {0, 1, SampleType::float32, false},
        {-16000, 1, SampleType::float32, false},
        {std::nan(""), 1, SampleType::float32, false},
        {44100.5, 1, SampleType::float32, false},
        {1e9, 1, SampleType::float32, false},
        {48000, 0, SampleType::float32, false},
        {48000, 65, SampleType::int16, true},
    };
    for (const AudioFormat &format : cases) {
        SCOPED_TRACE(format.description().toStdString());
        try {
            AudioResampler resampler(format);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "no error";
        } catch (const AudioFrontEndError &e) {
            EXPECT_EQ(e.kind(), AudioFrontEndError::Kind::converterUnavailable);
            // The error keeps the refused format, and its text must contain that format's own
            // description, even for a rate such as NaN.
            ASSERT_TRUE(e.inputFormat().has_value());
            EXPECT_TRUE(e.errorDescription().startsWith(QStringLiteral("无法从 ")));
            EXPECT_TRUE(e.errorDescription().endsWith(QStringLiteral(" 转换到 16kHz 单声道")));
            EXPECT_TRUE(e.errorDescription().contains(format.description()));
        }
    }
}

TEST(AudioFrontEndError, CarriesTheUserFacingTexts)
{
    // The texts are compared in full, so a change of wording has to be made here as well.
    EXPECT_EQ(AudioFrontEndError::noInputDevice().errorDescription(), QStringLiteral("没有可用的麦克风输入设备"));
    EXPECT_EQ(AudioFrontEndError::noInputDevice().kind(), AudioFrontEndError::Kind::noInputDevice);
    EXPECT_EQ(AudioFrontEndError::permissionDenied().errorDescription(),
              QStringLiteral("没有麦克风权限，请在「系统设置 → 隐私与安全性 → 麦克风」中允许本应用"));
    // The format appears as rate, channel count, sample type and layout, in that order.
    EXPECT_EQ(AudioFrontEndError::converterUnavailable({48000, 2, SampleType::float32, true}).errorDescription(),
              QStringLiteral("无法从 48000 Hz, 2 ch, float32, interleaved 转换到 16kHz 单声道"));
}
