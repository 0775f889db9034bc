/*
 * Lets a coroutine wait for a time limit, a network reply or a cancellation, whichever comes
 * first. A wait already decided never suspends; otherwise signals and a timer lead to one function
 * that records the outcome, drops the connections and resumes the coroutine. The sleep is built on
 * this and turns a cancellation into an exception.
 */
#include "util/CancelToken.h"

#include <QNetworkReply>
#include <QTimer>

namespace lark {

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    // Set before the signal, so that handlers already see the token as cancelled.
    m_cancelled = true;
    emit cancelled();
}

void CancelToken::throwIfCancelled() const
{
    if (m_cancelled)
        throw CancelledError();
}

CancellableWait::CancellableWait(std::chrono::milliseconds timeout, CancelToken *token, QNetworkReply *reply)
    : m_timeout(timeout), m_token(token), m_reply(reply), m_watchesReply(reply != nullptr)
{}

CancellableWait::CancellableWait(CancellableWait &&other) noexcept
    : m_timeout(other.m_timeout), m_token(other.m_token), m_reply(other.m_reply), m_watchesReply(other.m_watchesReply)
{}

CancellableWait::~CancellableWait()
{
    // Covers a coroutine destroyed while still suspended: no signal may reach this object
    // afterwards.
    disarm();
}

bool CancellableWait::await_ready() noexcept
{
    // Tested first, so cancellation wins over a reply that is also ready.
    if (m_token && m_token->isCancelled()) {
        m_outcome = WaitOutcome::cancelled;
        return true;
    }
    // A reply deleted since construction leaves the pointer null; m_watchesReply tells that from
    // no reply given, and it counts as ready rather than waiting out the time.
    if (m_watchesReply && (!m_reply || m_reply->bytesAvailable() > 0 || m_reply->isFinished())) {
        m_outcome = WaitOutcome::ready;
        return true;
    }
    return false;
}

void CancellableWait::await_suspend(std::coroutine_handle<> handle)
{
    m_handle = handle;
    m_guard = new QObject();
    if (m_reply) {
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_guard, [this] { fire(WaitOutcome::ready); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_guard, [this] { fire(WaitOutcome::ready); });
    }
    if (m_token)
        QObject::connect(m_token, &CancelToken::cancelled, m_guard, [this] { fire(WaitOutcome::cancelled); });
    auto *timer = new QTimer(m_guard);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, m_guard, [this] { fire(WaitOutcome::timedOut); });
    timer->start(m_timeout);
}

void CancellableWait::fire(WaitOutcome outcome)
{
    if (!m_guard)
        return;
    m_outcome = outcome;
    disarm();
    // Must stay last: resuming can destroy this awaiter, so no member may be touched afterwards.
    m_handle.resume();
}

void CancellableWait::disarm()
{
    if (!m_guard)
        return;
    QObject *guard = m_guard;
    m_guard = nullptr;
    if (m_reply)
        QObject::disconnect(m_reply, nullptr, guard, nullptr);
    if (m_token)
        QObject::disconnect(m_token, nullptr, guard, nullptr);
    // Deleting the guard inside one of its own signal handlers is not safe;
    // its timer is stopped with it.
    for (QTimer *timer : guard->findChildren<QTimer *>())
        timer->stop();
    guard->deleteLater();
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken *token)
{
    // The token may be deleted during the sleep; the guarded pointer then turns null and the
    // second check is skipped.
    QPointer<CancelToken> watched(token);
    if (watched)
        watched->throwIfCancelled();
    co_await CancellableWait(duration, watched);
    if (watched)
        watched->throwIfCancelled();
}

} // namespace lark
