#include "util/CancelToken.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace lark {

namespace {

// Resumes the sleeping coroutine when its timer fires or the token is
// cancelled, whichever comes first. (QCoro's own signal awaiter would take
// QTimer::timeout's private argument, which sanitizers reject.)
class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::milliseconds duration, CancelToken *token) : m_duration(duration), m_token(token) {}
    SleepAwaiter(SleepAwaiter &&other) noexcept : m_duration(other.m_duration), m_token(other.m_token) {}
    SleepAwaiter &operator=(SleepAwaiter &&) = delete;
    ~SleepAwaiter() { disarm(); }

    bool await_ready() const noexcept { return m_token && m_token->isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_guard = new QObject();
        auto *timer = new QTimer(m_guard);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, m_guard, [this] { fire(); });
        if (m_token)
            QObject::connect(m_token, &CancelToken::cancelled, m_guard, [this] { fire(); });
        timer->start(m_duration);
    }

    void await_resume() const noexcept {}

private:
    void fire()
    {
        if (!m_guard)
            return;
        disarm();
        m_handle.resume();
    }

    void disarm()
    {
        if (!m_guard)
            return;
        QObject *guard = m_guard;
        m_guard = nullptr;
        if (m_token)
            QObject::disconnect(m_token, nullptr, guard, nullptr);
        for (QTimer *timer : guard->findChildren<QTimer *>())
            timer->stop();
        guard->deleteLater();
    }

    std::chrono::milliseconds m_duration;
    QPointer<CancelToken> m_token;
    QObject *m_guard = nullptr;
    std::coroutine_handle<> m_handle;
};

} // namespace

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

void CancelToken::throwIfCancelled() const
{
    if (m_cancelled)
        throw CancelledError();
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken *token)
{
    QPointer<CancelToken> watched(token);
    if (watched)
        watched->throwIfCancelled();
    co_await SleepAwaiter(duration, watched);
    if (watched)
        watched->throwIfCancelled();
}

} // namespace lark
