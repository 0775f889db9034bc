#pragma once
// Thread pools as small as a small machine has them. Qt sizes its global pool
// by the processors, so on a large machine a task that waits for work queued
// behind it on the same pool still finds a free thread and the stall stays
// hidden; every test program therefore starts with two threads, and the tests
// of history scans drop to one.
#include "util/ThreadPools.h"

#include <QThreadPool>

namespace lark::test {

// Called once by the tests' main functions.
inline void useSmallMachinePools()
{
    constexpr int threads = 2;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    pools::background()->setMaxThreadCount(threads);
    pools::fanOut()->setMaxThreadCount(threads);
}

// Qt's global pool with the one thread of a one-processor machine for the
// lifetime of the object.
class OneThreadGlobalPool {
public:
    OneThreadGlobalPool() : m_before(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OneThreadGlobalPool() { QThreadPool::globalInstance()->setMaxThreadCount(m_before); }
    OneThreadGlobalPool(const OneThreadGlobalPool &) = delete;
    OneThreadGlobalPool &operator=(const OneThreadGlobalPool &) = delete;

private:
    int m_before;
};

} // namespace lark::test
