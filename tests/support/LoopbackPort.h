#pragma once

namespace lark::test {

// A loopback port that nothing listens on: bound once to find a free port,
// then closed again. Safer than a fixed low port, which another program on the
// machine may have taken.
int closedLoopbackPort();

} // namespace lark::test
