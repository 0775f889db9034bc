#pragma once
// How a test waits for work that ends on its own: a session's coroutine, a
// reply from a local server, a job on a thread pool, a timer, a child
// process, a recogniser thread.
//
// Such work takes as long as the machine needs, and a busy CI machine is many
// times slower than a developer's. So a test waits for the very condition it
// is about to assert, never for a fixed time or a fixed number of event-loop
// turns:
//
//     ASSERT_EVENTUALLY(session->phase() == Phase::done);
//     EXPECT_EVENTUALLY(area->texts().contains(QStringLiteral("正在整理思路…")));
//     EXPECT_EVENTUALLY_EQ(panel.shownDraft(), streamed);
//     ASSERT_TRUE(waitUntil([&] { return !session->newsLoading(); })) << "…";
//
// The limit only keeps a broken test from hanging; nothing is asserted about
// how long the work took, so it is generous.
//
// To look at a state in the middle of the work (a "loading" line, half a
// streamed draft, a download under way), hold the peer there until the test
// has looked (a gate of FakeChatServer, a stalled file on the test servers)
// and let it go on afterwards; looking "before it moves on" works only on a
// fast machine.
//
// deliverPostedEvents() is no wait: it hands over what the GUI thread has
// already posted to itself (deferred deletes, queued calls, layout requests),
// for effects that follow from what the test just did on this thread, or from
// a wait that has just ended. Never follow it with an assertion about work
// that runs elsewhere or later.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>

namespace lark::test {

// How long a wait may last before the test fails: far beyond any run that
// works, even on two processors shared with a build.
inline constexpr int kWaitLimitMs = 60000;

// Runs the GUI thread's events until the condition holds; false when it
// still does not after limitMs.
template <class Condition>
[[nodiscard]] bool waitUntil(Condition condition, int limitMs = kWaitLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Delivers the events the GUI thread has already posted, including those the
// delivery posts in turn (a deferred delete of a replaced widget, the layout
// it asks for). Waits for nothing: see above.
inline void deliverPostedEvents()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace lark::test

// Fails the test (ASSERT_) or the check (EXPECT_) when the condition does not
// come to hold within kWaitLimitMs, naming it.
#define LARK_EVENTUALLY_CHECK_(check, ...)                                                                             \
    check(::lark::test::waitUntil([&] { return static_cast<bool>(__VA_ARGS__); }))                                     \
        << "still false after " << ::lark::test::kWaitLimitMs << " ms: " #__VA_ARGS__
#define ASSERT_EVENTUALLY(...) LARK_EVENTUALLY_CHECK_(ASSERT_TRUE, __VA_ARGS__)
#define EXPECT_EVENTUALLY(...) LARK_EVENTUALLY_CHECK_(EXPECT_TRUE, __VA_ARGS__)

// Waits until the two are equal, then compares them, so that a time-out
// prints both values.
#define ASSERT_EVENTUALLY_EQ(a, b)                                                                                     \
    do {                                                                                                               \
        (void)::lark::test::waitUntil([&] { return (a) == (b); });                                                     \
        ASSERT_EQ(a, b) << "(waited " << ::lark::test::kWaitLimitMs << " ms for them to match)";                       \
    } while (false)
#define EXPECT_EVENTUALLY_EQ(a, b)                                                                                     \
    do {                                                                                                               \
        (void)::lark::test::waitUntil([&] { return (a) == (b); });                                                     \
        EXPECT_EQ(a, b) << "(waited " << ::lark::test::kWaitLimitMs << " ms for them to match)";                       \
    } while (false)
