#include "widgets/AnimationClock.h"

#include <QDateTime>

namespace lark {

namespace {

class SystemClock : public AnimationClock {
public:
    double now() const override
    {
        // 978307200 s separate the Unix epoch from 1 January 2001 UTC.
        return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    }
};

} // namespace

const AnimationClock &AnimationClock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace lark
