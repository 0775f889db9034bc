#pragma once
// The cheering line shown under every total score, and the score from which
// the result views burst confetti.
#include <QString>

namespace lark::Encouragement {

inline constexpr double confettiThreshold = 90;

// The line of the band holding the score: 90 and up, 80–90, 70–80, 60–70
// (lower bounds inclusive), anything else. A score that is not a number gets
// the last line.
QString cheer(double score);

} // namespace lark::Encouragement
