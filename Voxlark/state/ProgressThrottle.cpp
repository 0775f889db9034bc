/*
 * Limits how often values reach the callback, using a clock started at each send, one held value
 * and a single-shot timer. report either sends at once or overwrites the held value, and the
 * timer's flush delivers what is left. Every delivery passes through send, which resets all three.
 */
#include "state/ProgressThrottle.h"

#include <algorithm>
#include <utility>

namespace lark {

ProgressThrottle::ProgressThrottle(Send send, int intervalMs) : m_send(std::move(send)), m_interval(intervalMs)
{
    m_flush.setSingleShot(true);
    QObject::connect(&m_flush, &QTimer::timeout, &m_flush, [this] { flush(); });
}

quint64 ProgressThrottle::restart()
{
    m_flush.stop();
    m_held.reset();
    m_lastSent.invalidate();
    return ++m_generation;
}

void ProgressThrottle::report(quint64 generation, double value)
{
    if (generation != m_generation)
        return;
    const qint64 since = m_lastSent.isValid() ? m_lastSent.elapsed() : m_interval;
    if (since >= m_interval) {
        send(value);
        return;
    }
    m_held = value;
    // A running timer is not restarted, or steady reports would postpone it forever. At interval
    // 100, a report 30 ms after the last send waits 70.
    if (!m_flush.isActive())
        m_flush.start(int(std::max<qint64>(m_interval - since, 1)));
}

void ProgressThrottle::flush()
{
    m_flush.stop();
    if (m_held)
        send(*m_held);
}

void ProgressThrottle::discard()
{
    m_flush.stop();
    m_held.reset();
}

void ProgressThrottle::reopen()
{
    discard();
    m_lastSent.invalidate();
}

void ProgressThrottle::send(double value)
{
    // Settled before the owner hears of it: the owner may report, restart or
    // flush from inside.
    m_flush.stop();
    m_held.reset();
    m_lastSent.start();
    m_send(value);
}

} // namespace lark
