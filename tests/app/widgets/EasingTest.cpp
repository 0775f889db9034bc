#include "widgets/Easing.h"

#include <gtest/gtest.h>

using namespace lark;

// The animations Qt runs (cards' hover and press) and the ones we step
// ourselves (count-up, meter fades) share one curve.
TEST(Easing, SteppedProgressFollowsTheCurveQtRuns)
{
    const QEasingCurve curve = easeOutCurve();
    EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
    for (double p : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
        SCOPED_TRACE(p);
        EXPECT_DOUBLE_EQ(easeOut(p), curve.valueForProgress(p));
    }
}

TEST(Easing, EasesOutWithinItsEndsAndClampsOutsideThem)
{
    struct Case {
        double p;
        double expected;
    };
    for (const Case &c : {Case{-0.5, 0.0}, Case{0.0, 0.0}, Case{1.0, 1.0}, Case{1.5, 1.0}}) {
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(easeOut(c.p), c.expected, 1e-9);
    }
    // Quick at first, settling at the end: ahead of linear in between, and
    // never going back.
    double previous = 0;
    for (int i = 1; i < 20; ++i) {
        const double p = i / 20.0;
        const double eased = easeOut(p);
        EXPECT_GT(eased, p) << p;
        EXPECT_GE(eased, previous) << p;
        previous = eased;
    }
}
