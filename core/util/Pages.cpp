#include "util/Pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace lark::pages {

void populate(const void *begin, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kWorthIt = std::size_t(1) << 20;
    if (size < kWorthIt)
        return;
    // Only whole pages inside the range: the pages at its ends may hold
    // other data, which populating would not harm, but they are not ours.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
    if (last > first)
        (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)size;
#endif
}

} // namespace lark::pages
