/*
 * Checks the steps that turn raw text into passages: splitting it into sentences, judging which
 * are readable, measuring the share of ASCII letters and digits, and joining whole sentences into
 * passages of limited length. The passage tests depend on the earlier rules, since an unreadable
 * sentence is left out and a passage with too many Latin letters is refused. Inputs are built to
 * exact lengths, so a change to a helper's length shifts the boundaries under test. Nothing is
 * shared between the tests.
 */
#include "content/PassagePicker.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::cjk;

namespace {

// A sentence of n characters: CJK characters and a final "。".
QString sentence(int n)
{
    // The end mark counts towards n, so sentence(60) is 59 filler characters and one "。". n must
    // be at least 1.
    return cjk(n - 1) + QStringLiteral("。");
}

} // namespace

TEST(PassagePickerSentences, SplitsAtLineBreaksAndEndMarks)
{
    struct Case {
        const char *name;
        QString text;
        QStringList expected;
    };
    // An end mark stays with the text before it and closes the sentence at once. Whatever follows,
    // even another mark or a closing quote, starts a new sentence, which is why "……" comes apart.
    // In the last case "!" and U+0301 form one user-perceived character, so a splitter that looked
    // at single QChars would cut there and fail.
    const Case cases[] = {
        {"empty", QString(), {}},
        {"a run of end marks gives one sentence per further mark",
         QStringLiteral("好！？"),
         {QStringLiteral("好！"), QStringLiteral("？")}},
        {"every end mark, trimmed; the rest of a line is a sentence",
         QStringLiteral("一。 二！\t三？四；五!六?七…  八  "),
         {QStringLiteral("一。"), QStringLiteral("二！"), QStringLiteral("三？"), QStringLiteral("四；"),
          QStringLiteral("五!"), QStringLiteral("六?"), QStringLiteral("七…"), QStringLiteral("八")}},
        {"comma, colon, ASCII stop and semicolon end nothing",
         QStringLiteral("甲，乙：丙.丁;戊"),
         {QStringLiteral("甲，乙：丙.丁;戊")}},
        {"line breaks end sentences, empty lines dropped",
         QStringLiteral("甲\r\n乙\n\n丙\u2029丁"),
         {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}},
        {"a closing quote begins the next sentence",
         QStringLiteral("他说：“走吧。”然后"),
         {QStringLiteral("他说：“走吧。"), QStringLiteral("”然后")}},
        {"Chinese ellipsis of two marks", QStringLiteral("等等……"), {QStringLiteral("等等…"), QStringLiteral("…")}},
        {"a line of spaces gives nothing",
         QStringLiteral("甲\n \t \n乙"),
         {QStringLiteral("甲"), QStringLiteral("乙")}},
        {"an end mark with a combining mark is another character",
         QStringLiteral("甲!\u0301乙"),
         {QStringLiteral("甲!\u0301乙")}},
    };
    for (const Case &c : cases) {
        // The trace names the table row in a failure message; EXPECT lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PassagePicker::sentences(c.text), c.expected);
    }
}

TEST(PassagePickerReadable, DropsLinksFurnitureAndLatinSentences)
{
    // "IT之家 … 消息" padded with CJK to a given length.
    const auto itHome = [](int length) {
        const QString core = QStringLiteral("IT之家消息");
        // The 6 is the length of core (I, T and four CJK characters) and must change with it.
        // itHome(29) adds 23 filler characters, itHome(30) adds 24.
        return core + cjk(length - 6);
    };
    struct Case {
        const char *name;
        QString sentence;
        bool readable;
    };
    // Most rows are mainly CJK, so their phrase alone decides the result. The last two hold no
    // such phrase and test the share of CJK: 2 of 4 characters is still enough, 2 of 5 is not.
    const Case cases[] = {
        {"plain Chinese", QStringLiteral("今天天气很好。"), true},
        {"address", QStringLiteral("详情见https网站。"), false},
        {"read the full text", QStringLiteral("点此查看全文"), false},
        {"IT之家 news line of 29 characters", itHome(29), false},
        {"IT之家 news line of 30 characters", itHome(30), true},
        {"advertising notice", QStringLiteral("广告声明：本文含有链接"), false},
        {"copyright", QStringLiteral("版权所有不得转载"), false},
        {"editor", QStringLiteral("本文责编小王"), false},
        {"source with full-width colon", QStringLiteral("来源：新华社"), false},
        {"source without colon is fine", QStringLiteral("消息来源可靠"), true},
        {"related reading", QStringLiteral("相关阅读推荐"), false},
        {"click", QStringLiteral("点击这里"), false},
        {"follow us", QStringLiteral("欢迎关注我们"), false},
        {"scan the code", QStringLiteral("扫码下载"), false},
        {"exactly half CJK", QStringLiteral("中文ab"), true},
        {"less than half CJK", QStringLiteral("中文abc"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PassagePicker::isReadable(c.sentence), c.readable);
    }
}

TEST(PassagePickerRatio, CountsAsciiLettersAndDigitsPerCharacter)
{
    // Empty text must give a plain 0, not the result of dividing zero by zero.
    EXPECT_EQ(PassagePicker::latinDigitRatio(QString()), 0.0);
    EXPECT_DOUBLE_EQ(PassagePicker::latinDigitRatio(QStringLiteral("ab12中文")), 4.0 / 6.0);
    // A letter with a combining mark is one character and not an ASCII letter;
    // full-width letters are not ASCII either.
    EXPECT_DOUBLE_EQ(PassagePicker::latinDigitRatio(QStringLiteral("e\u0301x\uFF41\uFF11")), 1.0 / 4.0);
}

TEST(PassagePickerPassages, CutsWholeSentencesWithinTheLimits)
{
    // These cases place the default limits at 100 and 200 characters, both inclusive.
    const PassageOptions defaults;
    struct Case {
        const char *name;
        QString text;
        QStringList expected;
    };
    // Each of the three is 60 characters long, as the leading 月 or 风 takes the place of one filler
    // character. Two make 120, which is past the minimum, while one left over is too short to form
    // a passage.
    const QString s60a = sentence(60);
    const QString s60b = QStringLiteral("月") + sentence(59);
    const QString s60c = QStringLiteral("风") + sentence(59);
    const QString line40 = cjk(40);
    // Five lines of 40 reach exactly 200. They run past 100 because no end mark allows an earlier
    // stop, and the sixth line, alone at 40, is dropped. Lines are joined without a separator, so
    // the expected text has no line breaks.
    const Case cases[] = {
        {"empty text", QString(), {}},
        {"99 readable characters", cjk(99), {}},
        {"stops at the first end mark at or past the minimum", s60a + s60b + s60c, {s60a + s60b}},
        {"lines without end marks join up to the maximum",
         QStringList(6, line40).join(u'\n'),
         {QStringList(5, line40).join(QString())}},
        {"a sentence of exactly the maximum", sentence(200), {sentence(200)}},
        {"a sentence one over the maximum is never used", sentence(201) + s60a + s60b, {s60a + s60b}},
        {"an address sentence is dropped and its neighbours join",
         s60a + QStringLiteral("网址https链接。") + s60b,
         {s60a + s60b}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PassagePicker::passages(c.text, defaults), c.expected);
    }
}

TEST(PassagePickerPassages, RejectedAttemptsStartOneSentenceLater)
{
    // 50 characters: CJK, a given number of ASCII letters, and "。".
    const auto withLatin = [](int letters) {
        // The letters replace filler characters, so the length stays 50 and two such sentences
        // just reach the default minimum of 100.
        return cjk(49 - letters) + QString(letters, u'x') + QStringLiteral("。");
    };
    const QString b = QStringLiteral("月") + sentence(49);
    const QString c = QStringLiteral("风") + sentence(49);

    // 9 letters in 100 characters (0.09) is too many: the next try begins at b.
    EXPECT_EQ(PassagePicker::passages(withLatin(9) + b + c), QStringList{b + c});
    // 8 in 100 (0.08) passes, and c alone is too short for a second passage.
    EXPECT_EQ(PassagePicker::passages(withLatin(8) + b + c), QStringList{withLatin(8) + b});
}

TEST(PassagePickerPassages, CustomLimitsAndNoEmptyPassages)
{
    // The fields are minimum, maximum and highest Latin share. The first sentence has 4
    // characters, short of 5, so the second joins it for 9. The last one, again 4, is too short by
    // itself.
    const PassageOptions small{5, 10, 0.5};
    EXPECT_EQ(PassagePicker::passages(QStringLiteral("一二三。四五六七。八九十。"), small),
              QStringList{QStringLiteral("一二三。四五六七。")});
    // With no minimum, a sentence too long for the maximum must not turn into
    // an empty passage.
    const PassageOptions noMinimum{0, 3, 0.08};
    // The first sentence has 6 characters against a maximum of 3. Nothing has been gathered at
    // that point, and a length of 0 would satisfy the minimum of 0. The picker has to move on to
    // "六。", which fits with 2.
    EXPECT_EQ(PassagePicker::passages(QStringLiteral("一二三四五。六。"), noMinimum),
              QStringList{QStringLiteral("六。")});
}
