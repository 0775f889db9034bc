/*
 * Checks who gets a turn of the wheel over a combo box, spin box or slider inside a scrolling
 * page: the control or the page. A Page is built around one kind of control, the focus is brought
 * about in a particular way, and one notch is sent to the control. The tests then compare the
 * control's value and the page's scroll position with what they were before. WheelGuard must
 * already be installed in the application, which the first test asserts. Focus tests wait for the
 * window to be active, since a widget in an inactive window does not have the focus.
 */
#include "widgets/WheelGuard.h"
#include "support/EventWait.h"
#include "support/ui/WidgetTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lark;
using lark::test::waitUntil;

namespace {

// One notch down over the middle of `target`, delivered as the window
// system would: to the widget under the pointer.
void turnWheelDown(QWidget *target)
{
    const QPointF local = QRectF(target->rect()).center();
    // Wheel angles are in eighths of a degree, so -120 is 15 degrees, one notch of a common mouse,
    // turned towards the user. The pixel delta is left empty and there is no scroll phase, as with
    // a plain wheel rather than a touchpad.
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sending through QApplication matters: application event filters see the event, and a wheel
    // event the widget ignores goes on to its parent. Calling the widget's handler directly would
    // skip both.
    QApplication::sendEvent(target, &wheel);
}

// Hides the widget type behind two functions, so one loop can run the same checks on all the
// kinds. value casts without checking and must be given a widget made by the same entry.
struct Control {
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
    std::function<int(QWidget *)> value;
};

// The starting values leave room for one notch down to show: the combo box begins at index 0 of
// three, the others at 5 of 0 to 10. A value already at its end would look like a wheel that was
// not taken. The combo box must stay first, because two tests take it as controls[0].
const Control controls[] = {
    {"combo box",
     [](QWidget *parent) {
         auto *combo = new QComboBox(parent);
         combo->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
         return combo;
     },
     [](QWidget *w) { return static_cast<QComboBox *>(w)->currentIndex(); }},
    {"spin box",
     [](QWidget *parent) {
         auto *spin = new QSpinBox(parent);
         spin->setRange(0, 10);
         spin->setValue(5);
         return spin;
     },
     [](QWidget *w) { return static_cast<QSpinBox *>(w)->value(); }},
    {"slider",
     [](QWidget *parent) {
         auto *slider = new QSlider(Qt::Horizontal, parent);
         slider->setRange(0, 10);
         slider->setValue(5);
         return slider;
     },
     [](QWidget *w) { return static_cast<QSlider *>(w)->value(); }},
};

// A page of the given height that holds a text field (which takes the focus
// when the window opens) and the control above a tall filler.
struct Page {
    // Owns the whole page: setWidget gives the content to the area, and the content is parent to
    // the field, the control and the filler. The control pointer is therefore valid only as long
    // as this Page.
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QWidget *control = nullptr;

    Page(const Control &kind, int height)
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // Added ahead of the control so that the opening focus goes to the field; otherwise the
        // control might start out focused.
        column->addWidget(new QLineEdit(content));
        control = kind.make(content);
        column->addWidget(control);
        auto *filler = new QWidget(content);
        // Decides whether the page can scroll: 600 pixels of filler overflow a page 200 high,
        // while at 900 the filler, field and control all fit.
        filler->setMinimumHeight(600);
        column->addWidget(filler);
        area->setWidget(content);
        area->setWidgetResizable(true);
        area->resize(300, height);
        area->show();
    }
    int scrolled() const { return area->verticalScrollBar()->value(); }
};

} // namespace

TEST(WheelGuard, TheWheelOverAnUnfocusedControlScrollsThePage)
{
    ASSERT_TRUE(WheelGuard::installed()) << "the screens' tests run with the program's wheel handling";
    for (const Control &kind : controls) {
        SCOPED_TRACE(kind.name);
        Page page(kind, 200);
        // The scroll range exists only after layout. A turn sent before that would find nothing to
        // scroll, and the test would be checking the other rule.
        ASSERT_TRUE(waitUntil([&] { return page.area->verticalScrollBar()->maximum() > 0; }));
        const int before = kind.value(page.control);
        EXPECT_TRUE(WheelGuard::passesToPage(page.control));
        turnWheelDown(page.control);
        EXPECT_EQ(kind.value(page.control), before) << "the learner's choice is kept";
        EXPECT_GT(page.scrolled(), 0) << "the page moved instead";
    }
}

TEST(WheelGuard, AFocusedControlOrOneOnAPageWithNothingToScrollTakesTheWheel)
{
    for (const Control &kind : controls) {
        SCOPED_TRACE(kind.name);
        {
            // This page can scroll, so focus is the one reason left for the control to keep the
            // wheel.
            Page page(kind, 200);
            page.area->activateWindow();
            // Tab moves the focus in the window the learner works in.
            ASSERT_TRUE(waitUntil([&] { return page.area->isActiveWindow(); }));
            page.control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return page.control->hasFocus(); }));
            const int before = kind.value(page.control);
            EXPECT_FALSE(WheelGuard::passesToPage(page.control));
            turnWheelDown(page.control);
            EXPECT_NE(kind.value(page.control), before) << "a focused control is being worked";
            EXPECT_EQ(page.scrolled(), 0);
        }
        {
            // The opposite case: the control is not given the focus, but the page has no range to
            // move through. Passing the wheel on would make the turn do nothing.
            Page whole(kind, 900);
            ASSERT_TRUE(waitUntil([&] { return whole.area->isVisible(); }));
            EXPECT_EQ(whole.area->verticalScrollBar()->maximum(), 0);
            const int before = kind.value(whole.control);
            turnWheelDown(whole.control);
            EXPECT_NE(kind.value(whole.control), before) << "nothing to scroll: the control keeps Qt's behaviour";
        }
    }
}

TEST(WheelGuard, AScrollBarStillScrollsAndAPassedTurnMovesThePageOneStep)
{
    const Control &combo = controls[0];
    Page page(combo, 200);
    ASSERT_TRUE(waitUntil([&] { return page.area->verticalScrollBar()->maximum() > 0; }));
    EXPECT_FALSE(WheelGuard::passesToPage(page.area->verticalScrollBar()));
    turnWheelDown(page.area->verticalScrollBar());
    const int once = page.scrolled();
    EXPECT_GT(once, 0);
    // Both turns have to start from the top, or the second position would add to the first and the
    // comparison would fail.
    page.area->verticalScrollBar()->setValue(0);
    turnWheelDown(page.control);
    EXPECT_EQ(page.scrolled(), once) << "one notch moves the page as far as over its scroll bar";
}

TEST(WheelGuard, OnlyFocusTheLearnerGaveCountsAsWorkingTheControl)
{
    // How the focus reached the control, and whether the wheel then works it.
    struct Case {
        const char *name;
        std::function<void(QWidget *)> focus;
        bool takesTheWheel;
    };
    // The focus reason separates the cases: the same setFocus call counts with a Tab reason and
    // does not with the default one, which is Qt::OtherFocusReason. The click is aimed 4 pixels
    // from the right edge, at mid height.
    const Case cases[] = {
        {"tabbed to", [](QWidget *w) { w->setFocus(Qt::TabFocusReason); }, true},
        {"backtabbed to", [](QWidget *w) { w->setFocus(Qt::BacktabFocusReason); }, true},
        {"clicked",
         [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2)); }, true},
        // A page shown hands its first control the focus.
        {"given by the program", [](QWidget *w) { w->setFocus(); }, false},
        {"given when the window was activated", [](QWidget *w) { w->setFocus(Qt::ActiveWindowFocusReason); }, false},
        // Qt's wheel focus: a mouse focus with no button down.
        {"taken by the wheel passing over it", [](QWidget *w) { w->setFocus(Qt::MouseFocusReason); }, false},
    };
    for (const Control &kind : controls) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            // A new page for each pairing, so focus given in one case cannot carry over into the
            // next: three controls and six cases make 18 pages.
            Page page(kind, 200);
            page.area->activateWindow();
            ASSERT_TRUE(waitUntil(
                [&] { return page.area->verticalScrollBar()->maximum() > 0 && page.area->isActiveWindow(); }));
            c.focus(page.control);
            // A click on a combo box opens its list; close it the way the
            // learner would, which hands the focus back to the box.
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
                ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
            }
            ASSERT_TRUE(waitUntil([&] { return page.control->hasFocus(); }));
            // Read after the focus step, because a click near the right edge can itself step a
            // spin box or move a slider. The wheel's effect is measured from there.
            const int before = kind.value(page.control);
            EXPECT_EQ(WheelGuard::workedByLearner(page.control), c.takesTheWheel);
            turnWheelDown(page.control);
            if (c.takesTheWheel) {
                EXPECT_NE(kind.value(page.control), before);
                EXPECT_EQ(page.scrolled(), 0);
            } else {
                EXPECT_EQ(kind.value(page.control), before) << "focus that came by itself chose nothing";
                EXPECT_GT(page.scrolled(), 0);
            }
        }
    }
}

TEST(WheelGuard, LeavingAControlEndsItsChoiceAndComingBackToTheWindowKeepsIt)
{
    const Control &combo = controls[0];
    Page page(combo, 200);
    page.area->activateWindow();
    ASSERT_TRUE(
        waitUntil([&] { return page.area->verticalScrollBar()->maximum() > 0 && page.area->isActiveWindow(); }));
    page.control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WheelGuard::workedByLearner(page.control));
    // Another window raised, then this one again: the focus comes back to
    // the control, still the learner's choice.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    // While the other window is active the control does not have the focus, so it is not being
    // worked, though the earlier choice is still remembered.
    EXPECT_FALSE(WheelGuard::workedByLearner(page.control));
    page.area->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return page.area->isActiveWindow() && page.control->hasFocus(); }));
    // The focus returns because the window was activated, which counts for nothing by itself in
    // the test above. Here it restores a choice made earlier with Tab.
    EXPECT_TRUE(WheelGuard::workedByLearner(page.control));
    // Tabbing on to the next field leaves the control; the focus handed back
    // by the program is no choice.
    auto *field = page.area->widget()->findChild<QLineEdit *>();
    // This page's combo box is not editable, so the field is the one QLineEdit to be found.
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    // The reason the control has focus now differs from the Tab it got at first. If leaving had
    // not ended the earlier choice, this would still count as the learner's.
    page.control->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(WheelGuard::workedByLearner(page.control));
    EXPECT_TRUE(WheelGuard::passesToPage(page.control));
    // A click on the control that already had that focus makes it the learner's.
    QTest::mouseClick(page.control, Qt::LeftButton, {}, QPoint(page.control->width() - 4, page.control->height() / 2));
    // The click opens the combo box's list, which takes input away from the page. It has to be
    // closed before the box can be seen to have the focus again.
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    }
    ASSERT_TRUE(waitUntil([&] { return page.control->hasFocus(); }));
    EXPECT_TRUE(WheelGuard::workedByLearner(page.control));
}
