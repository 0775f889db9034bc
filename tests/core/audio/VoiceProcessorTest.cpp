#include "audio/VoiceProcessor.h"
#include "support/AudioFixtures.h"
#include "support/FakeModels.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <QTemporaryDir>

using namespace lark;

static double rms(const std::vector<float> &v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / double(to - from));
}

TEST(VoiceProcessorScratch, Explore)
{
    VoiceProcessor vp(16000);
    std::vector<float> zeros(16000, 0.0f);
    auto out = vp.process(zeros);
    float mx = 0; for (float x : out) mx = std::max(mx, std::fabs(x));
    printf("zeros -> %zu max %g\n", out.size(), mx);

    VoiceProcessor dc(16000);
    auto s = test::sine(1000, 16000, 3.0, 0.3f);
    for (auto &x : s) x += 0.2f;
    auto o = dc.process(s);
    double mean = 0; for (size_t i = 32000; i < o.size(); ++i) mean += o[i]; mean /= double(o.size() - 32000);
    printf("dc in 0.2 -> mean out %g, rms in %g out %g\n", mean, rms(s, 32000, 48000), rms(o, 32000, 48000));

    std::mt19937 rng(7); std::normal_distribution<float> n(0, 0.05f);
    std::vector<float> noise(16000 * 4); for (auto &x : noise) x = n(rng);
    VoiceProcessor ns(16000);
    auto no = ns.process(noise);
    printf("noise rms in %g out(last s) %g\n", rms(noise, 48000, 64000), rms(no, 48000, 64000));

    QTemporaryDir dir;
    auto far = test::espeakSpeech(dir.path(), QString::fromUtf8("今天天气很好，我们一起去公园散步吧。然后去吃饭，晚上看电影。"));
    printf("speech len %zu\n", far.size());
    {
        VoiceProcessor sp(16000);
        auto so = sp.process(far);
        printf("speech alone rms in %g out %g\n", rms(far, 0, so.size()), rms(so, 0, so.size()));
    }
    std::vector<float> near(far.size(), 0.0f);
    const size_t delay = 800;
    for (size_t i = delay; i < near.size(); ++i) near[i] = 0.5f * far[i - delay];
    for (bool aec : {false, true}) {
        VoiceProcessor e(16000, aec);
        std::vector<float> outp;
        for (size_t at = 0; at + 160 <= far.size(); at += 160) {
            e.analyzeFarEnd(std::span(far).subspan(at, 160));
            auto p = e.process(std::span(near).subspan(at, 160));
            outp.insert(outp.end(), p.begin(), p.end());
        }
        printf("aec=%d near rms %g out rms %g (burst 6.5-7.5)\n", aec, rms(near, outp.size()/2, outp.size()), rms(outp, outp.size()/2, outp.size()));
    }
}
