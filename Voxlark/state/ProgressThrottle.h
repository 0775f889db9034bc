#pragma once
// The progress of a download on its way to the screen. A transfer reports
// after every network chunk, hundreds of times a second; a page needs a few
// values a second. A value goes out at once when the last one went out at
// least an interval ago; one that comes sooner is held back (a newer one
// replacing it) and goes out when the interval is over, so the newest value
// always arrives. Every download is a generation of its own: starting one
// drops what the one before held back, and reports of an older generation
// are ignored. Lives on the GUI thread; reports from elsewhere are queued to
// it by the owner.
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <optional>

namespace lark {

class ProgressThrottle {
public:
    // Shortest gap between two values sent, in ms: about ten a second.
    static constexpr int defaultInterval = 100;

    using Send = std::function<void(double)>;
    explicit ProgressThrottle(Send send, int intervalMs = defaultInterval);
    ProgressThrottle(const ProgressThrottle &) = delete;
    ProgressThrottle &operator=(const ProgressThrottle &) = delete;

    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // Begins a new generation (a download starts or ends): the held value is
    // dropped and the next value goes out at once. Returns the new generation.
    quint64 restart();

    // A value of `generation` (ignored unless it is the current one), sent
    // now or held back until the interval is over.
    void report(quint64 generation, double value);
    // A value of the current generation.
    void report(double value) { report(m_generation, value); }
    // Sends the held value now, if there is one: the end of a transfer does
    // not wait for the interval and never loses its last value.
    void flush();
    // Drops the held value, which something newer on the screen (a retry
    // note) has outdated; the interval runs on.
    void discard();
    // Drops the held value and lets the next value out at once.
    void reopen();

    // The value waiting for the interval to end, if any.
    const std::optional<double> &held() const { return m_held; }

private:
    void send(double value);

    Send m_send;
    int m_interval;
    quint64 m_generation = 0;
    // Since the last value sent; invalid when the next one may go at once.
    QElapsedTimer m_lastSent;
    std::optional<double> m_held;
    QTimer m_flush;
};

} // namespace lark
