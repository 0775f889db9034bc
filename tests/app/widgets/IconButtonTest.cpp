/*
 * Checks that iconButton builds a flat, icon-only tool button whose help text doubles as tooltip
 * and accessible name, with or without a parent.
 */
#include "widgets/IconButton.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <QWidget>

#include <memory>

using namespace lark;

namespace {

TEST(IconButtonTest, ShowsTheSymbolAndIsNamedByItsHelpText)
{
    QWidget parent;
    QToolButton *button = iconButton(QStringLiteral("trash"), QStringLiteral("删除"), &parent);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent(), &parent);
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->toolTip(), QStringLiteral("删除"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("删除"));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(button->text().isEmpty());
}

TEST(IconButtonTest, WithoutAParentItIsTheCallersToPlace)
{
    // With no parent given, no QObject deletes the button, so the test holds it in a unique_ptr;
    // the parented one above goes with its parent.
    const std::unique_ptr<QToolButton> button(
        iconButton(QStringLiteral("folder"), QStringLiteral("在文件管理器中显示")));
    EXPECT_EQ(button->parent(), nullptr);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("在文件管理器中显示"));
}

} // namespace
