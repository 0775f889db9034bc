// WebRTC voice processing on generated signals: what each stage is for must
// show in the output.
#include "audio/VoiceProcessor.h"
#include "support/AudioFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace lark;

namespace {

double rms(const std::vector<float> &v, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

double mean(const std::vector<float> &v, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += v[i];
    return sum / double(to - from);
}

} // namespace

TEST(VoiceProcessor, WorksInTenMillisecondFramesAndKeepsTheRest)
{
    VoiceProcessor vp(16000);
    EXPECT_EQ(vp.frameSize(), 160);
    // Odd pieces come out in whole frames, and nothing is lost or added.
    std::size_t in = 0, out = 0;
    for (std::size_t piece : {100u, 100u, 1u, 1599u, 333u}) {
        in += piece;
        out += vp.process(test::sine(300, 16000, double(piece) / 16000)).size();
        EXPECT_EQ(out, in / 160 * 160);
    }
    // From the start, exact zeros stay exact zeros: the capture's silence
    // check relies on it.
    VoiceProcessor fresh(16000);
    const std::vector<float> silent = fresh.process(std::vector<float>(16000, 0.0f));
    ASSERT_FALSE(silent.empty());
    for (float s : silent)
        ASSERT_EQ(s, 0.0f);
}

TEST(VoiceProcessor, RefusesRatesItCannotRunAt)
{
    for (int rate : {8000, 16000, 32000, 48000})
        EXPECT_NO_THROW(VoiceProcessor{rate}) << rate;
    for (int rate : {0, 11025, 22050, 44100, 96000}) {
        try {
            VoiceProcessor vp(rate);
            ADD_FAILURE() << rate << " was accepted";
        } catch (const CaptureSourceError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("语音处理无法启动"))) << e.message().toStdString();
        }
    }
}

TEST(VoiceProcessor, RemovesOffsetAndNoiseButKeepsSpeech)
{
    // High-pass: a DC offset is gone after a second.
    std::vector<float> offset = test::sine(1000, 16000, 3.0, 0.3f);
    for (float &s : offset)
        s += 0.2f;
    VoiceProcessor hp(16000);
    const std::vector<float> withoutOffset = hp.process(offset);
    EXPECT_LT(std::fabs(mean(withoutOffset, 16000, withoutOffset.size())), 0.005);

    // Noise suppression: steady noise drops well below its input level.
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 0.05f);
    std::vector<float> noise(16000 * 4);
    for (float &s : noise)
        s = gauss(rng);
    VoiceProcessor ns(16000);
    const std::vector<float> quieter = ns.process(noise);
    EXPECT_LT(rms(quieter, 48000, 64000), 0.3 * rms(noise, 48000, 64000));

    // Speech comes through at a usable level.
    QTemporaryDir dir;
    const std::vector<float> speech =
        test::espeakSpeech(dir.path(), QString::fromUtf8("今天天气很好，我们一起去公园散步吧。"));
    VoiceProcessor voice(16000);
    const std::vector<float> kept = voice.process(speech);
    EXPECT_GT(rms(kept, 0, kept.size()), 0.5 * rms(speech, 0, kept.size()));
}

TEST(VoiceProcessor, CancelsTheLoudspeakerEchoOnlyWithAFarEnd)
{
    QTemporaryDir dir;
    const std::vector<float> far = test::espeakSpeech(
        dir.path(), QString::fromUtf8("今天天气很好，我们一起去公园散步吧。然后去吃饭，晚上看电影。"));
    // The microphone hears the loudspeaker 50 ms later at half the level.
    std::vector<float> near(far.size(), 0.0f);
    for (std::size_t i = 800; i < near.size(); ++i)
        near[i] = 0.5f * far[i - 800];

    double leaked[2] = {0, 0};
    for (bool cancel : {false, true}) {
        VoiceProcessor vp(16000, cancel);
        EXPECT_EQ(vp.echoCancellation(), cancel);
        std::vector<float> out;
        for (std::size_t at = 0; at + 160 <= far.size(); at += 160) {
            vp.analyzeFarEnd(std::span<const float>(far).subspan(at, 160));
            const std::vector<float> frame = vp.process(std::span<const float>(near).subspan(at, 160));
            out.insert(out.end(), frame.begin(), frame.end());
        }
        // The second half, once the canceller has converged.
        leaked[cancel] = rms(out, out.size() / 2, out.size()) / rms(near, out.size() / 2, out.size());
    }
    EXPECT_GT(leaked[false], 0.5);
    EXPECT_LT(leaked[true], 0.05);
}
