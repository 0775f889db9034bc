// The retell page's small rules: the recording clock, the brief counter, the
// typed-text start rule, the news notice, text lengths, scores of recent
// cards, the confetti trigger, example titles and the window title.
#include "retell/RetellFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lark;

// Each case moves one fixed start by c.ms and compares the clock text. Minutes are not carried
// into hours: 3'723'000 ms is 3723 s, or 62 minutes and 3 seconds, so the text is "62:03".
// Fractions of a second are dropped, so 65'900 ms reads 1:05 and not 1:06.
TEST(RetellFormat, ElapsedClockCountsWholeSecondsAndNeverGoesNegative)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The negative rows are moments before the start. -65'000 covers more than a minute, so the
    // minute part has to be held at zero as well as the seconds.
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0:00"}, {65'900, "1:05"}, {3'723'000, "62:03"}, {-5'000, "0:00"}, {-65'000, "0:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(retellFormat::elapsed(start, start.addMSecs(c.ms)), QString::fromUtf8(c.text)) << c.ms;
    EXPECT_EQ(retellFormat::elapsed(std::nullopt, start), QStringLiteral("0:00"));
}

TEST(RetellFormat, BriefCounterCountsChineseCharactersOfTheLiveCaption)
{
    // There are 24 characters here and the longest case takes 21, so left() never runs short.
    const QString han = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏");
    // The rows sit on both sides of the tone changes: 6 left is still secondary, 5 left turns
    // fair, 0 left stays fair, and one over turns poor. Past the limit the text changes from what
    // remains to the excess, 21 - 20 = 1.
    const struct {
        int chars;
        const char *remaining;
        const char *ratio;
        Tone tone;
    } cases[] = {{0, "还可以说 20 字", "0 / 20", Tone::secondary},
                 {14, "还可以说 6 字", "14 / 20", Tone::secondary},
                 {15, "还可以说 5 字", "15 / 20", Tone::fair},
                 {20, "还可以说 0 字", "20 / 20", Tone::fair},
                 {21, "已超出 1 字", "21 / 20", Tone::poor}};
    for (const auto &c : cases) {
        // Punctuation, Latin letters and digits in between are not counted.
        const QString caption = han.left(c.chars) + QStringLiteral("，ok 2024。");
        const retellFormat::BriefCount count = retellFormat::briefCount(caption);
        EXPECT_EQ(count.remaining, QString::fromUtf8(c.remaining)) << c.chars;
        EXPECT_EQ(count.ratio, QString::fromUtf8(c.ratio)) << c.chars;
        EXPECT_EQ(count.tone, c.tone) << c.chars;
    }
}

TEST(RetellFormat, TypedTextStartsFromTenChineseCharactersWhileTheCounterCountsEverything)
{
    EXPECT_FALSE(retellFormat::customStartable(QStringLiteral("一二三四五六七八九")));
    EXPECT_TRUE(retellFormat::customStartable(QStringLiteral("一二三四五六七八九十")));
    EXPECT_TRUE(retellFormat::customStartable(QStringLiteral("一，二。三 四\n五六七八九十")));
    EXPECT_FALSE(retellFormat::customStartable(QStringLiteral("abcdefghijklmnop 0123456789")));
    // The text refused just above still has a length: 16 letters, one space and 10 digits make 27.
    EXPECT_EQ(retellFormat::lengthText(QStringLiteral("abcdefghijklmnop 0123456789")), QStringLiteral("27 字"));
    // An emoji is one character, not two code units.
    EXPECT_EQ(retellFormat::lengthText(QStringLiteral("你好😀，")), QStringLiteral("4 字"));
}

TEST(RetellFormat, NewsNoticeNamesEveryErrorOrSaysNothingWasFound)
{
    EXPECT_EQ(retellFormat::newsNotice({QStringLiteral("超时"), QStringLiteral("404")}),
              QStringLiteral("新闻获取失败：超时；404"));
    EXPECT_EQ(retellFormat::newsNotice({}), QStringLiteral("没有找到合适的段落，稍后再试"));
}

TEST(RetellFormat, ColumnLengthFlagsOnlyALimitThatIsExceeded)
{
    // 23 Chinese characters and a full stop. The full stop is not counted, so the length reads 23
    // and not 24.
    const QString text = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三。");
    EXPECT_EQ(retellFormat::columnLength(text, 20).text, QStringLiteral("23 / 20 字"));
    EXPECT_TRUE(retellFormat::columnLength(text, 20).over);
    // Exactly 20 of 20 is within the limit; the flag needs at least one more.
    EXPECT_FALSE(retellFormat::columnLength(text.left(20), 20).over);
    EXPECT_EQ(retellFormat::columnLength(text, std::nullopt).text, QStringLiteral("23 字"));
    EXPECT_FALSE(retellFormat::columnLength(text, std::nullopt).over);
    EXPECT_EQ(retellFormat::columnLength(QString(), std::nullopt).text, QStringLiteral("0 字"));
}

TEST(RetellFormat, ScoresFromOutsideAreClampedAndNonNumbersShowNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The score is cut, not rounded, so 84.9 must not show as 85.
    EXPECT_EQ(retellFormat::recentScoreText(84.9), QStringLiteral("朗诵 84 分"));
    EXPECT_EQ(retellFormat::recentScoreText(130), QStringLiteral("朗诵 100 分"));
    EXPECT_EQ(retellFormat::recentScoreText(-3), QStringLiteral("朗诵 0 分"));
    EXPECT_EQ(retellFormat::recentScoreText(nan), std::nullopt);
    EXPECT_EQ(retellFormat::recentScoreText(std::nullopt), std::nullopt);

    EXPECT_EQ(retellFormat::confettiTrigger(89.99), 0);
    // The values follow total × 100 + 1: 90 gives 9001 and 95.5 gives 9551. Totals that differ by
    // a hundredth therefore differ in their trigger, and 0 stays free to mean no burst.
    EXPECT_EQ(retellFormat::confettiTrigger(90), 9001);
    EXPECT_EQ(retellFormat::confettiTrigger(95.5), 9551);
    // A huge finite total is clamped to 100 first, giving 100 × 100 + 1. Converting 1e300 to an
    // integer without the clamp would overflow.
    EXPECT_EQ(retellFormat::confettiTrigger(1e300), 10001);
    EXPECT_EQ(retellFormat::confettiTrigger(nan), 0);
    // Infinity is handled like NaN and gives 0; it is not clamped to 100 as 1e300 is.
    EXPECT_EQ(retellFormat::confettiTrigger(inf), 0);
}

TEST(RetellFormat, ExampleAndWindowTitles)
{
    EXPECT_EQ(retellFormat::exampleTitle(QString(), 3), QStringLiteral("示例 3"));
    EXPECT_EQ(retellFormat::exampleTitle(QStringLiteral("倒叙表达"), 3), QStringLiteral("示例：倒叙表达"));
    EXPECT_EQ(retellFormat::windowTitle(false, std::nullopt), QStringLiteral("复述练习"));
    EXPECT_EQ(retellFormat::windowTitle(false, QStringLiteral("周末")), QStringLiteral("复述练习 - 周末"));
    // With true as the first argument the result is empty even though a title is given.
    EXPECT_EQ(retellFormat::windowTitle(true, QStringLiteral("周末")), QString());
    EXPECT_EQ(retellFormat::guideRetryText(2), QStringLiteral("正在自动重试（第 2 / 2 次）…"));
}

TEST(RetellFormat, RecentDateShowsTheMinuteAndNeverTheSecondInAnyLocale)
{
    // 04:24:37 local time: the seconds (37) appear nowhere else in the text.
    const QDateTime date(QDate(2026, 12, 18), QTime(4, 24, 37));
    const char *locales[] = {"C",     "en_US", "en_GB", "de_DE", "fr_FR", "it_IT", "fi_FI",
                             "ja_JP", "ko_KR", "ru_RU", "ar_EG", "hi_IN", "zh_TW", "zh_CN"};
    for (const char *name : locales) {
        const QLocale locale(QString::fromLatin1(name));
        // The locale's own digits, without a group separator ("2026", not "2,026").
        QLocale digits = locale;
        digits.setNumberOptions(QLocale::OmitGroupSeparator);
        SCOPED_TRACE(name);
        const QString text = retellFormat::recentDate(date, locale);
        EXPECT_FALSE(text.contains(digits.toString(37))) << text.toStdString();
        EXPECT_TRUE(text.contains(digits.toString(24))) << "the minute is shown: " << text.toStdString();
        // Some locales write a short date with a two-digit year, so either form of the year is
        // accepted.
        EXPECT_TRUE(text.contains(digits.toString(2026)) || text.contains(digits.toString(26)))
            << "the date is shown: " << text.toStdString();
    }
    EXPECT_EQ(retellFormat::recentDate(date, QLocale(QLocale::Chinese, QLocale::China)),
              QStringLiteral("2026年12月18日 04:24"));
    EXPECT_EQ(retellFormat::recentDate(date, QLocale::c()), QStringLiteral("18 Dec 2026 04:24"));
}
