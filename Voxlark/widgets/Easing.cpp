/*
 * Builds one cubic Bézier easing curve and evaluates it for callers that step their own animation.
 */
#include "widgets/Easing.h"

#include <QPointF>

#include <algorithm>

namespace lark {

QEasingCurve easeOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

double easeOut(double p)
{
    // Built once, on the first call.
    static const QEasingCurve curve = easeOutCurve();
    return curve.valueForProgress(std::clamp(p, 0.0, 1.0));
}

} // namespace lark
