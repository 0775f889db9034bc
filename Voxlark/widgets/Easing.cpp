#include "widgets/Easing.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace lark {

double easeOut(double p)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(p, 0.0, 1.0));
}

} // namespace lark
