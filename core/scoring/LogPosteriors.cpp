/*
 * Finds one frame's best token in a single pass; the strict comparison keeps the lowest index
 * among equal scores.
 */
#include "scoring/LogPosteriors.h"

namespace lark {

int LogPosteriors::argmax(int frame) const
{
    if (vocab <= 0)
        return 0;
    const float *scores = row(frame);
    int best = 0;
    float value = scores[0];
    for (int k = 1; k < vocab; ++k) {
        if (scores[k] > value) {
            value = scores[k];
            best = k;
        }
    }
    return best;
}

} // namespace lark
