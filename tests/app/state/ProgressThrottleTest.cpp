// The download progress on its way to a page: few values a second, the
// newest always arriving, nothing of an earlier download.
#include "state/ProgressThrottle.h"
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <QList>
#include <gtest/gtest.h>

namespace lark::test {
namespace {

// Long enough that no machine lets it pass between two calls of a test:
// whatever comes after the first value is held until the test flushes.
constexpr int kNeverOver = 3600 * 1000;

struct Sent {
    QList<double> values;
    QList<qint64> at; // ms since the test began
    QElapsedTimer clock;

    Sent() { clock.start(); }
    ProgressThrottle::Send sink()
    {
        return [this](double value) {
            values.append(value);
            at.append(clock.elapsed());
        };
    }
};

TEST(ProgressThrottleTest, TheFirstValueGoesOutAtOnceAndLaterOnesAreHeldNewestFirst)
{
    Sent sent;
    ProgressThrottle throttle(sent.sink(), kNeverOver);
    throttle.report(0.1);
    EXPECT_EQ(sent.values, QList<double>{0.1});
    EXPECT_FALSE(throttle.held());

    throttle.report(0.2);
    throttle.report(0.3);
    EXPECT_EQ(sent.values, QList<double>{0.1});
    EXPECT_EQ(throttle.held(), 0.3);

    // The end of a transfer: its last value goes out without waiting.
    throttle.flush();
    EXPECT_EQ(sent.values, (QList<double>{0.1, 0.3}));
    EXPECT_FALSE(throttle.held());
    throttle.flush();
    EXPECT_EQ(sent.values, (QList<double>{0.1, 0.3})) << "a flush with nothing held sends nothing";

    // Sending restarted the interval.
    throttle.report(0.4);
    EXPECT_EQ(throttle.held(), 0.4);
    EXPECT_EQ(sent.values.size(), 2);
}

TEST(ProgressThrottleTest, TheHeldValueGoesOutWhenTheIntervalIsOver)
{
    constexpr int interval = 200;
    Sent sent;
    ProgressThrottle throttle(sent.sink(), interval);
    for (int i = 1; i <= 50; ++i)
        throttle.report(i / 100.0);
    // No flush: the timer sends the newest value by itself.
    ASSERT_EVENTUALLY(!sent.values.isEmpty() && sent.values.last() == 0.5);
    EXPECT_FALSE(throttle.held());
    EXPECT_EQ(sent.values.front(), 0.01);
    // However slow the machine, values never came closer together than the
    // interval (less the few percent a coarse timer may fire early).
    for (int i = 1; i < sent.at.size(); ++i)
        EXPECT_GE(sent.at[i] - sent.at[i - 1], interval - interval / 10) << "between values " << i - 1 << " and " << i;
    for (int i = 1; i < sent.values.size(); ++i)
        EXPECT_LT(sent.values[i - 1], sent.values[i]);
}

TEST(ProgressThrottleTest, ANewGenerationDropsWhatTheOldOneHeldAndIgnoresItsLateReports)
{
    Sent sent;
    ProgressThrottle throttle(sent.sink(), kNeverOver);
    const quint64 first = throttle.restart();
    EXPECT_TRUE(throttle.isCurrent(first));
    throttle.report(first, 0.7);
    throttle.report(first, 0.8);
    ASSERT_EQ(throttle.held(), 0.8);

    // A restarted download.
    const quint64 second = throttle.restart();
    EXPECT_NE(second, first);
    EXPECT_FALSE(throttle.isCurrent(first));
    EXPECT_FALSE(throttle.held());
    throttle.flush();
    EXPECT_EQ(sent.values, QList<double>{0.7}) << "the old download's held value is gone";

    throttle.report(first, 0.9);
    EXPECT_FALSE(throttle.held());
    EXPECT_EQ(sent.values, QList<double>{0.7}) << "a late report of the old download";

    // The new download starts from its own first value, at once.
    throttle.report(second, 0.05);
    EXPECT_EQ(sent.values, (QList<double>{0.7, 0.05}));
}

TEST(ProgressThrottleTest, DiscardKeepsTheIntervalAndReopenLetsTheNextValueOut)
{
    Sent sent;
    ProgressThrottle throttle(sent.sink(), kNeverOver);
    throttle.report(0.1);
    throttle.report(0.2);

    // A retry note outdates the held value; the interval runs on.
    throttle.discard();
    EXPECT_FALSE(throttle.held());
    throttle.report(0.3);
    EXPECT_EQ(throttle.held(), 0.3);
    EXPECT_EQ(sent.values, QList<double>{0.1});

    // Reopened: the next value ends the note at once.
    throttle.reopen();
    EXPECT_FALSE(throttle.held());
    throttle.report(0.4);
    EXPECT_EQ(sent.values, (QList<double>{0.1, 0.4}));
    throttle.flush();
    EXPECT_EQ(sent.values, (QList<double>{0.1, 0.4})) << "the discarded values never come back";
}

TEST(ProgressThrottleTest, TheOwnerMayReportAgainWhileBeingSentAValue)
{
    Sent sent;
    ProgressThrottle *self = nullptr;
    ProgressThrottle throttle(
        [&](double value) {
            sent.values.append(value);
            // Reentrant: the value is already out, so this one is held.
            if (value < 0.5)
                self->report(value + 0.5);
        },
        kNeverOver);
    self = &throttle;
    throttle.report(0.2);
    EXPECT_EQ(sent.values, QList<double>{0.2});
    EXPECT_EQ(throttle.held(), 0.7);
}

} // namespace
} // namespace lark::test
