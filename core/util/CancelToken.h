#pragma once
// Explicit cancellation of an operation: whoever started it keeps the token and
// calls cancel(); the operation aborts its current network reply or wait and
// ends with CancelledError. Tokens live on the thread of the coroutines that
// watch them (the GUI thread).
#include "util/NetworkError.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>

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

// Waits the given time; a cancelled token (checked before and during the wait)
// ends it early with CancelledError. A null token waits the whole time.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken *token);

} // namespace lark
