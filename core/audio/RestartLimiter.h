#pragma once
// Admits at most `limit` restarts within any window of `window` seconds. A
// refused restart is not recorded, so once older restarts have aged out of
// the window the next one is admitted again. Not thread-safe: the capture
// uses it only on its engine thread.
#include <deque>
#include <functional>

namespace lark {

class RestartLimiter {
public:
    // Seconds on a clock that never goes back.
    using Clock = std::function<double()>;

    explicit RestartLimiter(Clock clock = monotonicSeconds, int limit = 3, double window = 10.0);

    // Forgets restarts at least `window` seconds old, then records and
    // admits this one unless `limit` restarts remain.
    bool admit();
    // The restarts still within the window at the last admit().
    const std::deque<double> &times() const { return m_times; }

    static double monotonicSeconds();

private:
    Clock m_clock;
    int m_limit;
    double m_window;
    std::deque<double> m_times;
};

} // namespace lark
