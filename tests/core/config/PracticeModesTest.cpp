/*
 * Checks the modes of retelling and speaking practice together with their styles, limits, titles
 * and sample notes, and the counting of Chinese characters. Tables list each case with its
 * expected values, and several tests rebuild the full case list from the table, so a new case must
 * be added there as well. Raw values are case-sensitive, and JSON decoding accepts nothing but a
 * known string. Modes and styles refer to each other, and both directions must agree.
 */
#include "config/RetellMode.h"
#include "config/SpeakMode.h"
#include "util/LarkError.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lark;

namespace {
// Builds text from code points, which keeps invisible or unassigned characters readable in the
// tables. A value above 0xFFFF, such as 0x20000, becomes two UTF-16 units in the QString.
QString u32(std::initializer_list<char32_t> scalars)
{
    return QString::fromUcs4(std::data(scalars), static_cast<qsizetype>(scalars.size()));
}
} // namespace

TEST(RetellMode, CharCountCountsOnlySingleScalarIdeographsOfTheThreeBlocks)
{
    struct Case {
        QString text;
        int count;
        const char *what;
    };
    // Counting goes by visible character, and one counts only if it is a single code point within
    // a block. So 0x4E2D followed by the accent 0x0301 counts as nothing, and adding 0x6587 gives
    // 1. The bounds are inclusive: 0x4DBF counts and 0x4DC0 does not. A line break pair before an
    // ideograph must not swallow it.
    const Case cases[] = {
        {QString(), 0, "empty"},
        {QStringLiteral("你好，世界！abc 123"), 4, "mixed"},
        {QStringLiteral("中a，文 1"), 2, "two amid punctuation, letters, spaces, digits"},
        {QStringLiteral("，。！？……「」"), 0, "punctuation only"},
        {u32({0x3400, 0x4DBF}), 2, "extension A bounds"},
        {u32({0x4E00, 0x9FFF}), 2, "unified bounds"},
        {u32({0xF900, 0xFAFF}), 2, "compatibility bounds"},
        {u32({0x33FF, 0x4DC0, 0x4DFF, 0xA000, 0xF8FF, 0xFB00}), 0, "just outside every block"},
        {u32({0x20000}), 0, "supplementary ideograph"},
        {u32({0x4E2D, 0xFE00}), 0, "ideograph + variation selector"},
        {u32({0x4E2D, 0x0301, 0x6587}), 1, "ideograph + combining mark, then a plain one"},
        {QStringLiteral("\r\n中"), 1, "CRLF grapheme before"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(retellMode::charCount(c.text), c.count) << c.what;
}

TEST(RetellMode, CasesTitlesAndLimits)
{
    EXPECT_EQ(retellMode::allCases(),
              (QList<RetellMode>{RetellMode::normal, RetellMode::brief, RetellMode::structured, RetellMode::guided}));
    struct Case {
        RetellMode mode;
        const char *raw;
        int minChars;
        const char *title;
    };
    // Brief mode accepts as few as 2 characters because its answers are short; the other three
    // need 10.
    const Case cases[] = {
        {RetellMode::normal, "normal", 10, "正常模式"},
        {RetellMode::brief, "brief", 2, "20 字极简总结"},
        {RetellMode::structured, "structured", 10, "总分总模式"},
        {RetellMode::guided, "guided", 10, "指导模式"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(retellMode::rawValue(c.mode), QString::fromUtf8(c.raw));
        EXPECT_EQ(retellMode::fromRawValue(QString::fromUtf8(c.raw)), c.mode);
        EXPECT_EQ(retellMode::fromJson(retellMode::toJson(c.mode)), c.mode);
        EXPECT_EQ(retellMode::minChars(c.mode), c.minChars) << c.raw;
        EXPECT_EQ(retellMode::title(c.mode), QString::fromUtf8(c.title)) << c.raw;
    }
    // The limit and the number in the summary text are separate, so a change to one must be made
    // in the other by hand.
    EXPECT_EQ(retellMode::briefLimit, 20);
    EXPECT_EQ(retellMode::summary(RetellMode::brief),
              QStringLiteral("把内容浓缩成一句话，不超过 20 字（汉字，不含标点）。抓住最核心的信息，超出会被扣分。"));
}

TEST(PracticeModes, RawValuesAreCaseSensitiveAndDecodingRejectsEverythingElse)
{
    // Surrounding blanks are not trimmed either, so " normal" is unknown.
    for (const char *bad : {"Normal", "BRIEF", "", " normal"})
        EXPECT_FALSE(retellMode::fromRawValue(QString::fromUtf8(bad))) << bad;
    for (const char *bad : {"Diary", "topics", ""})
        EXPECT_FALSE(speakMode::fromRawValue(QString::fromUtf8(bad))) << bad;
    for (const char *bad : {"intronormal", "IntroNormal", "reportwork"})
        EXPECT_FALSE(speakStyle::fromRawValue(QString::fromUtf8(bad))) << bad;

    // Null is an error here, because a mode decoder has no default. Leaving a mode unset is up to
    // the object that holds it.
    const QJsonValue wrong[] = {QJsonValue(3), QJsonValue(QJsonValue::Null), QJsonValue(true),
                                QJsonValue(QStringLiteral("Structured")), QJsonValue(QJsonObject())};
    for (const QJsonValue &v : wrong) {
        EXPECT_THROW(retellMode::fromJson(v), DecodeError);
        EXPECT_THROW(speakMode::fromJson(v), DecodeError);
        EXPECT_THROW(speakStyle::fromJson(v), DecodeError);
    }
}

TEST(SpeakMode, ModesAndTheirStyles)
{
    struct Case {
        SpeakMode mode;
        const char *raw;
        const char *title;
        bool usesWork;
        QList<SpeakStyle> styles;
    };
    // Only topic practice makes no use of work notes. Diary and topic have no styles, so their
    // lists are empty, while the style order of the other two is part of the check.
    const Case cases[] = {
        {SpeakMode::diary, "diary", "日记模式", true, {}},
        {SpeakMode::topic, "topic", "命题说话", false, {}},
        {SpeakMode::intro, "intro", "自我介绍", true, {SpeakStyle::introNormal, SpeakStyle::introInterview}},
        {SpeakMode::report, "report", "工作汇报", true, {SpeakStyle::reportWork, SpeakStyle::reportReview}},
    };
    // Collects the modes in table order. Comparing it with allCases() fails if a mode is missing
    // from the table or listed elsewhere in the order.
    QList<SpeakMode> order;
    for (const Case &c : cases) {
        order.append(c.mode);
        EXPECT_EQ(speakMode::rawValue(c.mode), QString::fromUtf8(c.raw));
        EXPECT_EQ(speakMode::fromJson(speakMode::toJson(c.mode)), c.mode);
        EXPECT_EQ(speakMode::title(c.mode), QString::fromUtf8(c.title));
        EXPECT_EQ(speakMode::usesWork(c.mode), c.usesWork) << c.raw;
        EXPECT_EQ(speakMode::styles(c.mode), c.styles) << c.raw;
    }
    EXPECT_EQ(speakMode::allCases(), order);
    EXPECT_EQ(speakMode::topicSeconds, 180);
}

TEST(SpeakStyle, TargetsTitlesAndSampleNotes)
{
    struct Case {
        SpeakStyle style;
        const char *raw;
        const char *title;
        SpeakMode mode;
        int seconds;
        int lines;
        const char *firstLine;
    };
    // Target times are in seconds: 480 for the review style is 8 minutes. The line counts and
    // first lines tie each sample note to its style.
    const Case cases[] = {
        {SpeakStyle::introNormal, "introNormal", "普通", SpeakMode::intro, 60, 4, "- 我叫周岚，来自成都"},
        {SpeakStyle::introInterview, "introInterview", "面试", SpeakMode::intro, 180, 6, "## 应聘：后端开发工程师"},
        {SpeakStyle::reportWork, "reportWork", "工作汇报", SpeakMode::report, 300, 6, "## 本月项目进展汇报"},
        {SpeakStyle::reportReview, "reportReview", "述职", SpeakMode::report, 480, 6, "## 2026 年度述职"},
    };
    QList<SpeakStyle> order;
    for (const Case &c : cases) {
        order.append(c.style);
        EXPECT_EQ(speakStyle::rawValue(c.style), QString::fromUtf8(c.raw));
        EXPECT_EQ(speakStyle::fromJson(speakStyle::toJson(c.style)), c.style);
        EXPECT_EQ(speakStyle::title(c.style), QString::fromUtf8(c.title));
        EXPECT_EQ(speakStyle::mode(c.style), c.mode);
        // The style names its mode and the mode lists its styles. Checking the way back catches a
        // style that was added on one side only.
        EXPECT_TRUE(speakMode::styles(speakStyle::mode(c.style)).contains(c.style)) << c.raw;
        EXPECT_EQ(speakStyle::seconds(c.style), c.seconds);
        const QString example = speakStyle::example(c.style);
        // A final line break would make split() return an extra empty line and throw off the count
        // below.
        EXPECT_FALSE(example.endsWith(QLatin1Char('\n'))) << c.raw;
        const QStringList lines = example.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.raw;
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.firstLine));
        EXPECT_FALSE(speakStyle::hint(c.style).isEmpty());
    }
    EXPECT_EQ(speakStyle::allCases(), order);
    // The hint spells out the duration as text, so it has to be kept in step with the 480 seconds
    // above.
    EXPECT_TRUE(speakStyle::hint(SpeakStyle::reportReview).endsWith(QStringLiteral("约 8 分钟。")));
}
