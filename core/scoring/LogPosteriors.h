#pragma once
// Per-frame natural-log posteriors of every token of a CTC model over one
// recording.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace lark {

struct LogPosteriors {
    // frames × vocab, frame-major (token fastest), when the posteriors were
    // built in memory (tests, tools). Unused while `held` is set.
    std::vector<float> data;
    int frames = 0;
    int vocab = 0;
    double frameSeconds = 0; // duration of one output frame

    // A model's posteriors stay in the block its inference wrote them to:
    // `held` keeps that block alive and `heldValues` is the matrix inside it.
    // A long take's matrix is hundreds of megabytes, so it is never copied.
    std::shared_ptr<void> held;
    std::span<float> heldValues;

    // The matrix, wherever it is held.
    std::span<const float> values() const
    {
        return held ? std::span<const float>(heldValues) : std::span<const float>(data);
    }
    std::span<float> mutableValues() { return held ? heldValues : std::span<float>(data); }
    // The values of one frame; the frame must be in range.
    const float *row(int frame) const { return values().data() + static_cast<size_t>(frame) * vocab; }

    // data[frame × vocab + token]; both must be in range.
    float at(int frame, int token) const { return row(frame)[token]; }
    // The token with the largest value in the frame (the first among
    // equals); 0 when there are no tokens.
    int argmax(int frame) const;

    // Same shape, frame duration and values, wherever each is held.
    friend bool operator==(const LogPosteriors &a, const LogPosteriors &b)
    {
        return a.frames == b.frames && a.vocab == b.vocab && a.frameSeconds == b.frameSeconds
            && std::ranges::equal(a.values(), b.values());
    }
};

} // namespace lark
