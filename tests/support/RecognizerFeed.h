#pragma once
// Feeds prepared audio to a recogniser the way the microphone does: in
// 100 ms chunks at 16 kHz, collecting every update it gives.
#include "audio/ASRUpdate.h"
#include "audio/SherpaRecognizer.h"

#include <QList>
#include <algorithm>
#include <span>
#include <vector>

namespace lark::test {

inline QList<ASRUpdate> feedChunks(SherpaRecognizer &r, const std::vector<float> &samples)
{
    QList<ASRUpdate> out;
    for (size_t i = 0; i < samples.size(); i += 1600) {
        const size_t n = std::min<size_t>(1600, samples.size() - i);
        if (auto up = r.accept(std::span<const float>(samples.data() + i, n)))
            out.append(*up);
    }
    return out;
}

} // namespace lark::test
