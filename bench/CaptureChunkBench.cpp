// The audio thread's work per captured chunk (a tenth of a second): turning
// a 48 kHz stereo buffer into 16 kHz mono with its peak and level, and voice
// processing of 16 kHz mono input. Both must stay far below 100 ms.
#include "audio/AudioFormat.h"
#include "audio/AudioLevel.h"
#include "audio/AudioResampler.h"
#include "audio/VoiceProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

using namespace lark;

namespace {

std::vector<float> tone(std::size_t n, double rate)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = 0.3f * float(std::sin(2 * M_PI * 440.0 * double(i) / rate));
    return out;
}

void BM_RawChunk48kStereo(benchmark::State &state)
{
    const AudioFormat stereo{48000, 2, SampleType::float32, true};
    const AudioFormat mono{48000, 1, SampleType::float32, false};
    AudioBuffer buffer(stereo, 4800);
    const std::vector<float> left = tone(4800, 48000);
    auto *frames = reinterpret_cast<float *>(buffer.plane(0));
    for (std::size_t i = 0; i < left.size(); ++i)
        frames[2 * i] = frames[2 * i + 1] = left[i];
    AudioResampler resampler(mono);
    for (auto _ : state) {
        // As the capture does: the first channel, converted, measured.
        AudioBuffer channel(mono, buffer.frameLength());
        auto *dst = reinterpret_cast<float *>(channel.plane(0));
        for (std::int64_t i = 0; i < buffer.frameLength(); ++i)
            std::memcpy(dst + i, buffer.plane(0) + i * 8, sizeof(float));
        const std::vector<float> samples = resampler.convert(channel);
        benchmark::DoNotOptimize(AudioLevel::peak(samples));
        benchmark::DoNotOptimize(AudioLevel::normalized(samples));
    }
    state.SetLabel("per 100 ms chunk");
}
BENCHMARK(BM_RawChunk48kStereo)->Unit(benchmark::kMicrosecond);

void BM_VoiceProcessingChunk16k(benchmark::State &state)
{
    VoiceProcessor processor(16000);
    const std::vector<float> chunk = tone(1600, 16000);
    for (auto _ : state)
        benchmark::DoNotOptimize(processor.process(chunk));
    state.SetLabel("per 100 ms chunk");
}
BENCHMARK(BM_VoiceProcessingChunk16k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
