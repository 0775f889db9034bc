/*
 * Checks the writing thread for observable state, in builds with assertions enabled; without an
 * application object the check passes.
 */
#include "state/Observable.h"

#include <QCoreApplication>
#include <QThread>

namespace lark {

Observable::Observable(QObject *parent) : QObject(parent) {}

void Observable::assertMainThread() const
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "Observable", "observable state is written on the GUI thread only");
}

} // namespace lark
