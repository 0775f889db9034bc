/*
 * Provides one shared, read-only AudioFormat built from the header's sample rate.
 */
#include "audio/ASRAudioFormat.h"

namespace lark::ASRAudioFormat {

const AudioFormat &format()
{
    static const AudioFormat f{sampleRate, 1, SampleType::float32, false};
    return f;
}

} // namespace lark::ASRAudioFormat
