#pragma once

// The process's own resident memory, as the kernel counts it, for the
// benchmarks that report how much a piece of work grows the process.

#include <fstream>
#include <string>

namespace lark::bench {

// Resident memory in kB: the high-water mark (key "VmHWM") or the current
// size ("VmRSS"); -1 when the kernel does not say.
inline long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Starts a new high-water mark at the current resident size.
inline bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

} // namespace lark::bench
