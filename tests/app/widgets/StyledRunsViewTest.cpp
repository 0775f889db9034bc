/*
 * Checks text selection, copying and link clicks in a view that lays coloured runs out in a
 * QTextDocument. The helpers build a known text, show it, and turn document positions into view
 * points, so the tests can aim the mouse at a given character. Selections made by mouse, keyboard,
 * menu or direct call are read back through selectedText or the clipboard. Positions count across
 * the whole text, with the line break taking one.
 */
#include "widgets/StyledRunsView.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/HighlightLegend.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace lark;

namespace {

// Two lines of text in two colours: "今天天气很好" (the last two characters
// in the poor colour), a line break, then "明天下雨".
StyledRuns sampleRuns()
{
    // Positions in this text: the first line fills 0 to 5, the break is 6, and "明天下雨" fills 7 to
    // 10. The tests below use these numbers, so a change to the text shifts them.
    return {StyledRun{QStringLiteral("今天天气")}, StyledRun{QStringLiteral("很好"), ScorePalette::poor.ink()},
            StyledRun{QStringLiteral("\n明天下雨")}};
}

std::unique_ptr<StyledRunsView> shownView()
{
    auto view = std::make_unique<StyledRunsView>();
    view->setFont(Theme::sansFont(20));
    view->setStyledRuns(sampleRuns());
    // The height depends on the font and the text, so both are set before heightForWidth is asked.
    view->resize(400, view->heightForWidth(400));
    view->show();
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
    // function returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

// The centre of the character at a document position, in the view.
QPoint charCentre(const StyledRunsView &view, int position)
{
    // A text layout counts from the start of its own block, so the block's position is subtracted:
    // document position 7 is offset 0 in the second block. Line coordinates are relative to the
    // layout, whose own position is added to reach document coordinates, used here as view
    // coordinates.
    const QTextBlock block = view.document().findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QPointF origin = block.layout()->position();
    const qreal x1 = line.cursorToX(position - block.position());
    const qreal x2 = line.cursorToX(position - block.position() + 1);
    return QPointF(origin.x() + (x1 + x2) / 2, origin.y() + line.y() + line.height() / 2).toPoint();
}

// The left edge of a character, where a press puts the cursor before it.
QPoint charStart(const StyledRunsView &view, int position)
{
    const QTextBlock block = view.document().findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QPointF origin = block.layout()->position();
    // The extra pixel keeps the rounded point on this character's side of the edge. At position 6,
    // the end of the first line, the point lies just right of "好", so a drag ending there takes
    // that character in.
    return QPointF(origin.x() + line.cursorToX(position - block.position()) + 1,
                   origin.y() + line.y() + line.height() / 2)
        .toPoint();
}

} // namespace

TEST(StyledRunsViewSelection, DraggingSelectsAndCtrlCCopiesStylesAndPlainText)
{
    auto view = shownView();
    QApplication::clipboard()->clear();
    // From the start of "天气" to the end of "很好".
    QTest::mousePress(view.get(), Qt::LeftButton, {}, charStart(*view, 2));
    QTest::mouseMove(view.get(), charCentre(*view, 4));
    // Built by hand to state the left button as held: a move has no button of its own, so NoButton
    // comes first and LeftButton goes in the held buttons. Dragging from position 2 to 6 selects
    // positions 2 to 5.
    QMouseEvent move(QEvent::MouseMove, QPointF(charStart(*view, 6)), view->mapToGlobal(QPointF(charStart(*view, 6))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, charStart(*view, 6));
    ASSERT_TRUE(view->hasSelection());
    EXPECT_EQ(view->selectedText(), QStringLiteral("天气很好"));
    EXPECT_TRUE(view->hasFocus());

    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("天气很好"));
    ASSERT_TRUE(copied->hasHtml());
    // The rich copy keeps the colour of "很好".
    QTextDocument pasted;
    // The HTML is read back through a document and its formats compared, so the test does not
    // depend on how the markup is written.
    pasted.setHtml(copied->html());
    EXPECT_EQ(pasted.toPlainText(), QStringLiteral("天气很好"));
    bool coloured = false;
    // A fragment is a stretch of text in one format, so "很好" can be looked up together with its
    // colour. If no fragment holds it, the flag stays false and the test fails.
    for (QTextBlock b = pasted.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(QStringLiteral("很好")))
                coloured = it.fragment().charFormat().foreground().color() == ScorePalette::poor.in(view->palette());
    EXPECT_TRUE(coloured) << copied->html().toStdString();
}

TEST(StyledRunsViewSelection, CtrlASelectsEverythingAcrossLines)
{
    auto view = shownView();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, charCentre(*view, 1));
    EXPECT_FALSE(view->hasSelection()); // a click alone selects nothing
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    // QTextCursor gives a paragraph break as U+2029. The selected text and the clipboard must both
    // have a plain newline instead.
    EXPECT_EQ(view->selectedText(), QStringLiteral("今天天气很好\n明天下雨"));
    QApplication::clipboard()->clear();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("今天天气很好\n明天下雨"));
}

TEST(StyledRunsViewSelection, ContextMenuCopiesTheSelection)
{
    auto view = shownView();
    // The test owns the menu it gets and deletes it through the unique_ptr. The actions are found
    // by object name, so the visible label can change without breaking the lookup.
    std::unique_ptr<QMenu> empty(view->createContextMenu());
    auto *copyAction = empty->findChild<QAction *>(QStringLiteral("copy"));
    ASSERT_NE(copyAction, nullptr);
    EXPECT_EQ(copyAction->text(), QStringLiteral("复制"));
    EXPECT_FALSE(copyAction->isEnabled()); // nothing selected yet

    // The end is exclusive: 7 to 9 takes the characters at 7 and 8. A second menu is then made to
    // see the copy action with a selection present.
    view->setSelection(7, 9); // "明天"
    std::unique_ptr<QMenu> menu(view->createContextMenu());
    copyAction = menu->findChild<QAction *>(QStringLiteral("copy"));
    ASSERT_TRUE(copyAction->isEnabled());
    QApplication::clipboard()->clear();
    copyAction->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("明天"));

    auto *all = menu->findChild<QAction *>(QStringLiteral("selectAll"));
    ASSERT_NE(all, nullptr);
    all->trigger();
    EXPECT_EQ(view->selectedText(), QStringLiteral("今天天气很好\n明天下雨"));
}

TEST(StyledRunsViewSelection, NewTextDropsTheSelectionButARecolouringKeepsIt)
{
    auto view = shownView();
    view->setSelection(0, 4);
    StyledRuns recoloured = sampleRuns();
    // Only the colour of the first run changes. The text stays equal piece by piece, so positions
    // 0 to 4 still mean the same characters and the selection can stay.
    recoloured[0].foreground = ScorePalette::excellent.ink();
    view->setStyledRuns(recoloured); // same pieces of text: a live recolouring
    EXPECT_EQ(view->selectedText(), QStringLiteral("今天天气"));
    view->setStyledRuns({StyledRun{QStringLiteral("别的")}});
    EXPECT_FALSE(view->hasSelection());
    // A selection past the end of shorter text is held inside it.
    view->setSelection(0, 99);
    // The text is two characters long, so the end 99 is brought back to 2.
    EXPECT_EQ(view->selectedText(), QStringLiteral("别的"));
}

TEST(StyledRunsViewSelection, ALegendIsNotSelectable)
{
    HighlightLegend legend;
    const auto items = legend.findChildren<StyledRunsView *>();
    // Without any items the loop would pass having checked nothing.
    ASSERT_FALSE(items.isEmpty());
    for (StyledRunsView *item : items) {
        EXPECT_FALSE(item->isSelectable());
        // Even a direct call must leave nothing selected, so the rule does not rest on blocking
        // the mouse and keyboard alone.
        item->selectAll();
        EXPECT_FALSE(item->hasSelection());
        EXPECT_EQ(item->focusPolicy(), Qt::NoFocus);
    }
}

TEST(StyledRunsViewSelection, ALinkIsStillFollowedWithAClick)
{
    StyledRunsView view;
    StyledRun link{QStringLiteral("链接")};
    link.link = QStringLiteral("https://example.cn/");
    view.setStyledRuns({StyledRun{QStringLiteral("看")}, link});
    view.resize(300, view.heightForWidth(300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QString opened;
    QObject::connect(&view, &StyledRunsView::linkActivated, [&](const QString &l) { opened = l; });
    // Position 0 is "看", so 1 is the first character of the link. Press and release fall on the
    // same point, which makes this a click and not a drag.
    QTest::mouseClick(&view, Qt::LeftButton, {}, charCentre(view, 1));
    EXPECT_EQ(opened, QStringLiteral("https://example.cn/"));
    EXPECT_FALSE(view.hasSelection());
}
