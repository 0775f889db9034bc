#include "audio/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace lark::AudioLevel {

float normalized(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    // Written as plain loops so that -O2 vectorises them; the audio thread
    // runs this once per chunk.
    float sum = 0.0f;
    for (float s : samples)
        sum += s * s;
    const float rms = std::max(std::sqrt(sum / static_cast<float>(samples.size())), 1e-7f);
    const float decibels = 20.0f * std::log10(rms);
    return std::clamp((decibels + 60.0f) / 60.0f, 0.0f, 1.0f);
}

float peak(std::span<const float> samples)
{
    float largest = 0.0f;
    for (float s : samples)
        largest = std::max(largest, std::fabs(s));
    return largest;
}

} // namespace lark::AudioLevel
