#include "util/CancelToken.h"
#include "support/CoroTest.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace lark;
using namespace std::chrono_literals;

namespace {

QCoro::Task<WaitOutcome> waitOnce(std::chrono::milliseconds timeout, CancelToken *token)
{
    const WaitOutcome outcome = co_await CancellableWait(timeout, token);
    co_return outcome;
}

} // namespace

TEST(CancellableWait, EndsOnTheFirstOfTimeAndCancellation)
{
    // The time passes first; a null token only waits.
    EXPECT_EQ(test::runTask(waitOnce(1ms, nullptr)), WaitOutcome::timedOut);
    CancelToken idle;
    EXPECT_EQ(test::runTask(waitOnce(1ms, &idle)), WaitOutcome::timedOut);

    // A cancel during a ten-minute wait ends it; a token cancelled before
    // ends it without waiting at all.
    CancelToken token;
    QTimer::singleShot(0, &token, &CancelToken::cancel);
    EXPECT_EQ(test::runTask(waitOnce(10min, &token)), WaitOutcome::cancelled);
    EXPECT_EQ(test::runTask(waitOnce(10min, &token)), WaitOutcome::cancelled);
}

TEST(CancellableWait, SleepsThrowOnCancellation)
{
    EXPECT_NO_THROW(test::runTask(sleepFor(1ms, nullptr)));

    CancelToken token;
    QTimer::singleShot(0, &token, &CancelToken::cancel);
    EXPECT_THROW(test::runTask(sleepFor(10min, &token)), CancelledError);
    EXPECT_THROW(test::runTask(sleepFor(0ms, &token)), CancelledError);

    // Cancelling twice announces it once.
    CancelToken once;
    int announced = 0;
    QObject::connect(&once, &CancelToken::cancelled, [&] { ++announced; });
    once.cancel();
    once.cancel();
    EXPECT_EQ(announced, 1);
    EXPECT_THROW(once.throwIfCancelled(), CancelledError);
}
