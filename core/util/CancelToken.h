#pragma once
// Explicit cancellation of an operation: whoever started it keeps the token and
// calls cancel(); the operation aborts its current network reply or wait and
// ends with CancelledError. Tokens live on the thread of the coroutines that
// watch them (the GUI thread).
//
// Every wait that a token can end goes through one awaiter, CancellableWait:
// sleeps, the inactivity limit of a network reply, and back-off between
// download attempts.
#include "util/NetworkError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <coroutine>

class QNetworkReply;

namespace lark {

class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }
    // Idempotent: cancelled() is emitted once.
    void cancel();
    // Throws CancelledError once cancel() was called.
    void throwIfCancelled() const;

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// What ended a CancellableWait.
enum class WaitOutcome {
    ready,    // the reply has unread bytes or has finished
    timedOut, // the time passed first
    cancelled // the token was (or already is) cancelled
};

// Resumes the awaiting coroutine on the first of: the time passing, the
// token's cancellation and, when a reply is given, unread bytes or the end of
// the reply. Everything it connects is owned by one guard object that is torn
// down before resuming, so no later signal reaches an awaiter that no longer
// exists. (QCoro's own timer and signal awaiters are not used: the timer's
// signal carries a private argument that sanitizers reject.)
class CancellableWait {
public:
    CancellableWait(std::chrono::milliseconds timeout, CancelToken *token, QNetworkReply *reply = nullptr);
    // Moved only before it is awaited, while it holds no connections.
    CancellableWait(CancellableWait &&other) noexcept;
    CancellableWait &operator=(CancellableWait &&) = delete;
    ~CancellableWait();

    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    WaitOutcome await_resume() const noexcept { return m_outcome; }

private:
    void fire(WaitOutcome outcome);
    void disarm();

    std::chrono::milliseconds m_timeout;
    QPointer<CancelToken> m_token;
    QPointer<QNetworkReply> m_reply;
    bool m_watchesReply = false;
    QObject *m_guard = nullptr;
    std::coroutine_handle<> m_handle;
    WaitOutcome m_outcome = WaitOutcome::timedOut;
};

// Waits the given time; a cancelled token (checked before and during the wait)
// ends it early with CancelledError. A null token waits the whole time.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken *token);

} // namespace lark
