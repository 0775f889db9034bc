/*
 * Checks the clock text made from a number of seconds, for whole and for fractional input. Both
 * forms are driven by tables that pair ordinary values with the extremes of their number type.
 */
#include "widgets/ClockText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lark;

namespace {

struct WholeCase {
    qint64 seconds;
    const char *text;
};

TEST(ClockTextTest, WholeSecondsAsMinutesAndTwoDigitSeconds)
{
    // Minutes never turn into hours: 3605 is 60 * 60 + 5 and reads 60:05. The smallest qint64 has
    // no positive counterpart, so it must be caught as negative and not negated.
    const WholeCase cases[] = {
        {0, "0:00"},
        {5, "0:05"},
        {59, "0:59"},
        {60, "1:00"},
        {61, "1:01"},
        {599, "9:59"},
        {3600, "60:00"},
        {3605, "60:05"},
        {100 * 3600 + 9, "6000:09"},
        {-1, "0:00"},
        {-61, "0:00"},
        {std::numeric_limits<qint64>::min(), "0:00"},
        {std::numeric_limits<qint64>::max(), "153722867280912930:07"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClockText::format(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

struct FractionCase {
    double seconds;
    const char *text;
};

TEST(ClockTextTest, SecondsWithAFractionRoundDownAndOddValuesReadZero)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinity reads zero, but a huge finite value is limited: 16666666666 * 60 + 40 is 1e12
    // seconds.
    const FractionCase cases[] = {
        {0.0, "0:00"},
        {0.999, "0:00"},
        {59.99, "0:59"},
        {60.0, "1:00"},
        {75.5, "1:15"},
        {3605.2, "60:05"},
        {-0.5, "0:00"},
        {-4.0, "0:00"},
        {nan, "0:00"},
        {inf, "0:00"},
        {-inf, "0:00"},
        // Far beyond any recording: limited, never an undefined conversion.
        {1e300, "16666666666:40"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClockText::formatSeconds(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

} // namespace
