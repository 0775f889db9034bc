#pragma once
// The one sample format of recognition and scoring: 32-bit float, 16 kHz,
// mono, non-interleaved.
#include "audio/AudioFormat.h"

namespace lark::ASRAudioFormat {

inline constexpr double sampleRate = 16000.0;

// Made once on first use (thread-safe) and shared.
const AudioFormat &format();

} // namespace lark::ASRAudioFormat
