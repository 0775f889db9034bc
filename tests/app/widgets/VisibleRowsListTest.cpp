// The list that shows assistive technology only the rows in view: a list of
// 100,000 rows has a screen's worth of accessible children, each naming its
// row, placed where the row is drawn, with its selection; scrolling moves
// the children along, and the current row is announced as the focus.
#include "widgets/VisibleRowsList.h"
#include "support/EventWait.h"

#include <QAccessible>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace lark;

namespace {

class VisibleRowsListTest : public ::testing::Test {
protected:
    VisibleRowsListTest()
    {
        QStringList rows;
        rows.reserve(100'000);
        for (int i = 0; i < 100'000; ++i)
            rows.append(QStringLiteral("第 %1 篇").arg(i + 1));
        model.setStringList(rows);
        list.setModel(&model);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        list.setUniformItemSizes(true);
        list.resize(300, 400);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    QAccessibleInterface *accessible() { return QAccessible::queryAccessibleInterface(&list); }

    // The rows the list's children name, in order.
    QStringList childNames()
    {
        QStringList names;
        QAccessibleInterface *iface = accessible();
        for (int i = 0; i < iface->childCount(); ++i)
            names.append(iface->child(i)->text(QAccessible::Name));
        return names;
    }

    QStringListModel model;
    VisibleRowsList list;
};

} // namespace

TEST_F(VisibleRowsListTest, TheChildrenAreTheRowsInView)
{
    QAccessibleInterface *iface = accessible();
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_TRUE(iface->state().multiSelectable);
    const int rowHeight = list.visualRect(model.index(0)).height();
    ASSERT_GT(rowHeight, 0);
    const int inView = iface->childCount();
    EXPECT_GE(inView, list.viewport()->height() / rowHeight);
    EXPECT_LE(inView, list.viewport()->height() / rowHeight + 1);
    const QStringList names = childNames();
    EXPECT_EQ(names.first(), "第 1 篇");
    EXPECT_EQ(names.last(), QStringLiteral("第 %1 篇").arg(inView));

    // Each child: a list item of the list, found at its place, where the row is drawn.
    for (int i = 0; i < inView; ++i) {
        QAccessibleInterface *row = iface->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(iface->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), iface);
        const QRect drawn = list.visualRect(model.index(i));
        EXPECT_EQ(row->rect(), QRect(list.viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
        const QPoint centre = row->rect().center();
        EXPECT_EQ(iface->childAt(centre.x(), centre.y()), row);
    }
    EXPECT_EQ(iface->child(inView), nullptr);
    EXPECT_EQ(iface->child(-1), nullptr);

    // Scrolled to the end: the last rows.
    list.scrollToBottom();
    test::deliverPostedEvents();
    EXPECT_EQ(childNames().last(), "第 100000 篇");
    EXPECT_LE(iface->childCount(), inView + 1);
}

TEST_F(VisibleRowsListTest, SelectionAndFocusFollowTheRows)
{
    QAccessibleInterface *iface = accessible();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.setFocus();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(model.index(2)).center());
    QAccessibleInterface *third = iface->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->state().selected);
    EXPECT_TRUE(third->state().focused);
    EXPECT_FALSE(iface->child(1)->state().selected);
    EXPECT_EQ(iface->focusChild(), third);

    // Select all: every row in view is selected, without a child per row.
    list.selectAll();
    for (int i = 0; i < iface->childCount(); ++i)
        EXPECT_TRUE(iface->child(i)->state().selected) << i;

    // A new list: the old rows are gone, the new ones named afresh.
    QStringList fewer{QStringLiteral("甲"), QStringLiteral("乙")};
    model.setStringList(fewer);
    test::deliverPostedEvents();
    EXPECT_EQ(iface->childCount(), 2);
    EXPECT_EQ(childNames(), fewer);
    model.setStringList({});
    test::deliverPostedEvents();
    EXPECT_EQ(iface->childCount(), 0);
}
