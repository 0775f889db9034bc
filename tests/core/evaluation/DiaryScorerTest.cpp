#include "evaluation/DiaryScorer.h"

#include "GraderTestUtil.h"
#include "config/SpeakMode.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ScriptedChat.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::errorOf;
using lark::test::parse;
using lark::test::quietMetrics;
using lark::test::quietMetricsText;
using lark::test::runTask;
using lark::test::ScriptedChat;

namespace {
const QString kGoodDiaryReply = QStringLiteral(
    R"({"highlights":["开头点明了主题"],"issues":["结尾仓促"],"coverage":80,"structure":70,"expression":90,"suggestion":"结尾补一句明天的计划"})");
} // namespace

TEST(DiaryEvaluation, DecodesScoresLenientlyAndAlwaysComputesTheTotal)
{
    struct Case {
        const char *json;
        double coverage, structure, expression;
    };
    const Case cases[] = {
        {R"({"coverage":80,"structure":70,"expression":90,"total":12})", 80, 70, 90},
        {R"({"structure":60})", 60, 60, 60},
        {R"({"coverage":"75分","structure":130,"expression":true})", 75, 100, 87.5},
        {R"({"on_topic":false,"coverage":20,"structure":-3,"expression":"50%"})", 20, 0, 50},
        {R"({"coverage":"nan","structure":"八十","expression":"60"})", 60, 60, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const DiaryEvaluation e = DiaryEvaluation::fromJson(parse(c.json));
        EXPECT_DOUBLE_EQ(e.coverage, c.coverage);
        EXPECT_DOUBLE_EQ(e.structure, c.structure);
        EXPECT_DOUBLE_EQ(e.expression, c.expression);
        EXPECT_DOUBLE_EQ(e.total, 0.35 * c.coverage + 0.30 * c.structure + 0.35 * c.expression);
    }
    EXPECT_DOUBLE_EQ(DiaryEvaluation::fromJson(parse(R"({"coverage":80,"structure":70,"expression":90})")).total, 80.5);
}

TEST(DiaryEvaluation, MalformedFieldsBecomeEmptyAndNoScoreFails)
{
    const DiaryEvaluation e =
        DiaryEvaluation::fromJson(parse(R"({"coverage":50,"highlights":"很好","issues":[1,2],"suggestion":null})"));
    EXPECT_TRUE(e.highlights.isEmpty());
    EXPECT_TRUE(e.issues.isEmpty());
    EXPECT_EQ(e.suggestion, QString());

    for (const char *json : {R"({})", R"({"total":80,"on_topic":true})", R"({"coverage":"很好"})"}) {
        SCOPED_TRACE(json);
        const auto error = test::thrownBy<LLMJSONError>([&] { DiaryEvaluation::fromJson(parse(json)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("LLM 返回的 JSON 无法解析：缺少 coverage / structure / expression"));
    }
}

TEST(DiaryEvaluation, RoundTripsThroughTheAttemptFile)
{
    ScriptedChat chat({kGoodDiaryReply});
    const DiaryEvaluation e = runTask(DiaryScorer::evaluateWork(
        QStringLiteral("写周报"), QStringLiteral("今天写了周报"), quietMetrics(), DefaultPrompts::diary(), chat));
    EXPECT_EQ(e.toJson().keys(),
              (QStringList{"coverage", "expression", "highlights", "issues", "structure", "suggestion", "total"}));
    const std::optional<DiaryEvaluation> reloaded =
        lark::test::saveAndReload(e, QStringLiteral("llm.json"), ModuleKind::diary);
    ASSERT_TRUE(reloaded);
    const DiaryEvaluation &back = *reloaded;
    EXPECT_EQ(back, e);
    EXPECT_EQ(back.subScores(),
              (QMap<QString, double>{
                  {QStringLiteral("覆盖度"), 80}, {QStringLiteral("结构"), 70}, {QStringLiteral("表达"), 90}}));
    EXPECT_EQ(back.highlights, QStringList{QStringLiteral("开头点明了主题")});
}

TEST(DiaryScorer, RendersNotesOrTopicIntoTheTemplate)
{
    const QString transcript = QStringLiteral("嗯今天主要是写了周报");
    {
        ScriptedChat chat({kGoodDiaryReply});
        const QString work = QStringLiteral("- 周报\n- 评审 {{metrics}}");
        runTask(DiaryScorer::evaluateWork(work, transcript, quietMetrics(), DefaultPrompts::diary(), chat));
        ASSERT_EQ(chat.callCount(), 1);
        EXPECT_EQ(chat.calls()[0].prompt,
                  PromptPair(DefaultPrompts::diary().system,
                             QStringLiteral("【工作内容素材】\n") + work + QStringLiteral("\n\n【口述转写】\n")
                                 + transcript + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText()));
    }
    {
        ScriptedChat chat({kGoodDiaryReply});
        runTask(DiaryScorer::evaluateTopic(QStringLiteral("我的家乡"), transcript, quietMetrics(),
                                           DefaultPrompts::topic(), chat));
        ASSERT_EQ(chat.callCount(), 1);
        EXPECT_EQ(chat.calls()[0].prompt, PromptPair(DefaultPrompts::topic().system,
                                                     QStringLiteral("【题目】\n我的家乡\n\n【口述转写】\n") + transcript
                                                         + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText()));
    }
    // Self-introductions and work reports are graded against their key points.
    for (SpeakStyle style : speakStyle::allCases()) {
        ScriptedChat chat({kGoodDiaryReply});
        const QString points = QStringLiteral("- 姓名\n- 成果");
        runTask(DiaryScorer::evaluateWork(points, transcript, quietMetrics(), DefaultPrompts::speak(style), chat));
        ASSERT_EQ(chat.callCount(), 1);
        EXPECT_EQ(chat.calls()[0].prompt,
                  PromptPair(DefaultPrompts::speak(style).system,
                             QStringLiteral("【素材要点】\n") + points + QStringLiteral("\n\n【口述转写】\n")
                                 + transcript + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText()));
    }
    // Each entry fills only its own material key.
    {
        ScriptedChat chat({kGoodDiaryReply, kGoodDiaryReply});
        const PromptTemplate both(QStringLiteral("{{work}}/{{topic}}"), QStringLiteral("{{transcript}}|{{metrics}}"));
        runTask(DiaryScorer::evaluateWork(QStringLiteral("W"), QStringLiteral("T"), quietMetrics(), both, chat));
        runTask(DiaryScorer::evaluateTopic(QStringLiteral("P"), QStringLiteral("T"), quietMetrics(), both, chat));
        EXPECT_EQ(chat.calls()[0].prompt.system, QStringLiteral("W/{{topic}}"));
        EXPECT_EQ(chat.calls()[1].prompt.system, QStringLiteral("{{work}}/P"));
        EXPECT_EQ(chat.calls()[1].prompt.user, QStringLiteral("T|") + quietMetricsText());
    }
}

TEST(DiaryScorer, AsksOnceMoreOnlyAfterAnUnusableReply)
{
    const QString prose = QStringLiteral("我觉得说得不错。");
    const QString noScores = QStringLiteral(R"({"on_topic":true,"highlights":[]})");
    struct Case {
        const char *name;
        QStringList replies;
        bool firstCallFails;
        qsizetype calls;
        QString error;
    };
    const QList<Case> cases = {
        {"prose, then good", {prose, kGoodDiaryReply}, false, 2, {}},
        {"no scores, then good", {noScores, kGoodDiaryReply}, false, 2, {}},
        {"prose twice", {prose, prose}, false, 2, QStringLiteral("LLM 没有返回 JSON：") + prose},
        {"no scores twice",
         {noScores, noScores},
         false,
         2,
         QStringLiteral("LLM 返回的 JSON 无法解析：缺少 coverage / structure / expression")},
        {"failed call", {kGoodDiaryReply}, true, 1, QStringLiteral("API 请求失败 (500): oops")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChat chat;
        if (c.firstCallFails)
            chat.fail(LLMError::http(500, QStringLiteral("oops")));
        for (const QString &r : c.replies)
            chat.reply(r);
        auto task = DiaryScorer::evaluateTopic(QStringLiteral("我的家乡"), QStringLiteral("家乡"), quietMetrics(),
                                               DefaultPrompts::topic(), chat);
        if (c.error.isEmpty()) {
            EXPECT_DOUBLE_EQ(runTask(std::move(task)).total, 80.5);
        } else {
            const auto error = errorOf<LarkError>(std::move(task));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.error);
        }
        EXPECT_EQ(chat.callCount(), c.calls);
    }
}
