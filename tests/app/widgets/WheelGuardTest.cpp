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
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

struct Control {
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
    std::function<int(QWidget *)> value;
};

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
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QWidget *control = nullptr;

    Page(const Control &kind, int height)
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QLineEdit(content));
        control = kind.make(content);
        column->addWidget(control);
        auto *filler = new QWidget(content);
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
            Page page(kind, 200);
            page.area->activateWindow();
            page.control->setFocus();
            ASSERT_TRUE(waitUntil([&] { return page.control->hasFocus(); }));
            const int before = kind.value(page.control);
            EXPECT_FALSE(WheelGuard::passesToPage(page.control));
            turnWheelDown(page.control);
            EXPECT_NE(kind.value(page.control), before) << "a focused control is being worked";
            EXPECT_EQ(page.scrolled(), 0);
        }
        {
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
    page.area->verticalScrollBar()->setValue(0);
    turnWheelDown(page.control);
    EXPECT_EQ(page.scrolled(), once) << "one notch moves the page as far as over its scroll bar";
}
