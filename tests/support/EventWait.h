#pragma once
// Runs the GUI thread's events until a condition holds, for work that ends on
// its own (a streamed reply, a queued hand-over). The limit only keeps a
// broken test from hanging; nothing is asserted about how long it took.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace lark::test {

template <class Condition>
bool waitUntil(Condition condition, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace lark::test
