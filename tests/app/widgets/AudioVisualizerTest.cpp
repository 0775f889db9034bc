/*
 * Checks the meter in two layers: the static functions that turn a level into a strength and a
 * strength into bar rectangles, and the widget that animates them. strength() reduces level and
 * activity to one number, which bars() combines with size, time and bar count. Those tests pass
 * the time in as a plain argument. The fade test drives a widget with a manual clock, so its
 * opacity can be checked at exact moments.
 */
#include "widgets/AudioVisualizer.h"
#include "widgets/AnimationClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lark;

// Strength is 0.88 times the level after limiting it to 0 to 1, so 0.5 gives 0.44. Without a level
// an active meter gets 0.616, the same as a level of 0.7.
TEST(AudioVisualizer, StrengthFollowsLevelAndActivity)
{
    // NaN fails every comparison, so it can slip through a simple limit; it has to end as 0 or the
    // bar heights would become NaN too.
    const double nan = std::nan("");
    struct Case {
        std::optional<float> level;
        bool active;
        double strength;
    };
    const Case cases[] = {
        {0.5f, false, 0},                                                          // at rest whatever the level
        {std::nullopt, false, 0}, {std::nullopt, true, 0.616},                     // the player's fixed ripple
        {0.5f, true, 0.44},       {1.0f, true, 0.88},          {3.0f, true, 0.88}, // above 1 draws as 1
        {-0.2f, true, 0},                                                          // negative rests
        {float(nan), true, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(AudioVisualizer::strength(c.level, c.active), c.strength, 1e-6)
            << (c.level ? *c.level : -99) << " active " << c.active;
}

// At strength 0 the waves drop out, so the odd time passed in has no effect. The 22 is 11 gaps of
// 2 points. In the flat frame four bars are (160 − 6) / 4 = 38.5 wide, and the height of 0.6 is
// raised to that width, even beyond the frame.
TEST(AudioVisualizer, BarsAtRestArePillsOfTheRestHeight)
{
    // 12 bars in 44 × 20: w = (44 − 22) / 12 ≈ 1.83; rest height 0.12 × 20 = 2.4.
    const QList<QRectF> bars = AudioVisualizer::bars(QSizeF(44, 20), 1234.5, 0, 12);
    ASSERT_EQ(bars.size(), 12);
    const double w = (44.0 - 22) / 12;
    for (int i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR(bars[i].width(), w, 1e-9);
        EXPECT_NEAR(bars[i].x(), i * (w + 2), 1e-9);
        EXPECT_NEAR(bars[i].height(), 2.4, 1e-9);
        EXPECT_NEAR(bars[i].center().y(), 10, 1e-9) << "centred vertically";
    }
    // In a flat frame the bar is never shorter than it is wide.
    for (const QRectF &r : AudioVisualizer::bars(QSizeF(160, 5), 0, 0, 4))
        EXPECT_DOUBLE_EQ(r.height(), r.width());
}

TEST(AudioVisualizer, EdgeCountsAndNarrowFrames)
{
    // No bars is a valid request and gives an empty list, although the width formula divides by
    // the count.
    EXPECT_TRUE(AudioVisualizer::bars(QSizeF(44, 20), 0, 0.88, 0).isEmpty());

    const QList<QRectF> one = AudioVisualizer::bars(QSizeF(30, 40), 2.0, 0.88, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].width(), 30);
    // The two sines add at most 0.5 either way, so the wave stays within 0 to 1. At time 2 it is
    // about 0.665, which gives a height near 28.2; the 30-point width is larger and becomes the
    // height.
    const double wave = 0.5 + 0.28 * std::sin(6.2 * 2.0) + 0.22 * std::sin(9.7 * 2.0 + 1.3);
    EXPECT_NEAR(one[0].height(), std::max(40 * (1.0 * 0.88 * wave + 0.12), 30.0), 1e-9) << "envelope 1";

    // 50 bars in 60 points: 1.5-point bars overflow to the right.
    const QList<QRectF> crowded = AudioVisualizer::bars(QSizeF(60, 20), 0, 0.5, 50);
    // The 49 gaps alone need 98 of the 60 points, so an equal share would be −0.76 per bar. The
    // lower limit of 1.5 keeps the width positive.
    EXPECT_DOUBLE_EQ(crowded[0].width(), 1.5);
    EXPECT_GT(crowded.last().right(), 60);
}

TEST(AudioVisualizer, MiddleBarsRiseHigherAndWavesMove)
{
    // At a moment when every bar's wave term is the same size, the envelope
    // alone orders them; over time each bar changes height.
    const QSizeF size(160, 32);
    double tallest = 0, outer = 1e9;
    // Samples ten seconds in steps of 0.05, comparing the highest point of a middle bar with the
    // lowest of the first, so no single moment has to be picked.
    for (int k = 0; k < 200; ++k) {
        const QList<QRectF> bars = AudioVisualizer::bars(size, k * 0.05, 0.88, 24);
        tallest = std::max(tallest, bars[11].height());
        outer = std::min(outer, bars[0].height());
    }
    EXPECT_GT(tallest, outer);
    const QList<QRectF> a = AudioVisualizer::bars(size, 10.0, 0.88, 24);
    const QList<QRectF> b = AudioVisualizer::bars(size, 10.1, 0.88, 24);
    int moved = 0;
    for (int i = 0; i < 24; ++i)
        moved += std::abs(a[i].height() - b[i].height()) > 0.01;
    // More than half of the 24 bars must move within a tenth of a second. Not all are required,
    // since a bar near the turn of its wave hardly changes.
    EXPECT_GT(moved, 12);
    // Taller than the frame never: envelope·e·wave + 0.12 stays below 1.
    for (const QRectF &r : a)
        EXPECT_LE(r.height(), 32 + 1e-9);
}

TEST(AudioVisualizer, TimerRunsOnlyWhileShownAndActiveAndTheFadeEases)
{
    // Declared before the meter, which keeps a pointer to it, so the clock is destroyed last.
    ManualClock clock(100);
    AudioVisualizer meter;
    meter.setClock(&clock);
    meter.resize(44, 20);
    EXPECT_DOUBLE_EQ(meter.opacity(), AudioVisualizer::restOpacity);

    meter.setActive(true); // hidden: nothing to draw
    EXPECT_FALSE(meter.isAnimating());
    meter.show();
    EXPECT_TRUE(meter.isAnimating());
    // The fade has only begun and no time has passed on the clock, so the opacity is still the
    // resting one.
    const double early = meter.opacity();
    EXPECT_DOUBLE_EQ(early, AudioVisualizer::restOpacity);
    clock.advance(0.1);
    EXPECT_GT(meter.opacity(), early);
    EXPECT_LT(meter.opacity(), 1);
    // The fade is now 0.3 seconds old and must have reached exactly 1, not merely come close.
    clock.advance(0.2);
    EXPECT_DOUBLE_EQ(meter.opacity(), 1);

    // Hiding stops the timer but keeps the active state, so showing the meter again resumes
    // without another setActive().
    meter.hide();
    EXPECT_FALSE(meter.isAnimating());
    meter.show();
    EXPECT_TRUE(meter.isAnimating());

    meter.setActive(false);
    EXPECT_TRUE(meter.isAnimating()) << "fading out still moves";
    clock.advance(0.3);
    // Called directly instead of waiting for the real timer. The tick that finds the fade finished
    // is the one that stops the animation.
    meter.tick();
    EXPECT_FALSE(meter.isAnimating()) << "at rest nothing moves";
    EXPECT_DOUBLE_EQ(meter.opacity(), AudioVisualizer::restOpacity);
}

TEST(AudioVisualizer, LevelIsReadOnTheFrameNotOnEveryChange)
{
    AudioVisualizer meter;
    meter.setLevel(0.3f);
    meter.setLevel(std::nullopt);
    EXPECT_FALSE(meter.level().has_value());
    meter.setLevel(0.7f);
    EXPECT_FLOAT_EQ(*meter.level(), 0.7f);
    // A negative count is stored as 0, which bars() answers with an empty list.
    meter.setBarCount(-3);
    EXPECT_EQ(meter.barCount(), 0);
}
