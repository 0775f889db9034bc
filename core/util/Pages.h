#pragma once
// Memory handed out in one go rather than a page at a time.
#include <cstddef>

namespace lark::pages {

// Asks the system for every page of the range at once, as writing to each
// would, without writing. A fault per page of a large buffer is dear where
// faults are (virtual machines above all), and a batch is much cheaper.
// Only a hint: on a kernel without it nothing happens and the pages come as
// they are first written. The contents are left as they are, so another
// thread may be writing to the range meanwhile. Ranges under a megabyte are
// not worth the call and are left alone.
void populate(const void *begin, std::size_t size);

} // namespace lark::pages
