#pragma once
// Starts a session operation without waiting for it. The sessions' coroutines
// start at once, keep their session alive until they end, catch their own
// errors and report through the session's fields, so the page keeps no handle.
#include <QCoroTask>

namespace lark {

inline void detach(QCoro::Task<void> task)
{
    Q_UNUSED(task);
}

} // namespace lark
