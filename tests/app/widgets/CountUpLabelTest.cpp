/*
 * Checks the label that counts up to a target number, from its rules for the start value and the
 * text to whole runs on a ManualClock. Setting a target on a visible label shows the start value
 * at once and posts the start of the run; from then on each tick() moves the number to where the
 * clock says it should be. A hidden label waits for show(), and reduced motion skips the run.
 */
#include "widgets/CountUpLabel.h"
#include "widgets/AnimationClock.h"
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

using namespace lark;

namespace {

class CountUpLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Motion::setReduced(false);
        label.setClock(&clock);
    }
    void TearDown() override { Motion::setReduced(false); }

    // Lets the posted start of the eased run happen.
    static void nextTurn() { QCoreApplication::processEvents(); }
    // The numbers shown over a whole count, one frame every 1/60 s.
    QList<int> run()
    {
        // The number shown before the first frame is recorded too. The event loop must turn before
        // the clock moves, so that the run begins at the unmoved time.
        QList<int> seen{label.text().toInt()};
        nextTurn();
        // The 80 frames allow about 1.33 s, more than the 0.9 s a count takes, so a run that never
        // ends stops the loop instead of hanging it.
        for (int frame = 0; frame < 80 && label.isAnimating(); ++frame) {
            clock.advance(1.0 / 60);
            label.tick();
            if (seen.last() != label.text().toInt())
                seen << label.text().toInt();
        }
        return seen;
    }

    ManualClock clock{500};
    CountUpLabel label;
};

} // namespace

TEST(CountUpLabelRules, StartValueAndWholeNumbers)
{
    // Only targets above 10 start from 10; 10 itself starts from 0, as otherwise there would be
    // nothing to count.
    EXPECT_EQ(CountUpLabel::startValue(87), 10);
    EXPECT_EQ(CountUpLabel::startValue(10.4), 10);
    EXPECT_EQ(CountUpLabel::startValue(10), 0);
    EXPECT_EQ(CountUpLabel::startValue(8), 0);
    EXPECT_EQ(CountUpLabel::startValue(-5), 0);

    // Halves round away from zero, so 86.5 gives 87 and -0.5 gives -1, while -0.4 gives 0 without
    // a minus sign.
    const std::pair<double, const char *> texts[] = {
        {86.5, "87"}, {86.49, "86"}, {10.4, "10"}, {0, "0"}, {100, "100"}, {-0.5, "-1"}, {-0.4, "0"},
    };
    for (const auto &[value, text] : texts)
        EXPECT_EQ(CountUpLabel::numberText(value), QString::fromUtf8(text)) << value;
    EXPECT_EQ(CountUpLabel::numberText(std::nan("")), QStringLiteral("—"));
    EXPECT_EQ(CountUpLabel::numberText(INFINITY), QStringLiteral("—"));
}

TEST_F(CountUpLabelTest, CountsUpFromTenEasingOutAndStops)
{
    label.setTarget(87);
    label.show();
    EXPECT_EQ(label.text(), QStringLiteral("10"));
    const QList<int> seen = run();
    EXPECT_EQ(seen.first(), 10);
    EXPECT_EQ(seen.last(), 87);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.size(), 10) << "passes through intermediate numbers";
    EXPECT_FALSE(label.isAnimating()) << "the timer stops at the end";
}

TEST_F(CountUpLabelTest, QuickAtFirstSlowAtTheEnd)
{
    label.setTarget(90);
    label.show();
    nextTurn();
    clock.advance(0.3);
    label.tick();
    // A steady count from 10 to 90 would have covered about 26.7 by now; easing out must be ahead
    // of that.
    const double third = label.shown();
    clock.advance(0.3);
    label.tick();
    const double twoThirds = label.shown();
    // A third of the time covers more than a third of the way, and the
    // first third more than the second.
    EXPECT_GT(third - 10, (90 - 10) / 3.0);
    EXPECT_GT(third - 10, twoThirds - third);
    clock.advance(0.3);
    label.tick();
    EXPECT_EQ(label.text(), QStringLiteral("90"));
}

TEST_F(CountUpLabelTest, SmallTargetsStartFromZeroAndFractionsEndRounded)
{
    const std::pair<double, const char *> cases[] = {{8, "8"}, {10, "10"}, {10.4, "10"}, {86.5, "87"}, {86.49, "86"}};
    label.show();
    for (const auto &[target, text] : cases) {
        // The label is already visible, so each new target restarts it at once. With 10.4 the run
        // goes from 10 to 10.4 and the text reads 10 throughout.
        label.setTarget(target);
        EXPECT_EQ(label.text(), CountUpLabel::numberText(CountUpLabel::startValue(target))) << target;
        run();
        EXPECT_EQ(label.text(), QString::fromUtf8(text)) << target;
    }
}

TEST_F(CountUpLabelTest, ChangingTheTargetRestartsFromTen)
{
    label.setTarget(72);
    label.show();
    run();
    ASSERT_EQ(label.text(), QStringLiteral("72"));
    label.setTarget(90);
    EXPECT_EQ(label.text(), QStringLiteral("10"));
    EXPECT_EQ(run().last(), 90);
    // The same target again starts nothing.
    label.setTarget(90);
    EXPECT_FALSE(label.isAnimating());
    EXPECT_EQ(label.text(), QStringLiteral("90"));
}

TEST_F(CountUpLabelTest, ReducedMotionShowsTheValueAtOnce)
{
    Motion::setReduced(true);
    label.setTarget(87);
    label.show();
    EXPECT_EQ(label.text(), QStringLiteral("87"));
    EXPECT_FALSE(label.isAnimating());
    label.setTarget(55);
    EXPECT_EQ(label.text(), QStringLiteral("55"));
    EXPECT_FALSE(label.isAnimating());
}

TEST_F(CountUpLabelTest, HiddenLabelWaitsForItsAppearance)
{
    label.setTarget(64);
    EXPECT_FALSE(label.isAnimating());
    label.show();
    // The label counts as animating from show() on, before the posted start has run.
    EXPECT_TRUE(label.isAnimating());
    EXPECT_EQ(run().last(), 64);
}
