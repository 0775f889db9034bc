/*
 * Checks the filter-bank features against an independent reference and against properties that can
 * be worked out by hand: frame count, which samples a frame sees, the floor for silence, the shape
 * of the filters and the place of a sine's peak. The tests share one configuration, and features
 * lie frame after frame, so bin b of frame t is at t * 80 + b.
 */
#include "scoring/Fbank.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lark;

namespace {

const float kLogFloor = -15.942385f;

// 80 bins at 16 kHz from 20 Hz upwards; with the final 0 the filters are expected to reach no
// further than 8000 Hz, half the sample rate.
Fbank systemFbank()
{
    return Fbank(80, 16000, 20, 0);
}

std::vector<float> sine(double hz, int n, double amplitude = 0.5)
{
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / 16000.0));
    return out;
}

// The usual mel scale with natural logarithm, on which 1000 Hz lies at about 1000.
double mel(double hz)
{
    return 1127.0 * std::log(1.0 + hz / 700.0);
}

} // namespace

// The golden file comes from tests/support/fbank_reference.py, a numpy
// implementation in double precision with numpy's own FFT.
TEST(Fbank, MatchesTheIndependentNumpyReference)
{
    QFile f(QStringLiteral(VOXLARK_SOURCE_DIR "/tests/support/fbank_golden.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject golden = QJsonDocument::fromJson(f.readAll()).object();
    std::vector<float> samples;
    for (const QJsonValue &v : golden.value("samples").toArray())
        samples.push_back(static_cast<float>(v.toDouble()));
    const QJsonArray expected = golden.value("features").toArray();
    ASSERT_EQ(samples.size(), 1360u);

    const Fbank fbank = systemFbank();
    const Fbank::Features out = fbank.compute(samples);
    ASSERT_EQ(out.frames, golden.value("frames").toInt());
    ASSERT_EQ(out.features.size(), static_cast<size_t>(expected.size()));
    // Only the largest difference is asserted, so a mismatch gives one failure instead of
    // hundreds.
    double worst = 0;
    for (size_t i = 0; i < out.features.size(); ++i)
        worst = std::max(worst, std::abs(out.features[i] - expected[static_cast<qsizetype>(i)].toDouble()));
    EXPECT_LE(worst, 1e-4);
}

TEST(Fbank, FramesAreWholeWindowsEveryTenMilliseconds)
{
    const Fbank fbank = systemFbank();
    // A window has 400 samples and the next starts 160 later, so the second frame needs 560. For
    // 16000 samples, 15600 / 160 is 97 whole steps, plus the first frame: 98.
    const struct {
        int samples;
        int frames;
    } cases[] = {{0, 0}, {399, 0}, {400, 1}, {559, 1}, {560, 2}, {16000, 98}};
    for (const auto &c : cases) {
        const Fbank::Features out = fbank.compute(sine(440, c.samples));
        EXPECT_EQ(out.frames, c.frames) << c.samples;
        EXPECT_EQ(out.features.size(), static_cast<size_t>(c.frames) * 80) << c.samples;
    }
}

TEST(Fbank, FrameTUsesOnlyItsOwnSamples)
{
    // Loud noise only in samples 480…879 (frame 3 exactly) leaves frame 0
    // (samples 0…399) and frame 6 (960…1359) silent.
    std::vector<float> samples(1400, 0.0f);
    // A fixed seed and wrapping unsigned arithmetic give the same noise on each run. The upper 24
    // bits, divided by 2^24, lie in [0, 1) and are then centred on 0.
    unsigned x = 7;
    for (int i = 480; i < 880; ++i) {
        x = x * 1664525u + 1013904223u;
        samples[i] = static_cast<float>(x >> 8) / float(1 << 24) - 0.5f;
    }
    const Fbank::Features out = systemFbank().compute(samples);
    ASSERT_EQ(out.frames, 7);
    for (int b = 0; b < 80; ++b) {
        EXPECT_FLOAT_EQ(out.features[0 * 80 + b], kLogFloor);
        EXPECT_GT(out.features[3 * 80 + b], 0.0f);
        EXPECT_FLOAT_EQ(out.features[6 * 80 + b], kLogFloor);
    }
}

TEST(Fbank, SilenceAndConstantSignalsSitOnTheFloor)
{
    const Fbank fbank = systemFbank();
    // A constant level must come out like silence, so a frame's mean may not leak into the lowest
    // bins.
    for (float level : {0.0f, 0.5f, -0.25f, 1.0f}) {
        const Fbank::Features out = fbank.compute(std::vector<float>(800, level));
        ASSERT_EQ(out.frames, 3);
        for (float v : out.features)
            ASSERT_FLOAT_EQ(v, kLogFloor) << level;
    }
}

TEST(Fbank, FiltersCoverTwentyHertzToNyquist)
{
    const Fbank fbank = systemFbank();
    EXPECT_EQ(fbank.numBins(), 80);
    EXPECT_EQ(fbank.sampleRate(), 16000.0);
    const auto &filters = fbank.filters();
    ASSERT_EQ(filters.size(), 80u);
    // The width of one bin of a 512-point transform, 31.25 Hz.
    const double binHz = 16000.0 / 512;
    EXPECT_GT(filters.front().start * binHz, 20.0);
    const auto &last = filters.back();
    // The last bin a filter touches is start + size - 1.
    EXPECT_LE((last.start + static_cast<int>(last.weights.size()) - 1) * binHz, 8000.0);
    for (size_t k = 0; k < filters.size(); ++k) {
        ASSERT_FALSE(filters[k].weights.empty()) << k;
        for (float w : filters[k].weights) {
            EXPECT_GT(w, 0.0f) << k;
            EXPECT_LE(w, 1.0f) << k;
        }
        if (k > 0) {
            EXPECT_GE(filters[k].start, filters[k - 1].start) << k;
        }
    }
}

TEST(Fbank, ASineLightsTheFilterCentredOnIt)
{
    const Fbank fbank = systemFbank();
    const double melLow = mel(20);
    // 80 overlapping filters need 82 evenly spaced points, hence 81 gaps.
    const double delta = (mel(8000) - melLow) / 81;
    for (double hz : {250.0, 1000.0, 3000.0, 6000.0}) {
        const Fbank::Features out = fbank.compute(sine(hz, 400));
        ASSERT_EQ(out.frames, 1);
        // For 1000 Hz the expected position is about 26.9. The peak is a whole index, so a
        // distance of up to one filter is accepted.
        const auto peak = std::max_element(out.features.begin(), out.features.end()) - out.features.begin();
        // Filter k is centred on melLow + (k + 1) × delta.
        const double expected = (mel(hz) - melLow) / delta - 1;
        EXPECT_NEAR(static_cast<double>(peak), expected, 1.0) << hz;
    }
}
