#include "util/Chars.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lark;

namespace {
QString scalar(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}
} // namespace

TEST(Chars, IsCJKHoldsOnlyForSingleScalarsOfTheThreeRanges)
{
    struct Case {
        QString character;
        bool cjk;
    };
    const Case cases[] = {
        {QStringLiteral("中"), true},
        {scalar(0x3400), true}, // first of Extension A
        {scalar(0x4DBF), true}, // last of Extension A
        {scalar(0x4E00), true},
        {scalar(0x9FFF), true}, // last of the unified block
        {scalar(0xF900), true}, // first compatibility ideograph
        {scalar(0xFAFF), true},
        {scalar(0x33FF), false},  // just below Extension A
        {scalar(0x4DC0), false},  // hexagram between the blocks
        {scalar(0xFB00), false},  // just above the compatibility block
        {scalar(0x20000), false}, // Extension B
        {QStringLiteral("，"), false},
        {QStringLiteral(","), false},
        {QStringLiteral("A"), false},
        {QStringLiteral("1"), false},
        {QStringLiteral("あ"), false},
        {QStringLiteral("한"), false},
        {QStringLiteral("中") + scalar(0xFE00), false}, // variation selector
        {QStringLiteral("中") + scalar(0x0301), false}, // combining mark
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(Chars::isCJK(c.character), c.cjk);
    }
}

TEST(Chars, CountsOnlyChineseCharacters)
{
    EXPECT_EQ(Chars::countCJK(QStringLiteral("你好，世界！abc 123")), 4);
    EXPECT_EQ(Chars::countCJK(scalar(0x20000)), 0);
    EXPECT_EQ(Chars::countCJK(scalar(0x20000) + QStringLiteral("中")), 1);
    // A Han character with a variation selector is one character, not CJK.
    EXPECT_EQ(Chars::countCJK(QStringLiteral("中") + scalar(0xFE00) + QStringLiteral("文")), 1);
    EXPECT_EQ(Chars::countCJK(QString()), 0);
}
