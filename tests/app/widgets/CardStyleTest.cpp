/*
 * Checks how cards look when pressed and hovered, first through the plain functions pressLook and
 * hoverTintOpacity, then on shown CardButton and HoverCard widgets that are sent made-up events.
 * The widget tests switch animation off, so the final look can be read straight after the event
 * that causes it. Whether a press shrinks or dims depends on the reduced-motion wish, which a card
 * takes from Motion or is given directly.
 */
#include "widgets/CardStyle.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/Motion.h"

#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;

TEST(CardStyle, PressLookByStateAndMotion)
{
    struct Case {
        bool pressed, enabled, reduce;
        PressLook look;
    };
    // Being disabled wins over being pressed: {true, false, ...} keeps {1.0, 1.0} with and without
    // reduced motion. An enabled pressed card changes just one of the two numbers, 0.96 with
    // motion or 0.7 without.
    const Case cases[] = {
        {false, true, false, {1.0, 1.0}}, {true, true, false, {0.96, 1.0}}, {true, true, true, {1.0, 0.7}},
        {true, false, false, {1.0, 1.0}}, {true, false, true, {1.0, 1.0}},  {false, true, true, {1.0, 1.0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pressLook(c.pressed, c.enabled, c.reduce), c.look) << c.pressed << c.enabled << c.reduce;
    EXPECT_EQ(hoverTintOpacity(true), 0.14);
    EXPECT_EQ(hoverTintOpacity(false), 0.06);
}

TEST(CardStyle, CardButtonShrinksOrDimsWhilePressedAndClicks)
{
    CardButton card;
    card.setAnimated(false);
    auto *title = new QLabel(QStringLiteral("标题"));
    card.contentLayout()->addWidget(title);
    card.resize(240, 80);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QSignalSpy clicked(&card, &QAbstractButton::clicked);

    // The title is a child of the card, so its centre has to be mapped into the card's
    // coordinates, which mousePress expects.
    const QPoint onTitle = title->mapTo(&card, title->rect().center());
    QTest::mousePress(&card, Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(card.targetLook(), (PressLook{0.96, 1.0}));
    EXPECT_EQ(card.currentLook(), (PressLook{0.96, 1.0}));
    QTest::mouseRelease(&card, Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(card.currentLook(), PressLook{});
    EXPECT_EQ(clicked.count(), 1);

    card.setReduceMotion(true);
    QTest::mousePress(&card, Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(card.currentLook(), (PressLook{1.0, 0.7}));
    QTest::mouseRelease(&card, Qt::LeftButton, {}, onTitle);

    card.setEnabled(false);
    QTest::mousePress(&card, Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(card.currentLook(), PressLook{});
    QTest::mouseRelease(&card, Qt::LeftButton, {}, onTitle);
    // The two clicks are the normal one and the reduced-motion one; the disabled card adds none.
    EXPECT_EQ(clicked.count(), 2);
}

TEST(CardStyle, CardButtonsFollowTheDesktopsReduceMotionWish)
{
    // The one answer every moving part reads (GNOME's enable-animations or
    // VOXLARK_REDUCE_MOTION), not the environment variable alone.
    for (const bool reduced : {true, false}) {
        Motion::setReduced(reduced);
        CardButton card;
        card.setAnimated(false);
        card.resize(240, 80);
        card.show();
        // Nothing calls setReduceMotion here, so the card can only have the value from Motion,
        // which was set before it was built.
        EXPECT_EQ(card.reduceMotion(), reduced);
        QTest::mousePress(&card, Qt::LeftButton, {}, card.rect().center());
        EXPECT_EQ(card.currentLook(), reduced ? (PressLook{1.0, 0.7}) : (PressLook{0.96, 1.0}));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, card.rect().center());
    }
    Motion::setReduced(false);
}

TEST(CardStyle, HoverTintRisesWhileThePointerIsOver)
{
    HoverCard card;
    card.setAnimated(false);
    card.resize(200, 60);
    card.show();
    EXPECT_EQ(card.tintOpacity(), 0.06);
    // sendEvent delivers at once and the position is made up, so the result does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.isHovering());
    EXPECT_EQ(card.tintOpacity(), 0.14);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(card.isHovering());
    EXPECT_EQ(card.tintOpacity(), 0.06);
}
