// The relay that brings a streamed reply's text to the GUI thread: one
// delivery on its way at most, no copy of the text kept for the fragments
// that arrive meanwhile, and nothing delivered to a receiver that is gone.
#include "sessions/DraftRelay.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace lark;
using lark::test::waitUntil;

TEST(DraftRelay, AFloodOfFragmentsCostsOneDeliveryAndNoCopies)
{
    QObject receiver;
    QStringList delivered;
    const PartialHandler handler = DraftRelay::to(&receiver, [&delivered](const QString &t) { delivered << t; });

    // Ten thousand fragments within one turn of the event loop, the way a
    // fast server's backlog arrives: the first is sent on, the others are
    // not kept, so the growing text is never shared and never copied for
    // them.
    QString text;
    int sharedAfterCall = 0;
    for (int i = 0; i < 10'000; ++i) {
        text += QStringLiteral("字");
        handler(text);
        if (i > 0 && !text.isDetached())
            ++sharedAfterCall;
    }
    EXPECT_EQ(sharedAfterCall, 0);
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("字")});

    // Once delivered, the next fragment carries everything before it.
    text += QStringLiteral("尾");
    handler(text);
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered.last(), text);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 2);
}

TEST(DraftRelay, NothingReachesAReceiverThatIsGone)
{
    auto receiver = std::make_unique<QObject>();
    int deliveries = 0;
    const PartialHandler handler = DraftRelay::to(receiver.get(), [&deliveries](const QString &) { ++deliveries; });
    handler(QStringLiteral("一"));
    receiver.reset();
    handler(QStringLiteral("一二"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 0);
}
