/*
 * Checks the confetti burst, from the rule that decides when one starts, through the pieces it
 * throws and their pose over time, to the layer that shows them over a page. A trigger starts a
 * delay, then the burst runs until its last piece has died. The layer tests replace real time with
 * a ManualClock, so they advance the clock and then call tick() for the layer to notice. The
 * reduced-motion flag is shared, and the fixture resets it before and after each of its tests.
 */
#include "widgets/AnimationClock.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/Motion.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace lark;

namespace {

// How many bursts a sequence of triggers starts.
int bursts(std::initializer_list<qint64> triggers)
{
    // Starting from 0 means that a leading 0 is no new trigger. For {5, 0, 5} the first 5 counts,
    // 0 does not but is remembered, and so the second 5 counts again, giving 2.
    qint64 last = 0;
    int count = 0;
    for (qint64 t : triggers) {
        count += ConfettiLayer::startsBurst(last, t);
        last = t;
    }
    return count;
}

class ConfettiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Motion::setReduced(false);
        page.resize(600, 400);
        summary = new QPushButton(QStringLiteral("87 分"), &page);
        summary->setGeometry(200, 100, 200, 100);
        // The layer is created after the summary under the same parent, so it lies above it. The
        // page owns both.
        layer = new ConfettiLayer(&page);
        layer->setAnchor(summary);
        layer->setClock(&clock);
        layer->setSeed(7);
        page.show();
    }
    void TearDown() override { Motion::setReduced(false); }

    // Declared before the page, the clock is destroyed after it, so the layer's pointer to the
    // clock stays valid for as long as the layer lives.
    ManualClock clock{1000};
    QWidget page;
    QPushButton *summary = nullptr;
    ConfettiLayer *layer = nullptr;
};

} // namespace

TEST(ConfettiRules, OnlyNewNonZeroTriggersBurst)
{
    EXPECT_EQ(bursts({0}), 0);
    EXPECT_EQ(bursts({0, 0}), 0);
    EXPECT_EQ(bursts({5}), 1);
    EXPECT_EQ(bursts({5, 5}), 1);
    EXPECT_EQ(bursts({5, 0, 5}), 2);
    EXPECT_EQ(bursts({5, 6}), 2);
    EXPECT_EQ(bursts({-3, 4}), 2);
}

TEST(ConfettiRules, PiecesOfOneBurst)
{
    // Each colour gets 16 * 0.3 = 4.8 pieces, which comes to 5 whole ones, and 8 * 5 makes the 40
    // expected here.
    const std::vector<ConfettiPiece> pieces = ConfettiLayer::makePieces(1, false);
    // 8 colours × 16 a second × 0.3 s.
    EXPECT_EQ(pieces.size(), 40u);
    std::set<QRgb> colours;
    for (const ConfettiPiece &p : pieces) {
        colours.insert(p.colour.rgb());
        EXPECT_GE(p.birth, 0);
        EXPECT_LT(p.birth, ConfettiLayer::emitSeconds);
        EXPECT_LT(p.velocity.y(), 0) << "thrown upwards";
        // The sideways share of the speed is the sine of the angle from straight up, so the limit
        // of 0.5 below stands for 30°. The 1e-9 margins absorb rounding.
        const double speed = std::hypot(p.velocity.x(), p.velocity.y());
        EXPECT_GE(speed, 320 - 1e-9);
        EXPECT_LE(speed, 720 + 1e-9);
        // Within 30° of straight up.
        EXPECT_LE(std::abs(p.velocity.x()) / speed, 0.5 + 1e-9);
        EXPECT_GE(p.scale, 0.6 - 1e-9);
        EXPECT_LE(p.scale, 1.4 + 1e-9);
    }
    EXPECT_EQ(colours.size(), 8u);
    // The same seed throws the same burst; another seed another.
    EXPECT_EQ(ConfettiLayer::makePieces(1, false)[5].velocity, pieces[5].velocity);
    EXPECT_NE(ConfettiLayer::makePieces(2, false)[5].velocity, pieces[5].velocity);
}

TEST(ConfettiRules, APieceRisesFallsAndFades)
{
    // Pose takes the burst's time, and a piece's age is that time less its birth. At 0.6 the age
    // is 0.5 s, so y is -300 + 150 = -150, the highest point since y grows downwards. At 1.1 the
    // age is 1 s, so y is back at 0 and the angle equals the spin.
    ConfettiPiece piece;
    piece.birth = 0.1;
    piece.velocity = QPointF(0, -600);
    piece.spin = 3;
    EXPECT_FALSE(ConfettiLayer::pose(piece, 0.05)) << "not yet born";
    const auto rising = ConfettiLayer::pose(piece, 0.2);
    ASSERT_TRUE(rising);
    EXPECT_LT(rising->position.y(), 0);
    EXPECT_NEAR(rising->alpha, 1 - 0.45 * 0.1, 1e-9);
    // At the top after 600 / 1200 = 0.5 s; back at the start after 1 s.
    const auto top = ConfettiLayer::pose(piece, 0.6);
    EXPECT_NEAR(top->position.y(), -600 * 0.5 + 600 * 0.25, 1e-9);
    EXPECT_NEAR(ConfettiLayer::pose(piece, 1.1)->position.y(), 0, 1e-9);
    EXPECT_GT(ConfettiLayer::pose(piece, 1.5)->position.y(), 0) << "falls below its start";
    EXPECT_NEAR(ConfettiLayer::pose(piece, 1.1)->angle, 3.0, 1e-9);
    EXPECT_FALSE(ConfettiLayer::pose(piece, 0.1 + 2.2)) << "its life is over";
}

TEST_F(ConfettiTest, BurstsAfterTheDelayAndStopsWhenTheLastPieceIsGone)
{
    EXPECT_FALSE(layer->isVisible());
    layer->setTrigger(5);
    EXPECT_TRUE(layer->burstPending());
    EXPECT_TRUE(layer->isRunning());
    EXPECT_FALSE(layer->isVisible()) << "nothing flies during the delay";

    clock.advance(0.5);
    layer->tick();
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(layer->pieces().empty());

    // One second has now passed since the trigger and the burst is 0.1 s old, so the delay is 0.9
    // s.
    clock.advance(0.5); // 0.1 s into the burst
    layer->tick();
    EXPECT_TRUE(layer->isVisible());
    // The list holds the whole burst from its start, including pieces whose birth is still to
    // come.
    EXPECT_EQ(layer->pieces().size(), 40u);
    EXPECT_NEAR(layer->elapsed(), 0.1, 1e-9);
    // The pieces spring from the summary's centre, 35 % down from its top.
    EXPECT_EQ(layer->emitterPoint(), QPointF(300, 135));
    EXPECT_EQ(layer->geometry(), page.rect()) << "covers the page so pieces may fly above the summary";

    // The burst is now 2.6 s old. The last piece is born before 0.3 s and lives 2.2 s, so all are
    // gone by 2.5 s.
    clock.advance(2.5);
    layer->tick();
    EXPECT_FALSE(layer->isRunning());
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(layer->pieces().empty());

    layer->setTrigger(5);
    EXPECT_FALSE(layer->burstPending()) << "the same trigger again does nothing";
    layer->setTrigger(0);
    EXPECT_FALSE(layer->burstPending());
    layer->setTrigger(5);
    EXPECT_TRUE(layer->burstPending());
}

TEST_F(ConfettiTest, ReducedMotionRemembersTheTriggerAndShowsNothing)
{
    Motion::setReduced(true);
    layer->setTrigger(3);
    EXPECT_EQ(layer->trigger(), 3);
    EXPECT_FALSE(layer->isRunning());
    Motion::setReduced(false);
    layer->setTrigger(3);
    EXPECT_FALSE(layer->isRunning()) << "3 was already seen";
}

TEST_F(ConfettiTest, ClicksPassThroughToTheViewBelow)
{
    QSignalSpy clicked(summary, &QPushButton::clicked);
    layer->setTrigger(1);
    clock.advance(1.0);
    layer->tick();
    ASSERT_TRUE(layer->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The layer covers this point too, yet childAt must name the summary. The click then goes to
    // the window, not to the button, so that Qt has to find the receiver itself.
    EXPECT_EQ(page.childAt(QPoint(300, 150)), summary);
    // A click on the window where the layer lies over the summary.
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ConfettiLifetime, PageClosingMidBurstLeavesNothingRunning)
{
    Motion::setReduced(false);
    ManualClock clock(0);
    auto *page = new QWidget;
    page->resize(300, 200);
    // The QPointer turns null when the layer is destroyed, which shows that deleting the page
    // takes the layer with it.
    QPointer<ConfettiLayer> layer = new ConfettiLayer(page);
    layer->setClock(&clock);
    page->show();
    layer->setTrigger(9);
    clock.advance(1.0);
    layer->tick();
    ASSERT_TRUE(layer->isRunning());
    delete page;
    EXPECT_TRUE(layer.isNull());
    // A frame timer left behind would fire into freed memory here.
    QTest::qWait(40);
}

TEST_F(ConfettiTest, FollowsThePageSize)
{
    page.resize(800, 500);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 800, 500));
}
