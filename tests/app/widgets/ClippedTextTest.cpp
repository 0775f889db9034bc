/*
 * Checks test::clippedText, which walks a widget tree and returns one line of description for each
 * text that is not wholly shown. The tests build small trees with fixed geometry, let the layout
 * settle, and compare the findings for too little height, too little width and a parent that is
 * too small. Cases that must stay unreported stand beside them: hidden text, elided text and text
 * in a scroll area.
 */
#include "support/ui/ClippedText.h"
#include "support/EventWait.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/InkLabel.h"
#include "widgets/StyledRunsView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;

namespace {

const QString kLong = QStringLiteral("今天天气很好，我们一起去公园散步，看见很多人在湖边跑步、打太极拳和放风筝。");

// Shows the widget and lets its layout happen (nothing here runs elsewhere
// or later, so there is nothing to wait for).
void settle(QWidget &w)
{
    w.show();
    lark::test::deliverPostedEvents();
}

} // namespace

TEST(ClippedText, WrappedTextNeedsTheHeightOfAllItsLines)
{
    QWidget root;
    root.resize(200, 300);
    auto *label = new QLabel(kLong, &root);
    label->setWordWrap(true);
    auto *view = new StyledRunsView(&root);
    view->setStyledRuns({StyledRun{kLong}});
    // heightForWidth gives just the height the wrapped lines need at 200 pixels, so this first
    // round must report nothing.
    label->setGeometry(0, 0, 200, label->heightForWidth(200));
    view->setGeometry(0, 150, 200, view->heightForWidth(200));
    settle(root);
    EXPECT_EQ(test::clippedText(&root), QStringList());

    // One line's height for a text of several lines.
    label->setGeometry(0, 0, 200, label->fontMetrics().height());
    view->setGeometry(0, 150, 200, view->fontMetrics().height());
    const QStringList found = test::clippedText(&root);
    // The order matters for the checks below: the label was created before the view and is
    // reported first.
    ASSERT_EQ(found.size(), 2) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].startsWith(QStringLiteral("QLabel"))) << found[0].toStdString();
    EXPECT_TRUE(found[1].startsWith(QStringLiteral("lark::StyledRunsView"))) << found[1].toStdString();

    // Hidden text is not looked at.
    label->hide();
    view->hide();
    EXPECT_EQ(test::clippedText(&root), QStringList());
}

TEST(ClippedText, ALineCutWithoutAnEllipsisIsFoundAndAnElidedOneIsNot)
{
    QWidget root;
    root.resize(400, 100);
    auto *cut = new QLabel(kLong, &root);
    // The height suits the whole line, so the width of 120 is all that cuts this text.
    cut->setGeometry(0, 0, 120, cut->sizeHint().height());
    auto *elided = new InkLabel(kLong, &root);
    elided->setElideMiddle(true);
    elided->setGeometry(0, 40, 120, elided->sizeHint().height());
    settle(root);
    // The size hint is asked for again after settling, so the height fits the label as it is
    // shown.
    elided->setGeometry(0, 40, 120, elided->sizeHint().height());
    QApplication::processEvents();
    // Without this check the label could be missing from the findings for some reason other than
    // its ellipsis.
    ASSERT_TRUE(elided->isElided());
    const QStringList found = test::clippedText(&root);
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("cut mid-line"))) << found[0].toStdString();
}

TEST(ClippedText, TextStickingOutOfItsParentIsCutUnlessTheParentScrolls)
{
    QWidget root;
    root.resize(300, 300);
    auto *box = new QWidget(&root);
    box->setGeometry(0, 0, 300, 30);
    auto *label = new QLabel(QStringLiteral("第一行\n第二行\n第三行"), box);
    // The label gets its full height for three lines, so it is whole in itself; only the 30 pixel
    // high box cuts it.
    label->setGeometry(0, 0, 300, label->sizeHint().height());
    settle(root);
    const QStringList found = test::clippedText(&root);
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("cut off by"))) << found[0].toStdString();

    // The same text in a scroll area's content scrolls into view.
    QWidget scrolled;
    auto *layout = new QVBoxLayout(&scrolled);
    auto *scroll = new QScrollArea;
    layout->addWidget(scroll);
    auto *content = new QLabel(QStringLiteral("第一行\n第二行\n第三行\n第四行\n第五行\n第六行"));
    scroll->setWidget(content);
    // Six lines do not fit into 60 pixels, so the content really has to scroll.
    scrolled.resize(200, 60);
    settle(scrolled);
    EXPECT_EQ(test::clippedText(&scrolled), QStringList());
}
