#pragma once
// Keeps every worker of the background pool busy until released (or until
// it goes), so that work handed to the pool meanwhile waits: a test or a
// shot sees the state a page is in while its worker has not answered yet,
// whatever the speed of the machine.
#include "util/ThreadPools.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace lark::test {

class HeldPool {
public:
    HeldPool()
    {
        QThreadPool *pool = pools::background();
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([held = m_held] {
                held->acquire();
                held->release();
            });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    // Lets the held workers go, and with them what was queued behind them.
    void release()
    {
        if (!m_released)
            m_held->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    bool m_released = false;
};

} // namespace lark::test
