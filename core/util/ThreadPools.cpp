#include "util/ThreadPools.h"

#include <QThread>

#include <algorithm>

namespace lark::pools {
namespace {

// At least two threads even on a one-processor machine: a scan that takes a
// while does not hold up a short job started after it.
class Pool : public QThreadPool {
public:
    explicit Pool(const char *name)
    {
        setObjectName(QString::fromLatin1(name));
        setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    }
};

Q_GLOBAL_STATIC_WITH_ARGS(Pool, backgroundPool, ("lark.background"))
Q_GLOBAL_STATIC_WITH_ARGS(Pool, fanOutPool, ("lark.fan-out"))

} // namespace

QThreadPool *background()
{
    return backgroundPool();
}

QThreadPool *fanOut()
{
    return fanOutPool();
}

} // namespace lark::pools
