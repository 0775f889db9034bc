#pragma once
// Per-frame natural-log posteriors of every token of a CTC model over one
// recording.
#include <cstddef>
#include <vector>

namespace lark {

struct LogPosteriors {
    std::vector<float> data; // frames × vocab, frame-major (token fastest)
    int frames = 0;
    int vocab = 0;
    double frameSeconds = 0; // duration of one output frame

    // data[frame × vocab + token]; both must be in range.
    float at(int frame, int token) const { return data[static_cast<size_t>(frame) * vocab + token]; }
    // The token with the largest value in the frame (the first among
    // equals); 0 when there are no tokens.
    int argmax(int frame) const;

    friend bool operator==(const LogPosteriors &, const LogPosteriors &) = default;
};

} // namespace lark
