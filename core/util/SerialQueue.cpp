/*
 * Runs posted jobs on one worker thread, first in, first out. Callers and worker share the job
 * deque and the stopping flag, both guarded by m_mutex, with m_wake signalling a change.
 */
#include "util/SerialQueue.h"

#include <QtGlobal>

#include <pthread.h>

namespace lark {

SerialQueue::SerialQueue(const QString &label) : m_label(label)
{
    // m_thread is declared last, so the mutex, condition and deque exist before run() uses them.
    m_thread = std::thread([this] { run(); });
    // Linux refuses a longer name outright instead of cutting it.
    const QByteArray name = label.toUtf8().left(15);
    pthread_setname_np(m_thread.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()> &job)
{
    if (isCurrent()) {
        job();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    std::exception_ptr error;
    post([&] {
        try {
            job();
        } catch (...) {
            // Kept for the caller, so run() neither sees nor logs it.
            error = std::current_exception();
        }
        // Notifying under the lock keeps sync() from returning and destroying these locals while
        // the worker still uses them.
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and everything queued has run
            // Taken out under the lock but run after its release, so a job may itself post.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception &e) {
            // A posted job has nobody to report to; keep the queue alive.
            qWarning("job on queue %s failed: %s", qPrintable(m_label), e.what());
        } catch (...) {
            qWarning("job on queue %s failed", qPrintable(m_label));
        }
    }
}

} // namespace lark
