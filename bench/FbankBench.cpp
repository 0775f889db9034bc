// Filterbank features of a whole take, as the CTC scorer computes them before
// inference: 60 s of 16 kHz audio (6,000 frames of 80 bins).
#include "scoring/Fbank.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace lark;

namespace {

std::vector<float> speechLike(double seconds)
{
    const auto n = static_cast<size_t>(seconds * 16000);
    std::vector<float> out(n);
    unsigned x = 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / 16000;
        const double noise = (static_cast<double>(x >> 8) / double(1 << 24) - 0.5) * 0.1;
        out[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * (150 + 50 * std::sin(t)) * t) + noise);
    }
    return out;
}

void BM_Fbank(benchmark::State &state)
{
    const double seconds = static_cast<double>(state.range(0));
    const std::vector<float> audio = speechLike(seconds);
    const Fbank fbank(80, 16000, 20, 0);
    int frames = 0;
    for (auto _ : state) {
        const Fbank::Features f = fbank.compute(audio);
        frames = f.frames;
        benchmark::DoNotOptimize(f.features.data());
    }
    state.counters["frames"] = frames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    // Seconds of audio per second of compute.
    state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Fbank)->Arg(60)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
