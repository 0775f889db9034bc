#pragma once
// The colour band of one scored character.
#include "config/CharScore.h"

namespace lark {

enum class ScoreBand { excellent, good, fair, poor, missed, neutral };

namespace scoreBand {
// Missed characters are `missed`, skipped and pending ones `neutral`; a read
// character is `excellent` from 85, `good` from 70, `fair` from 55, else `poor`.
ScoreBand of(const CharScore &c);
} // namespace scoreBand

} // namespace lark
