/*
 * Pins down how numbers become text: scores are held within 0 to 100 and rounded to whole numbers,
 * durations are cut to whole seconds, and values that are not finite, or missing scores, become a
 * dash.
 */
#include "widgets/ScoreText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lark;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct ScoreCase {
    double value;
    const char *text;
};

TEST(ScoreTextTest, FormatsClampedRoundedScoresAndDashesNonFinite)
{
    // Halves round up: 86.5 gives 87 and 86.49 gives 86. Values are clamped as well, so 104.2
    // reads 100, and -0.4 reads 0 without a minus sign.
    const ScoreCase cases[] = {
        {0, "0"},  {86.5, "87"}, {86.49, "86"}, {99.6, "100"}, {100, "100"}, {104.2, "100"},
        {-3, "0"}, {-0.4, "0"},  {0.5, "1"},    {nan, "—"},    {inf, "—"},   {-inf, "—"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScoreText::format(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(ScoreTextTest, ClampsOnlyFiniteValuesAndShowsOnlyFinite)
{
    EXPECT_EQ(ScoreText::clamped(120), 100);
    EXPECT_EQ(ScoreText::clamped(-5), 0);
    EXPECT_EQ(ScoreText::clamped(42.25), 42.25);
    // NaN is not equal to itself, hence isnan. Infinity also passes through unclamped; turning it
    // into 100 would show a perfect score.
    EXPECT_TRUE(std::isnan(ScoreText::clamped(nan)));
    EXPECT_EQ(ScoreText::clamped(inf), inf);

    EXPECT_TRUE(ScoreText::isShowable(0));
    // Only finiteness counts here, not the range: 250 is showable and is clamped when formatted.
    EXPECT_TRUE(ScoreText::isShowable(250));
    EXPECT_FALSE(ScoreText::isShowable(nan));
    EXPECT_FALSE(ScoreText::isShowable(-inf));
}

TEST(ScoreTextTest, OptionalScoresDashWhenMissing)
{
    EXPECT_EQ(ScoreText::formatOptional(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(ScoreText::formatOptional(72.6), QStringLiteral("73"));
    EXPECT_EQ(ScoreText::formatOptional(nan), QStringLiteral("—"));
}

TEST(ScoreTextTest, DurationsAsMinutesAndSeconds)
{
    const ScoreCase cases[] = {
        {0, "0:00"},     {59.99, "0:59"}, {60, "1:00"}, {75.5, "1:15"},
        {3605, "60:05"}, {-4, "0:00"},    {nan, "—"},   {inf, "—"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScoreText::duration(c.value), QString::fromUtf8(c.text)) << c.value;
}

} // namespace
