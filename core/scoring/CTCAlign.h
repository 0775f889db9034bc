#pragma once
// Viterbi forced alignment of a known token sequence to the posteriors of a
// CTC model: the single most likely path with blanks, the output frames each
// token occupies on it, and its log-likelihood; and the log-likelihood of the
// unconstrained best path. Pure functions, callable from any thread.
//
// Memory: two rows of 2L + 1 floats and a back-pointer table of two bits per
// frame and extended state, T × (2L + 1) / 4 bytes for T frames and L
// tokens (a 30-minute take of a 10,000-character passage needs about 225 MB).
#include "scoring/LogPosteriors.h"

#include <optional>
#include <span>
#include <vector>

namespace lark {

struct TokenSpan {
    int token = 0;
    std::vector<int> frames; // ascending output frame indices on this token

    friend bool operator==(const TokenSpan &, const TokenSpan &) = default;
};

struct ForcedAlignment {
    std::vector<TokenSpan> spans; // one per target, in target order
    double logLikelihood = 0;
};

namespace CTCAlign {

// The best path through the targets (each on one frame or more, with
// optional blanks between them and at both ends; two equal neighbouring
// targets need a blank between them). None when there are no targets or
// frames, when no path has a finite score (too few frames for the targets),
// or when a target or the blank is not a token of the posteriors. On equal
// scores staying in a state beats advancing, and advancing beats skipping a
// blank.
std::optional<ForcedAlignment> forcedAlign(const LogPosteriors &lp, std::span<const int> targets, int blank);

// The sum over frames of each frame's largest log posterior, in double
// precision; 0 for no frames.
double freeLogLikelihood(const LogPosteriors &lp);

// Bytes forcedAlign needs for its tables over the given frames and targets.
size_t workingBytes(int frames, int targets);

} // namespace CTCAlign

} // namespace lark
