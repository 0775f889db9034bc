/*
 * Exercises a SerialQueue from the outside: jobs are posted, submitted or run through sync, and
 * the tests look at what they leave behind. The first test follows 300 jobs through sync and
 * destruction to prove order, exclusion and the thread's name. The second follows values and
 * exceptions back to the caller.
 */
#include "util/SerialQueue.h"
#include "support/CoroTest.h"
#include "util/LarkError.h"

#include <QCoroFuture>
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <vector>

using namespace lark;

namespace {

QCoro::Task<int> awaitValue(QFuture<int> f)
{
    co_return co_await f;
}

QCoro::Task<void> awaitVoid(QFuture<void> f)
{
    co_await f;
}

} // namespace

TEST(SerialQueue, RunsJobsOneAtATimeInOrderOnItsNamedThread)
{
    // Jobs capture these by reference, so they stand outside the block: the queue's destructor
    // still runs jobs that write to order.
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    QString threadName;
    {
        SerialQueue q("emberline.asr");
        for (int i = 0; i < 200; ++i)
            q.post([&, i] {
                // fetch_add gives the value before the addition, so anything but 0 means another
                // job has not yet reached its fetch_sub.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                order.push_back(i);
                running.fetch_sub(1);
            });
        q.sync([&] {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = QString::fromUtf8(name);
            EXPECT_TRUE(q.isCurrent());
        });
        EXPECT_FALSE(q.isCurrent());
        EXPECT_EQ(order.size(), 200u); // sync waited for everything posted before it
        for (int i = 200; i < 300; ++i)
            q.post([&, i] { order.push_back(i); });
    } // destruction runs what is still queued
    ASSERT_EQ(order.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(threadName, QString("emberline.asr"));
}

TEST(SerialQueue, SubmitCarriesResultsAndTypedErrors)
{
    SerialQueue q("test.queue");
    EXPECT_EQ(lark::test::runTask(awaitValue(q.submit([] { return 42; }))), 42);
    // The explicit int return type is needed: a lambda that only throws would deduce void and give
    // no QFuture<int>.
    EXPECT_THROW(lark::test::runTask(awaitValue(q.submit([]() -> int { throw DecodeError("坏了"); }))), DecodeError);
    EXPECT_THROW(lark::test::runTask(awaitVoid(q.submit([] { throw FileError("x"); }))), FileError);
    // A failing posted job does not stop the queue, and sync rethrows.
    q.post([] { throw std::runtime_error("lost"); });
    // This job runs after the failing one, so getting DecodeError shows that the earlier
    // runtime_error was not handed to sync.
    EXPECT_THROW(q.sync([] { throw DecodeError("y"); }), DecodeError);
    int after = 0;
    q.sync([&] { after = 1; });
    EXPECT_EQ(after, 1);
    // sync from the queue itself runs inline instead of waiting for itself.
    int nested = 0;
    q.sync([&] { q.sync([&] { nested = 2; }); });
    EXPECT_EQ(nested, 2);
}
