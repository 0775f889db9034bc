// Pronunciation scoring of a take, the acoustic model aside: the filterbank
// of the whole take, the log-softmax of the model's output, and scoring from
// the posteriors (forced alignment, per-character measures, the greedy text
// and its alignment with the passage, the summary). Takes of 5 and 10
// minutes at 0.04 s a frame with a passage of 1,500 and 3,000 characters and
// a vocabulary of 8,000 tokens. "xRealTime" is seconds of take per second of
// compute; it must stay far above 1.
#include "scoring/CTCModel.h"
#include "scoring/CTCTokens.h"
#include "scoring/Fbank.h"
#include "scoring/GOPScorer.h"
#include "scoring/Pinyin.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

using namespace lark;

namespace {

constexpr int kVocab = 8000;

// Token 0 is the blank; tokens 1… are consecutive Chinese characters.
const CTCTokens &vocabulary()
{
    static const CTCTokens tokens = [] {
        QStringList list{QStringLiteral("<blk>")};
        for (int i = 1; i < kVocab; ++i)
            list.append(QString(QChar(char16_t(0x4E00 + i))));
        return CTCTokens(list);
    }();
    return tokens;
}

struct Take {
    QString passage;
    LogPosteriors lp;
};

// A passage of common-range characters with a comma every 12, read clearly:
// each character holds its token on a run of frames, then a blank frame.
Take makeTake(int frames, int chars)
{
    Take take;
    std::mt19937 rng(chars);
    std::uniform_int_distribution<int> token(1, 3000);
    std::uniform_real_distribution<float> weak(-14.0f, -8.0f);
    std::vector<int> ids(chars);
    for (int j = 0; j < chars; ++j) {
        ids[j] = token(rng);
        take.passage += vocabulary().list()[ids[j]];
        if (j % 12 == 11)
            take.passage += QStringLiteral("，");
    }
    take.lp.frames = frames;
    take.lp.vocab = kVocab;
    take.lp.frameSeconds = 0.04;
    take.lp.data.resize(static_cast<size_t>(frames) * kVocab);
    for (float &v : take.lp.data)
        v = weak(rng);
    const int per = frames / chars;
    for (int t = 0; t < frames; ++t) {
        float *row = take.lp.data.data() + static_cast<size_t>(t) * kVocab;
        const int j = std::min(t / per, chars - 1);
        if (t % per < per - 1)
            row[ids[j]] = -0.05f;
        else
            row[0] = -0.05f;
    }
    return take;
}

std::vector<float> audio(double seconds)
{
    const auto n = static_cast<size_t>(seconds * 16000);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 180.0 * static_cast<double>(i) / 16000));
    return out;
}

void BM_ScoreWithoutModel(benchmark::State &state)
{
    const int frames = static_cast<int>(state.range(0));
    const int chars = static_cast<int>(state.range(1));
    const double seconds = frames * 0.04;
    const Take take = makeTake(frames, chars);
    const std::vector<float> samples = audio(seconds);
    const Fbank fbank(80, 16000, 20, 0);
    // The pinyin of every character is looked up once per process.
    for (const QString &t : vocabulary().list().mid(1, 3000))
        Pinyin::toneless(t);
    std::vector<float> output = take.lp.data;
    double total = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fbank.compute(samples).frames);
        CTCModel::logSoftmaxRows(output, frames, kVocab);
        const auto result = GOPScorer::score(take.passage, take.lp, vocabulary());
        if (!result)
            state.SkipWithError("no alignment");
        else
            total = result->total;
    }
    state.counters["takeSeconds"] = seconds;
    state.counters["total"] = total;
    state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScoreWithoutModel)->Args({7500, 1500})->Args({15000, 3000})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
