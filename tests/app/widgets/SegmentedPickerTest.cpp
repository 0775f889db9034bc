/*
 * Drives a row of exclusive option buttons through its public calls and real clicks, then reads
 * back the chosen index, button geometry and style sheet. Choice has two ways in: setCurrent moves
 * it silently, while a mouse click moves it and emits chosen with the index. The last test swaps
 * the application palette and runs pending events before reading the style sheet.
 */
#include "widgets/SegmentedPicker.h"
#include "support/TextFixtures.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;

namespace {} // namespace

TEST(SegmentedPicker, OnlyTheUsersClickIsAnnounced)
{
    SegmentedPicker picker(QStringList{utf8("全部"), utf8("朗诵"), utf8("复述")});
    QSignalSpy chosen(&picker, &SegmentedPicker::chosen);
    ASSERT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.current(), 0); // the first is chosen from the start
    EXPECT_EQ(picker.button(1)->objectName(), QString("segment:1"));
    EXPECT_EQ(picker.button(3), nullptr);

    picker.setCurrent(2);
    EXPECT_EQ(picker.current(), 2);
    // With three options the valid indexes are 0 to 2, so -1 and 3 sit just outside and must leave
    // 2 chosen rather than clear or clamp it.
    for (int outside : {-1, 3})
        picker.setCurrent(outside);
    EXPECT_EQ(picker.current(), 2);
    EXPECT_EQ(chosen.count(), 0); // following state never writes it back

    QTest::mouseClick(picker.button(1), Qt::LeftButton);
    QTest::mouseClick(picker.button(1), Qt::LeftButton); // the chosen one again
    // A click on the segment already chosen still emits, so receivers must cope with the same
    // index twice.
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 1);
    EXPECT_EQ(picker.current(), 1);
}

TEST(SegmentedPicker, OptionsWithSymbolsAndNoOptions)
{
    SegmentedPicker withIcons({{utf8("左对齐"), QStringLiteral("text.alignleft")}, {utf8("居中"), {}}});
    EXPECT_FALSE(withIcons.button(0)->icon().isNull());
    EXPECT_TRUE(withIcons.button(1)->icon().isNull());
    EXPECT_EQ(withIcons.button(1)->text(), utf8("居中"));

    SegmentedPicker none(QStringList{});
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.current(), -1);
    // With no options index 0 is out of range too, so current stays at -1.
    none.setCurrent(0);
    EXPECT_EQ(none.current(), -1);
}

TEST(SegmentedPicker, SegmentsFillTheWidthTheyAreGiven)
{
    for (int width : {140, 420}) {
        SegmentedPicker picker(QStringList{utf8("日记模式"), utf8("命题说话"), utf8("自我介绍"), utf8("工作汇报")});
        picker.setFixedWidth(width);
        picker.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker.button(0)->geometry().left(), 0) << width;
        // QRect::right() is left + width - 1, so a picker 140 wide must end at pixel 139.
        EXPECT_EQ(picker.button(3)->geometry().right(), width - 1) << width;
        for (int i = 1; i < picker.count(); ++i)
            EXPECT_EQ(picker.button(i)->geometry().left(), picker.button(i - 1)->geometry().right() + 1) << width;
    }
}

TEST(SegmentedPicker, TheChosenSegmentTakesTheAccentOfTheCurrentLook)
{
    SegmentedPicker picker(QStringList{utf8("趋势"), utf8("对比")});
    const QString lightAccent = ScorePalette::accent.in(test::lightPalette()).name();
    const QString darkAccent = ScorePalette::accent.in(test::darkPalette()).name();
    // If both looks had one accent, the contains checks below could not tell them apart.
    ASSERT_NE(lightAccent, darkAccent);
    EXPECT_TRUE(picker.styleSheet().contains(lightAccent));
    {
        test::PaletteScope dark(test::darkPalette());
        QCoreApplication::processEvents();
        EXPECT_TRUE(picker.styleSheet().contains(darkAccent));
        EXPECT_FALSE(picker.styleSheet().contains(lightAccent));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.styleSheet().contains(lightAccent));
}
