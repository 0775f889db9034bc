// The rules of one take apart from the session: which takes are kept, the
// posterior-scoring progress line and the transcript.
#include "sessions/ReadAloudTake.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lark;

TEST(ReadAloudTakeRules, DurationIsJudgedBeforeTheHeardCharacters)
{
    struct Case {
        double seconds;
        qsizetype heard;
        std::optional<QString> expected;
    };
    // Both minimums are inclusive: 3.0 seconds with 3 characters is accepted, 2.9 seconds is
    // refused even with 100. Where both rules fail, as with 2.9 and 0, the duration message has to
    // win.
    const QList<Case> cases{
        {2.9, 100, ReadAloudTake::tooShortMessage},
        {2.9, 0, ReadAloudTake::tooShortMessage},
        {3.0, 3, std::nullopt},
        {3.0, 2, ReadAloudTake::tooLittleSpeechMessage},
        {60.0, 0, ReadAloudTake::tooLittleSpeechMessage},
        {0.0, 0, ReadAloudTake::tooShortMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ReadAloudTake::refusal(c.seconds, c.heard), c.expected);
    }
}

TEST(ReadAloudTakeRules, ScoringHintEstimatesASecondPerSixSecondsAtLeastThree)
{
    // The expected number is seconds / 6 rounded down, never below 3: 100 / 6 = 16.67 shows 16,
    // 23.9 / 6 = 3.98 shows 3, and 24 is the first to show 4. Infinity has no whole number to show
    // and falls back to 3.
    const QList<std::pair<double, QString>> cases{
        {12, "3"},
        {30, "5"},
        {100, "16"},
        {3, "3"},
        {23.9, "3"},
        {24, "4"},
        {std::numeric_limits<double>::infinity(), "3"},
    };
    for (const auto &[seconds, shown] : cases)
        EXPECT_EQ(ReadAloudTake::ctcHint(seconds), QStringLiteral("正在用 CTC 后验精确打分，约需 %1 秒…").arg(shown));
}

TEST(ReadAloudTakeRules, TranscriptJoinsFinalsWithOneLineFeed)
{
    EXPECT_EQ(ReadAloudTake::transcript({}), QString());
    EXPECT_EQ(ReadAloudTake::transcript({ASRUpdate{"今天", true, {}}, ASRUpdate{"天气好", true, {}}}),
              QString("今天\n天气好"));
    // An empty final still takes a line of its own, hence two line feeds in a row.
    EXPECT_EQ(
        ReadAloudTake::transcript({ASRUpdate{"一", true, {}}, ASRUpdate{"", true, {}}, ASRUpdate{"三", true, {}}}),
        QString("一\n\n三"));
}
