#include "scoring/CTCAlign.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lark::CTCAlign {

namespace {

constexpr float kFloatNegInf = -std::numeric_limits<float>::infinity();

// Back-pointers: 0 stay, 1 advance from s − 1, 2 skip from s − 2; four to a
// byte.
inline unsigned backPointer(const uint8_t *row, size_t s)
{
    return (row[s >> 2] >> ((s & 3) * 2)) & 3u;
}

} // namespace

size_t workingBytes(int frames, int targets)
{
    const size_t states = 2 * static_cast<size_t>(std::max(targets, 0)) + 1;
    const size_t stride = (states + 3) / 4;
    return static_cast<size_t>(std::max(frames, 0)) * stride + states * (2 * sizeof(float) + sizeof(int) + 1);
}

std::optional<ForcedAlignment> forcedAlign(const LogPosteriors &lp, std::span<const int> targets, int blank)
{
    const int T = lp.frames;
    const size_t L = targets.size();
    if (L == 0 || T <= 0 || lp.vocab <= 0)
        return std::nullopt;
    if (lp.values().size() < static_cast<size_t>(T) * static_cast<size_t>(lp.vocab))
        return std::nullopt;
    if (blank < 0 || blank >= lp.vocab)
        return std::nullopt;
    for (int k : targets)
        if (k < 0 || k >= lp.vocab)
            return std::nullopt;

    // Extended states: even ones are the blank, odd state s carries
    // targets[(s − 1) / 2].
    const size_t S = 2 * L + 1;
    std::vector<int> label(S, blank);
    std::vector<uint8_t> canSkip(S, 0);
    for (size_t j = 0; j < L; ++j) {
        label[2 * j + 1] = targets[j];
        if (j > 0 && targets[j] != targets[j - 1])
            canSkip[2 * j + 1] = 1;
    }

    const size_t stride = (S + 3) / 4;
    std::vector<uint8_t> back(static_cast<size_t>(T) * stride, 0);
    std::vector<float> prev(S, kFloatNegInf);
    std::vector<float> cur(S, kFloatNegInf);
    prev[0] = lp.at(0, blank);
    prev[1] = lp.at(0, targets[0]);

    const size_t V = static_cast<size_t>(lp.vocab);
    for (int t = 1; t < T; ++t) {
        const float *row = lp.values().data() + static_cast<size_t>(t) * V;
        uint8_t *bp = back.data() + static_cast<size_t>(t) * stride;
        // Only states reachable from frame 0 (at most two a frame) and able
        // to reach a final state by the last frame can lie on the path; the
        // others keep −∞ (above the band) or are never read by a state that
        // can (below it).
        const size_t remaining = static_cast<size_t>(T - 1 - t);
        const size_t hi = std::min(S - 1, 2 * static_cast<size_t>(t) + 1);
        const size_t lo = S - 2 > 2 * remaining ? S - 2 - 2 * remaining : 0;
        size_t s = lo;
        if (s == 0) {
            cur[0] = prev[0] + row[blank];
            s = 1;
        }
        // Written without branches: which predecessor wins is close to a
        // coin toss per cell, so branches would mostly be mispredicted.
        for (; s <= hi; ++s) {
            const float stay = prev[s];
            const float advance = prev[s - 1];
            const float skip = canSkip[s] ? prev[s - 2] : kFloatNegInf;
            const bool advances = advance > stay;
            float best = advances ? advance : stay;
            const bool skips = skip > best;
            best = skips ? skip : best;
            const unsigned choice = skips ? 2u : static_cast<unsigned>(advances);
            cur[s] = best == kFloatNegInf ? kFloatNegInf : best + row[label[s]];
            bp[s >> 2] |= static_cast<uint8_t>(choice << ((s & 3) * 2));
        }
        std::swap(prev, cur);
    }

    const float lastBlank = prev[S - 1];
    const float lastToken = prev[S - 2];
    size_t state = lastToken > lastBlank ? S - 2 : S - 1;
    const float total = std::max(lastBlank, lastToken);
    if (!std::isfinite(total) || std::isnan(lastBlank) || std::isnan(lastToken))
        return std::nullopt;

    ForcedAlignment out;
    out.logLikelihood = total;
    out.spans.resize(L);
    for (size_t j = 0; j < L; ++j)
        out.spans[j].token = targets[j];
    for (int t = T - 1; t >= 0; --t) {
        if (state & 1)
            out.spans[(state - 1) / 2].frames.push_back(t);
        if (t > 0) {
            const unsigned step = backPointer(back.data() + static_cast<size_t>(t) * stride, state);
            assert(step <= state);
            state -= step;
        }
    }
    for (TokenSpan &span : out.spans)
        std::reverse(span.frames.begin(), span.frames.end());
    return out;
}

double freeLogLikelihood(const LogPosteriors &lp)
{
    double sum = 0;
    for (int t = 0; t < lp.frames; ++t)
        sum += lp.at(t, lp.argmax(t));
    return sum;
}

} // namespace lark::CTCAlign
