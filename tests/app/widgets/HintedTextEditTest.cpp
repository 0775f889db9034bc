#include "widgets/HintedTextEdit.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/Theme.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace lark;

namespace {

QString longHint()
{
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("第 %1 行：示例的一行，写得长一些，窄的时候会折行。").arg(i);
    return lines.join(u'\n');
}

void wheel(QWidget *target, int steps)
{
    const QPoint at = target->rect().center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// A hint taller than the editor scrolls to its last line; one that fits
// shows no bar; text of the user's own hides hint and bar.
TEST(HintedTextEdit, ALongHintScrollsToItsEndAndGoesWithTheFirstCharacter)
{
    HintedTextEdit edit;
    edit.setFont(Theme::monoFont(26));
    edit.resize(500, 300);
    edit.setHint(longHint());
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));

    QScrollBar *bar = edit.hintScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int viewport = edit.viewport()->height();
    EXPECT_GT(edit.hintHeight(), viewport);
    // The bar reaches exactly the hint's end: nothing is left below.
    EXPECT_EQ(bar->maximum() + viewport, edit.hintHeight());
    // The wrapped hint stays clear of the bar.
    EXPECT_LE(edit.hintRect().right(), bar->geometry().left() - edit.viewport()->x());
    EXPECT_EQ(edit.hintRect().top(), int(edit.document()->documentMargin()));

    // The wheel over the editor scrolls the hint down to its last line.
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i)
        wheel(edit.viewport(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    const QRect scrolled = edit.hintRect();
    EXPECT_LE(scrolled.bottom(), viewport);
    EXPECT_GE(scrolled.bottom(), viewport - 2 * int(edit.document()->documentMargin()) - 1);

    // Typing hides both; emptying the editor brings the hint back from the top.
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("a"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(edit.hintRect().isNull());
    edit.clear();
    EXPECT_TRUE(bar->isVisible());

    // A short hint, or a tall editor, needs no bar.
    edit.setHint(QStringLiteral("示例"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(edit.hintRect().top(), int(edit.document()->documentMargin()));
    edit.setHint(longHint());
    edit.resize(500, edit.hintHeight() + 200);
    EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }, 5000));
}
