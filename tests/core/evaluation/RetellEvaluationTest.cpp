/*
 * Feeds grading replies, written as raw JSON text, through the shared parse helper into
 * RetellEvaluation::fromJson and checks the scores, total, point lists and suggestion that come
 * out. Decoding repairs a damaged field where it can and throws LLMJSONError when no score is
 * usable. The last test goes the other way, from an object through toJson and a saved file back to
 * an equal object.
 */
#include "evaluation/RetellEvaluation.h"

#include "GraderTestUtil.h"
#include "llm/LLMJSON.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace lark;
using lark::test::parse;

// A missing score takes the mean of the usable ones, and clamping to 0..100 comes before the mean.
// In the second case 85, 120 and -5 become 85, 100 and 0, so expression gets 185 / 3, about 61.7.
TEST(RetellEvaluation, DecodesScoresLenientlyAndAlwaysComputesTheTotal)
{
    struct Case {
        const char *json;
        double coverage, accuracy, fluency, expression;
    };
    const Case cases[] = {
        // A "total" of the reply is never taken.
        {R"({"coverage":80,"accuracy":60,"fluency":90,"expression":70,"total":1})", 80, 60, 90, 70},
        // Texts, out-of-range numbers and non-numbers.
        {R"({"coverage":"85","accuracy":120,"fluency":-5,"expression":"很好"})", 85, 100, 0, 185.0 / 3},
        {R"({"accuracy":90})", 90, 90, 90, 90},
        {R"({"coverage":80,"accuracy":60,"fluency":null})", 80, 60, 70, 70},
        // Non-finite texts and flags count as missing, so no NaN gets in.
        {R"({"coverage":"nan","accuracy":"inf","fluency":true,"expression":"85分"})", 85, 85, 85, 85},
        {R"({"coverage":" 40 ","accuracy":"50%","fluency":[60],"expression":{"score":70}})", 40, 50, 45, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const RetellEvaluation e = RetellEvaluation::fromJson(parse(c.json));
        EXPECT_DOUBLE_EQ(e.coverage, c.coverage);
        EXPECT_DOUBLE_EQ(e.accuracy, c.accuracy);
        EXPECT_DOUBLE_EQ(e.fluency, c.fluency);
        EXPECT_DOUBLE_EQ(e.expression, c.expression);
        // The weights add up to 1, so the total keeps the range of the scores. It is built from
        // the filled-in values: a lone accuracy of 90 gives a total of 90.
        EXPECT_DOUBLE_EQ(e.total, 0.35 * c.coverage + 0.30 * c.accuracy + 0.15 * c.fluency + 0.20 * c.expression);
    }
}

TEST(RetellEvaluation, FailsWhenNoScoreIsPresent)
{
    // With no usable score there is no mean to fill the gaps with. The second reply shows that a
    // total is no substitute, the third that keys holding null, words, a flag or "nan" do not
    // count.
    for (const char *json : {R"({})", R"({"total":88,"suggestion":"好"})",
                             R"({"coverage":null,"accuracy":"很好","fluency":false,"expression":"nan"})"}) {
        SCOPED_TRACE(json);
        const auto e = test::thrownBy<LLMJSONError>([&] { RetellEvaluation::fromJson(parse(json)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind(), LLMJSONError::Kind::invalid);
        EXPECT_EQ(e->message(),
                  QStringLiteral("LLM 返回的 JSON 无法解析：缺少 coverage / accuracy / fluency / expression"));
    }
}

TEST(RetellEvaluation, MalformedListsAndSuggestionBecomeEmpty)
{
    // The coverage score is there so that decoding gets past the score check; the unknown key
    // "core" is ignored.
    const RetellEvaluation good = RetellEvaluation::fromJson(parse(
        R"({"coverage":50,"missed_points":["漏了城乡对比"],"wrong_points":[],"suggestion":"再练一次","core":"x"})"));
    EXPECT_EQ(good.missedPoints, QStringList{QStringLiteral("漏了城乡对比")});
    EXPECT_TRUE(good.wrongPoints.isEmpty());
    EXPECT_EQ(good.suggestion, QStringLiteral("再练一次"));

    // One entry that is not a text empties its whole list: the valid "a" in wrong_points goes
    // together with the 1 beside it.
    const RetellEvaluation bad = RetellEvaluation::fromJson(
        parse(R"({"coverage":50,"missed_points":[{"point":"a"}],"wrong_points":["a",1],"suggestion":5})"));
    EXPECT_TRUE(bad.missedPoints.isEmpty());
    EXPECT_TRUE(bad.wrongPoints.isEmpty());
    EXPECT_EQ(bad.suggestion, QString());

    const RetellEvaluation absent = RetellEvaluation::fromJson(parse(R"({"coverage":50,"wrong_points":"讲错了"})"));
    EXPECT_TRUE(absent.missedPoints.isEmpty());
    EXPECT_TRUE(absent.wrongPoints.isEmpty());
    EXPECT_EQ(absent.suggestion, QString());
}

TEST(RetellEvaluation, RoundTripsThroughTheAttemptFile)
{
    RetellEvaluation e;
    e.coverage = 88.5;
    e.accuracy = 71;
    e.fluency = 64.25;
    e.expression = 30;
    // Decoding computes the total from the scores, so the original needs its own total computed,
    // after the four scores are set, before the two are compared.
    e.recomputeTotal();
    e.missedPoints = {QStringLiteral("漏了城乡对比")};
    e.wrongPoints = {QStringLiteral("超出字数限制：说了 25 字，要求不超过 20 字"), QStringLiteral("把 5.1% 说成 10%")};
    e.suggestion = QStringLiteral("开头抓得准，再补上数字");

    const QJsonObject o = e.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"accuracy", "coverage", "expression", "fluency", "missed_points", "suggestion",
                                     "total", "wrong_points"}));

    const std::optional<RetellEvaluation> reloaded =
        lark::test::saveAndReload(e, QStringLiteral("llm.json"), ModuleKind::retell);
    ASSERT_TRUE(reloaded);
    const RetellEvaluation &back = *reloaded;
    EXPECT_EQ(back, e);
    // The notice is read back once, not added again.
    EXPECT_EQ(back.wrongPoints.count(e.wrongPoints.first()), 1);

    // The total is not among the sub-scores.
    const QMap<QString, double> sub = back.subScores();
    EXPECT_EQ(sub, (QMap<QString, double>{{QStringLiteral("覆盖度"), 88.5},
                                          {QStringLiteral("准确度"), 71},
                                          {QStringLiteral("流利度"), 64.25},
                                          {QStringLiteral("表达"), 30}}));
}
