#pragma once
// One worker thread that runs jobs one at a time, in the order they were
// posted. Results reach coroutines as QFutures (co_await them on a thread
// with an event loop); a job's exception travels inside the future.
#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace lark {

class SerialQueue {
public:
    // The label also names the thread (cut to the 15 bytes Linux keeps).
    explicit SerialQueue(const QString &label);
    // Runs the jobs still queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }
    // Whether the caller runs on this queue's thread.
    bool isCurrent() const;

    // Enqueues a job and returns at once.
    void post(std::function<void()> job);
    // Runs the job on the queue and waits for it. Must not be called from the
    // queue itself (it would wait for itself); there it runs the job inline.
    void sync(const std::function<void()> &job);

    // Enqueues a job whose result (or exception) fills the returned future.
    template <class F>
    QFuture<std::invoke_result_t<F>> submit(F job)
    {
        using R = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    job();
                else
                    promise->addResult(job());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace lark
