#include "scoring/LogPosteriors.h"

namespace lark {

int LogPosteriors::argmax(int frame) const
{
    if (vocab <= 0)
        return 0;
    const float *row = data.data() + static_cast<size_t>(frame) * vocab;
    int best = 0;
    float value = row[0];
    for (int k = 1; k < vocab; ++k) {
        if (row[k] > value) {
            value = row[k];
            best = k;
        }
    }
    return best;
}

} // namespace lark
