/*
 * Provides one process-wide mutex, created thread-safely on first use.
 */
#include "util/FFTWLock.h"

namespace lark {

std::mutex &fftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace lark
