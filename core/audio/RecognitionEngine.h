#pragma once
// One loaded recognition model as the recogniser service drives it on its
// worker thread: chunks in, updates out, a final result at the end of a take.
// SherpaRecognizer is the real one; tests plug in engines that replay a script,
// so a whole practice attempt runs without a speech model.
#include "audio/ASRModel.h"
#include "audio/ASRUpdate.h"

#include <optional>
#include <span>

namespace lark {

class RecognitionEngine {
public:
    virtual ~RecognitionEngine() = default;

    // Feeds one chunk of 16 kHz mono samples; the update it produced, if any.
    virtual std::optional<ASRUpdate> accept(std::span<const float> samples) = 0;
    // Ends the take: the last final update (possibly empty); ready for a new take.
    virtual ASRUpdate finish() = 0;
    // Starts a new take.
    virtual void resetStream() = 0;
    virtual const ASRModel &model() const = 0;
};

} // namespace lark
