#pragma once
// Starts an operation without waiting for it: the one way the application
// lets a started coroutine run on by itself. QCoro's tasks start at once and
// run to their end when the handle is dropped (the frame frees itself then);
// an exception nobody awaits stays in the dropped task. The operations handed
// here keep what they work on alive themselves (a session holds itself with
// shared_from_this, a widget checks a QPointer) and report their failures
// through their own fields, so the caller keeps no handle.
#include <QCoroTask>

namespace lark {

inline void detach(QCoro::Task<void> task)
{
    Q_UNUSED(task);
}

} // namespace lark
