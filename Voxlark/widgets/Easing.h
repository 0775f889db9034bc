#pragma once
// The ease-out curve of the interface's short animations: quick at first,
// settling at the end (cubic Bézier 0, 0, 0.58, 1).
#include <QEasingCurve>

namespace lark {

// p in 0 ... 1 (clamped) to the eased progress in 0 ... 1.
double easeOut(double p);

// The same curve, for animations that Qt runs itself.
QEasingCurve easeOutCurve();

} // namespace lark
