#include "util/CancelToken.h"

#include <QPointer>
#include <QTimer>
#include <qcorosignal.h>

namespace lark {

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
    // One single-shot timer that the token can also fire early; whichever
    // comes first resumes the wait.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(duration);
    QMetaObject::Connection early;
    if (watched)
        early = QObject::connect(watched.data(), &CancelToken::cancelled, &timer, [&timer] { timer.start(0); });
    timer.start();
    co_await qCoro(&timer, &QTimer::timeout);
    QObject::disconnect(early);
    if (watched)
        watched->throwIfCancelled();
}

} // namespace lark
