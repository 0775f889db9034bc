#pragma once
// The display level of a chunk of samples: decibels of its root mean square,
// -60 dBFS and below shown as 0, full scale as 1, linear in decibels between.
#include <span>

namespace lark::AudioLevel {

float normalized(std::span<const float> samples);

// The largest absolute sample value; 0 for no samples.
float peak(std::span<const float> samples);

} // namespace lark::AudioLevel
