#include "widgets/FlowLayout.h"

#include <gtest/gtest.h>

using namespace lark;

namespace {

FlowItem box(double w, double h = 20)
{
    return FlowItem{QSizeF(w, h), false};
}

const FlowItem lineBreak{QSizeF(), true};

} // namespace

TEST(FlowRows, EmptyHasNoFramesAndNoHeight)
{
    const FlowRows r = flowRows({}, 300, 8, false);
    EXPECT_TRUE(r.frames.isEmpty());
    EXPECT_EQ(r.size, QSizeF(0, 0));
}

TEST(FlowRows, WrapsWhenTheNextItemWouldCrossTheWidth)
{
    // 40 + 40 + 20 fits 100 exactly; the next one wraps.
    const FlowRows r = flowRows({box(40), box(40, 24), box(20), box(30)}, 100, 8, false);
    ASSERT_EQ(r.frames.size(), 4);
    EXPECT_EQ(r.frames[0], QRectF(0, 0, 40, 20));
    EXPECT_EQ(r.frames[1], QRectF(40, 0, 40, 24));
    EXPECT_EQ(r.frames[2], QRectF(80, 0, 20, 20));
    // The line advances by the spacing and its tallest item.
    EXPECT_EQ(r.frames[3], QRectF(0, 32, 30, 20));
    EXPECT_EQ(r.size, QSizeF(100, 52));
}

TEST(FlowRows, AnItemWiderThanTheWidthOverflowsItsOwnLine)
{
    const FlowRows r = flowRows({box(150), box(30), box(200)}, 100, 4, false);
    EXPECT_EQ(r.frames[0], QRectF(0, 0, 150, 20));
    EXPECT_EQ(r.frames[1], QRectF(0, 24, 30, 20));
    EXPECT_EQ(r.frames[2], QRectF(0, 48, 200, 20));
    EXPECT_EQ(r.size, QSizeF(200, 68));
}

TEST(FlowRows, BreaksEndLinesAndAnEmptyLineAdvancesByOne)
{
    // A, break, break, B.
    const FlowRows r = flowRows({box(30), lineBreak, lineBreak, box(30)}, 300, 8, false);
    EXPECT_EQ(r.frames[0], QRectF(0, 0, 30, 20));
    EXPECT_EQ(r.frames[1], QRectF(30, 0, 0, 0));
    EXPECT_EQ(r.frames[2], QRectF(0, 28, 0, 0));
    EXPECT_EQ(r.frames[3], QRectF(0, 37, 30, 20));
    EXPECT_EQ(r.size, QSizeF(30, 57));
}

TEST(FlowRows, CentredLinesMoveByHalfTheirFreeSpace)
{
    // Lines of 300 (two items) and 150 in 500; a break frame does not move.
    const FlowRows r = flowRows({box(200), box(100), box(350), lineBreak, box(150)}, 500, 10, true);
    EXPECT_EQ(r.frames[0].left(), 100);
    EXPECT_EQ(r.frames[1].left(), 300);
    EXPECT_EQ(r.frames[2].left(), 75);
    EXPECT_EQ(r.frames[3], QRectF(350, 30, 0, 0));
    EXPECT_EQ(r.frames[4].left(), 175);
    // A line wider than the width is never moved left of the leading edge.
    const FlowRows wide = flowRows({box(700)}, 500, 10, true);
    EXPECT_EQ(wide.frames[0].left(), 0);
}

TEST(FlowRows, WithoutALimitEverythingIsOneLine)
{
    QList<FlowItem> items(50, box(30));
    const FlowRows r = flowRows(items, unboundedFlowWidth, 8, false);
    EXPECT_EQ(r.size, QSizeF(1500, 20));
    EXPECT_EQ(r.frames.last().top(), 0);
}
