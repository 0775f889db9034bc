// Pronunciation scoring of a take, the acoustic model aside: the filterbank
// of the whole take, the log-softmax of the model's output, and scoring from
// the posteriors (forced alignment, per-character measures, the greedy text
// and its alignment with the passage, the summary). Takes of 5 and 10
// minutes at 0.04 s a frame with a passage of 1,500 and 3,000 characters and
// a vocabulary of 8,000 tokens. "xRealTime" is seconds of take per second of
// compute; it must stay far above 1.
//
// The steps run in the application's order and hold what it holds: the
// samples and their features until the inference, then only the model's
// output, made into posteriors in place and scored where it lies.
// "peakMiB" is the process's peak resident memory and "matrixMiB" the
// posterior matrix (frames × vocabulary × 4 bytes); run one case alone
// (--benchmark_filter=BM_ScoreWithoutModel/15000) for its own peak.
#include "scoring/CTCModel.h"
#include "scoring/CTCTokens.h"
#include "scoring/Fbank.h"
#include "scoring/GOPScorer.h"
#include "scoring/Pinyin.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <sys/resource.h>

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

// The passage and, per frame, which token the reader holds (0: the blank).
struct Take {
    QString passage;
    std::vector<int> frameToken;
};

// A passage of common-range characters with a comma every 12, read clearly:
// each character holds its token on a run of frames, then a blank frame.
Take makeTake(int frames, int chars)
{
    Take take;
    std::mt19937 rng(chars);
    std::uniform_int_distribution<int> token(1, 3000);
    std::vector<int> ids(chars);
    for (int j = 0; j < chars; ++j) {
        ids[j] = token(rng);
        take.passage += vocabulary().list()[ids[j]];
        if (j % 12 == 11)
            take.passage += QStringLiteral("，");
    }
    const int per = frames / chars;
    take.frameToken.resize(size_t(frames));
    for (int t = 0; t < frames; ++t) {
        const int j = std::min(t / per, chars - 1);
        take.frameToken[size_t(t)] = t % per < per - 1 ? ids[j] : 0;
    }
    return take;
}

// What the model's inference leaves: one block of frames × vocabulary
// scores, owned by the inference (here a plain allocation) and handed on.
LogPosteriors modelOutput(const Take &take, int frames, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> weak(-14.0f, -8.0f);
    const size_t n = static_cast<size_t>(frames) * kVocab;
    std::shared_ptr<float[]> block(new float[n]);
    for (size_t i = 0; i < n; ++i)
        block[i] = weak(rng);
    for (int t = 0; t < frames; ++t)
        block[static_cast<size_t>(t) * kVocab + size_t(take.frameToken[size_t(t)])] = -0.05f;
    LogPosteriors lp;
    lp.frames = frames;
    lp.vocab = kVocab;
    lp.frameSeconds = 0.04;
    lp.heldValues = std::span<float>(block.get(), n);
    lp.held = std::move(block);
    return lp;
}

std::vector<float> audio(double seconds)
{
    const auto n = static_cast<size_t>(seconds * 16000);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 180.0 * static_cast<double>(i) / 16000));
    return out;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_ScoreWithoutModel(benchmark::State &state)
{
    const int frames = static_cast<int>(state.range(0));
    const int chars = static_cast<int>(state.range(1));
    const double seconds = frames * 0.04;
    const Take take = makeTake(frames, chars);
    const Fbank fbank(80, 16000, 20, 0);
    // The pinyin of every character is looked up once per process.
    for (const QString &t : vocabulary().list().mid(1, 3000))
        Pinyin::toneless(t);
    std::mt19937 rng(frames);
    double total = 0;
    for (auto _ : state) {
        {
            // The decoded take and its features live until the inference.
            state.PauseTiming();
            const std::vector<float> samples = audio(seconds);
            state.ResumeTiming();
            benchmark::DoNotOptimize(fbank.compute(samples).frames);
        }
        state.PauseTiming();
        LogPosteriors lp = modelOutput(take, frames, rng);
        state.ResumeTiming();
        CTCModel::logSoftmaxRows(lp.mutableValues(), frames, kVocab);
        const auto result = GOPScorer::score(take.passage, lp, vocabulary());
        if (!result)
            state.SkipWithError("no alignment");
        else
            total = result->total;
        state.PauseTiming();
        lp = {};
        state.ResumeTiming();
    }
    const double matrix = static_cast<double>(frames) * kVocab * sizeof(float) / (1024.0 * 1024.0);
    state.counters["takeSeconds"] = seconds;
    state.counters["total"] = total;
    state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["matrixMiB"] = matrix;
    state.counters["peakMiB"] = peakResidentMiB();
    state.counters["peakPerMatrix"] = peakResidentMiB() / matrix;
}
BENCHMARK(BM_ScoreWithoutModel)->Args({7500, 1500})->Args({15000, 3000})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
