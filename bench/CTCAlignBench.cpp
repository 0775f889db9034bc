// Forced alignment of a passage to the posteriors of a take: (output frames,
// characters) of (1,500, 300), (7,500, 1,500) and (15,000, 3,000) over a
// vocabulary of 8,000 tokens, that is takes of 1, 5 and 10 minutes at
// 0.04 s a frame; and a 30-minute take of a 10,000-character passage over a
// smaller vocabulary (the posteriors of 8,000 tokens alone would take
// 1.4 GB there). Reports the time and the peak memory the alignment itself
// adds (the posteriors exist before it starts).
#include "scoring/CTCAlign.h"
#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>

using namespace lark;

namespace {

using lark::bench::resetPeak;
using lark::bench::statusKb;

struct Take {
    LogPosteriors lp;
    std::vector<int> targets;
};

// Log posteriors where each character holds its token clearly on a run of
// frames, with blanks between, over a background of weak tokens.
Take makeTake(int frames, int chars, int vocab)
{
    Take take;
    std::mt19937 rng(frames);
    std::uniform_int_distribution<int> token(1, vocab - 1);
    std::uniform_real_distribution<float> weak(-14.0f, -8.0f);
    take.targets.resize(chars);
    for (int &k : take.targets)
        k = token(rng);
    take.lp.frames = frames;
    take.lp.vocab = vocab;
    take.lp.frameSeconds = 0.04;
    take.lp.data.resize(static_cast<size_t>(frames) * vocab);
    for (float &v : take.lp.data)
        v = weak(rng);
    const int per = frames / chars;
    for (int t = 0; t < frames; ++t) {
        float *row = take.lp.data.data() + static_cast<size_t>(t) * vocab;
        const int j = std::min(t / per, chars - 1);
        if (t % per < per - 1)
            row[take.targets[j]] = -0.05f;
        else
            row[0] = -0.05f;
    }
    return take;
}

void BM_ForcedAlign(benchmark::State &state)
{
    const int frames = static_cast<int>(state.range(0));
    const int chars = static_cast<int>(state.range(1));
    const int vocab = static_cast<int>(state.range(2));
    const Take take = makeTake(frames, chars, vocab);
    long peakKb = 0;
    bool measured = true;
    for (auto _ : state) {
        state.PauseTiming();
        measured = resetPeak() && measured;
        const long before = statusKb("VmRSS");
        state.ResumeTiming();
        auto fa = CTCAlign::forcedAlign(take.lp, take.targets, 0);
        benchmark::DoNotOptimize(fa);
        state.PauseTiming();
        if (!fa)
            state.SkipWithError("no alignment");
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
        fa.reset();
        state.ResumeTiming();
    }
    state.counters["peakMB"] = measured ? static_cast<double>(peakKb) / 1024 : -1;
    state.counters["tablesMB"] = static_cast<double>(CTCAlign::workingBytes(frames, chars)) / (1 << 20);
    state.counters["cells/s"] =
        benchmark::Counter(double(frames) * (2.0 * chars + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ForcedAlign)
    ->Args({1500, 300, 8000})
    ->Args({7500, 1500, 8000})
    ->Args({15000, 3000, 8000})
    ->Args({45000, 10000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
