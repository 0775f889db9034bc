/*
 * Maps a character to its band; the status decides first, and the score counts only for ok and
 * substituted characters.
 */
#include "scoring/ScoreBand.h"

namespace lark::scoreBand {

ScoreBand of(const CharScore &c)
{
    switch (c.status) {
    case CharStatus::missed: return ScoreBand::missed;
    case CharStatus::skipped:
    case CharStatus::pending: return ScoreBand::neutral;
    case CharStatus::ok:
    case CharStatus::substituted: break;
    }
    // Tested from the highest limit down, so 70 gives good and 53 gives poor.
    if (c.score >= 85)
        return ScoreBand::excellent;
    if (c.score >= 70)
        return ScoreBand::good;
    if (c.score >= 55)
        return ScoreBand::fair;
    return ScoreBand::poor;
}

} // namespace lark::scoreBand
