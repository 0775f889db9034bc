/*
 * Limits restarts by a sliding window: admit() drops expired times, refuses at the limit, and
 * otherwise records the new time.
 */
#include "audio/RestartLimiter.h"

#include <chrono>

namespace lark {

RestartLimiter::RestartLimiter(Clock clock, int limit, double window)
    : m_clock(std::move(clock)), m_limit(limit), m_window(window)
{}

bool RestartLimiter::admit()
{
    const double now = m_clock();
    // With a 10 s window, a restart exactly 10.0 s old is dropped.
    std::erase_if(m_times, [&](double t) { return !(now - t < m_window); });
    if (static_cast<int>(m_times.size()) >= m_limit)
        return false;
    m_times.push_back(now);
    return true;
}

double RestartLimiter::monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace lark
