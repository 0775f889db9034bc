/*
 * Runs RetellScorer against scripted chat replies, from the rendered prompt to the finished
 * evaluation. The scorer fills the template with the passage, transcript, metrics, limit and
 * count, sends it, and decodes the reply. An unusable reply is asked for once more with the same
 * prompt, while a failed call is passed on at once. In brief mode a transcript over 20 counted
 * characters then lowers the expression score and adds a notice.
 */
#include "evaluation/RetellScorer.h"

#include "GraderTestUtil.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ScriptedChat.h"
#include "support/TextFixtures.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::errorOf;
using lark::test::quietMetrics;
using lark::test::quietMetricsText;
using lark::test::repeatedChar;
using lark::test::runTask;
using lark::test::ScriptedChat;

namespace {

const QString kRetellPassage = QStringLiteral("国家统计局今天发布数据，一季度居民人均可支配收入增长5.1%。");
// Its scores give a total of 28 + 27 + 10.5 + 12 = 77.5. The reply itself carries no total.
const QString kGoodRetellReply = QStringLiteral(
    R"({"missed_points":["漏了城乡对比"],"wrong_points":[],"coverage":80,"accuracy":90,"fluency":70,"expression":60,"suggestion":"数字记得准"})");

// Runs the scorer to its end with the shared passage and metrics. Mode and template are separate
// arguments: passing brief does not switch the template, so tests that need the brief one name it
// themselves.
RetellEvaluation evaluate(ScriptedChat &chat, const QString &transcript, RetellMode mode,
                          const PromptTemplate &tmpl = DefaultPrompts::retell())
{
    return runTask(RetellScorer::evaluate(kRetellPassage, transcript, quietMetrics(), mode, tmpl, chat));
}

} // namespace

TEST(RetellScorer, RendersTheRetellTemplateWithPassageTranscriptAndMetrics)
{
    ScriptedChat chat({kGoodRetellReply});
    const QString transcript = QStringLiteral("统计局说收入涨了5.1%");
    evaluate(chat, transcript, RetellMode::normal);
    ASSERT_EQ(chat.callCount(), 1);
    // The reply has to be complete before it can be decoded, and the scorer asks for it in one
    // piece.
    EXPECT_FALSE(chat.calls()[0].streaming);
    EXPECT_EQ(chat.calls()[0].prompt.system, DefaultPrompts::retell().system);
    EXPECT_EQ(chat.calls()[0].prompt.user, QStringLiteral("【原稿】\n") + kRetellPassage
                                               + QStringLiteral("\n\n【复述转写】\n") + transcript
                                               + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText());
}

TEST(RetellScorer, FillsLimitAndCountInTheBriefTemplate)
{
    ScriptedChat chat({kGoodRetellReply});
    // Latin letters, digits and punctuation are not counted.
    const QString transcript = QStringLiteral("统计局：收入增长 5.1%，GDP 稳");
    evaluate(chat, transcript, RetellMode::brief, DefaultPrompts::retellBrief());
    ASSERT_EQ(chat.callCount(), 1);
    const PromptPair &p = chat.calls()[0].prompt;
    // A copy is needed because replace changes the string in place. Requiring at least two
    // placeholders makes the comparison show that each occurrence is filled, not just the first.
    QString system = DefaultPrompts::retellBrief().system;
    ASSERT_GE(system.count(QStringLiteral("{{limit}}")), 2);
    EXPECT_EQ(p.system, system.replace(QStringLiteral("{{limit}}"), QStringLiteral("20")));
    EXPECT_EQ(p.user, QStringLiteral("【原稿】\n") + kRetellPassage + QStringLiteral("\n\n【总结转写（8 字）】\n")
                          + transcript + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText());
}

TEST(RetellScorer, GivesTheSameFiveValuesToAnyTemplate)
{
    ScriptedChat chat({kGoodRetellReply});
    // Placeholders are filled in both halves of the template, and the limit is 20 in guided mode
    // too. An unknown name such as {{work}} stays in the text as it is.
    const PromptTemplate custom(QStringLiteral("limit={{limit}} count={{count}} {{work}}"),
                                QStringLiteral("{{original}}|{{transcript}}|{{metrics}}"));
    evaluate(chat, QStringLiteral("收入增长了"), RetellMode::guided, custom);
    ASSERT_EQ(chat.callCount(), 1);
    EXPECT_EQ(chat.calls()[0].prompt, PromptPair(QStringLiteral("limit=20 count=5 {{work}}"),
                                                 kRetellPassage + QStringLiteral("|收入增长了|") + quietMetricsText()));
}

TEST(RetellScorer, AsksOnceMoreOnlyAfterAnUnusableReply)
{
    const QString noJSON = QStringLiteral("好的，我来评分。");
    const QString noScores = QStringLiteral(R"({"total":90,"suggestion":"好"})");
    // A usable object follows the braces of prose, but it is not picked out: the reply counts as
    // unusable and leads to a second call. Had it been taken, coverage would be 1 after a single
    // call.
    const QString braces = QStringLiteral("{先说结论} 然后 {\"coverage\":1}");
    const QString invalidText =
        QStringLiteral("LLM 返回的 JSON 无法解析：缺少 coverage / accuracy / fluency / expression");
    // One scripted answer: a reply text or, with callFails set, the message of an HTTP 503 error.
    struct Step {
        QString reply;
        bool callFails = false;
    };
    struct Case {
        const char *name;
        QList<Step> script;
        qsizetype calls;
        QString error; // empty: succeeds with kGoodRetellReply's scores
    };
    // When both attempts fail, the error of the second is the one thrown, as the two mixed cases
    // show. A failed call ends the scoring even as the second attempt, which leaves the good reply
    // behind it unused.
    const QList<Case> cases = {
        {"good at once", {{kGoodRetellReply}}, 1, {}},
        {"prose, then good", {{noJSON}, {kGoodRetellReply}}, 2, {}},
        {"no scores, then good", {{noScores}, {kGoodRetellReply}}, 2, {}},
        {"prose in braces, then good", {{braces}, {kGoodRetellReply}}, 2, {}},
        {"prose twice",
         {{noJSON}, {noJSON + QStringLiteral("再来")}},
         2,
         QStringLiteral("LLM 没有返回 JSON：好的，我来评分。再来")},
        {"no scores twice", {{noScores}, {noScores}}, 2, invalidText},
        {"prose, then no scores", {{noJSON}, {noScores}}, 2, invalidText},
        {"no scores, then prose", {{noScores}, {noJSON}}, 2, QStringLiteral("LLM 没有返回 JSON：好的，我来评分。")},
        {"failed call",
         {{QStringLiteral("busy"), true}, {kGoodRetellReply}},
         1,
         QStringLiteral("API 请求失败 (503): busy")},
        {"prose, then failed call",
         {{noJSON}, {QStringLiteral("busy"), true}, {kGoodRetellReply}},
         2,
         QStringLiteral("API 请求失败 (503): busy")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChat chat;
        for (const Step &s : c.script) {
            if (s.callFails)
                chat.fail(LLMError::http(503, s.reply));
            else
                chat.reply(s.reply);
        }
        // Calls the scorer directly, since the evaluate helper would run the task before it is
        // known whether a result or an error is expected.
        auto task = RetellScorer::evaluate(kRetellPassage, QStringLiteral("收入增长"), quietMetrics(),
                                           RetellMode::normal, DefaultPrompts::retell(), chat);
        if (c.error.isEmpty()) {
            const RetellEvaluation e = runTask(std::move(task));
            EXPECT_DOUBLE_EQ(e.total, 0.35 * 80 + 0.30 * 90 + 0.15 * 70 + 0.20 * 60);
            EXPECT_EQ(e.missedPoints, QStringList{QStringLiteral("漏了城乡对比")});
        } else {
            // Catches the common base type because the table mixes reply errors with call errors;
            // the message tells them apart.
            const auto error = errorOf<LarkError>(std::move(task));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.error);
        }
        EXPECT_EQ(chat.callCount(), c.calls);
        // The second attempt repeats the first prompt word for word, with no remark about the bad
        // reply.
        for (const auto &call : chat.calls())
            EXPECT_EQ(call.prompt, chat.calls().first().prompt);
    }
}

TEST(RetellScorer, ChatErrorsPassThroughWithTheirType)
{
    ScriptedChat chat;
    // The good reply behind the failure would hide the error if the scorer asked again.
    chat.fail(LLMError::localModelMissing(QString())).reply(kGoodRetellReply);
    const auto error = errorOf<LLMError>(RetellScorer::evaluate(kRetellPassage, repeatedChar(3, u'山'), quietMetrics(),
                                                                RetellMode::normal, DefaultPrompts::retell(), chat));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LLMError::Kind::localModelMissing);
    EXPECT_EQ(chat.callCount(), 1);
}

TEST(RetellScorer, BrokenJSONTwiceFailsAsUndecodable)
{
    // Both replies have braces, so they fail as invalid JSON and not as missing JSON. Just the
    // prefix of the message is compared, because the rest depends on the parser.
    ScriptedChat chat({QStringLiteral("{先说结论}"), QStringLiteral("{\"coverage\": 80, \"accuracy\": }")});
    const auto error = errorOf<LLMJSONError>(RetellScorer::evaluate(
        kRetellPassage, repeatedChar(3, u'山'), quietMetrics(), RetellMode::normal, DefaultPrompts::retell(), chat));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LLMJSONError::Kind::invalid);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("LLM 返回的 JSON 无法解析：")))
        << error->message().toStdString();
    EXPECT_EQ(chat.callCount(), 2);
}

TEST(RetellScorer, NoJSONErrorCarriesTheStartOfTheSecondReply)
{
    // The message quotes the first 120 of these 200 characters, which keeps a long reply from
    // filling the error text. The "x" of the first reply does not appear.
    const QString longReply = QString(200, QChar(u'文'));
    ScriptedChat chat({QStringLiteral("x"), longReply});
    const auto error = errorOf<LLMJSONError>(RetellScorer::evaluate(
        kRetellPassage, repeatedChar(3, u'山'), quietMetrics(), RetellMode::normal, DefaultPrompts::retell(), chat));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LLMJSONError::Kind::noJSON);
    EXPECT_EQ(error->message(), QStringLiteral("LLM 没有返回 JSON：") + QString(120, QChar(u'文')));
}

TEST(RetellScorer, BriefModePenalisesOnlyTranscriptsOverTwentyCharacters)
{
    const QString notice21 = QStringLiteral("超出字数限制：说了 21 字，要求不超过 20 字");
    struct Case {
        RetellMode mode;
        QString transcript;
        double modelExpression;
        double expectedExpression;
        bool notice;
    };
    // The penalty is a cap of 30 on expression, not a deduction: 80 drops to 30, while 25 stays 25
    // and still gets the notice. It starts at 21 counted characters and depends on the mode, as 40
    // characters in the other modes change nothing.
    const Case cases[] = {
        // Exactly 20 counted characters, with uncounted letters, digits and punctuation around.
        {RetellMode::brief, repeatedChar(10, u'山') + QStringLiteral("，GDP 5.1%。") + repeatedChar(10, u'山'), 80, 80,
         false},
        {RetellMode::brief, repeatedChar(21, u'山'), 80, 30, true},
        {RetellMode::brief, repeatedChar(21, u'山'), 25, 25, true},
        {RetellMode::normal, repeatedChar(40, u'山'), 80, 80, false},
        {RetellMode::structured, repeatedChar(40, u'山'), 80, 80, false},
        {RetellMode::guided, repeatedChar(40, u'山'), 80, 80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(retellMode::rawValue(c.mode).toStdString() + " " + c.transcript.toStdString());
        ScriptedChat chat(
            {QStringLiteral(
                 R"({"coverage":90,"accuracy":90,"fluency":90,"expression":%1,"wrong_points":["编造了数字"]})")
                 .arg(c.modelExpression)});
        const RetellEvaluation e = evaluate(chat, c.transcript, c.mode);
        EXPECT_DOUBLE_EQ(e.expression, c.expectedExpression);
        // The total has to be computed again after the cap. With expression at 30 it is 72 + 6 =
        // 78; left from the model's 80 it would be 88.
        EXPECT_DOUBLE_EQ(e.total, 0.35 * 90 + 0.30 * 90 + 0.15 * 90 + 0.20 * c.expectedExpression);
        // The notice goes before the model's own points, which are kept.
        const QStringList expectedWrong =
            c.notice ? QStringList{notice21, QStringLiteral("编造了数字")} : QStringList{QStringLiteral("编造了数字")};
        EXPECT_EQ(e.wrongPoints, expectedWrong);
    }
}

TEST(RetellScorer, APenalisedEvaluationReadsBackUnchanged)
{
    ScriptedChat chat({QStringLiteral(R"({"coverage":90,"accuracy":90,"fluency":90,"expression":90})")});
    const RetellEvaluation e = evaluate(chat, repeatedChar(30, u'山'), RetellMode::brief);
    ASSERT_DOUBLE_EQ(e.expression, 30);
    // Decoding works without the mode or transcript, so it cannot apply the penalty again. The
    // stored 30 and the single notice come back as they are, with a total of 72 + 6 = 78.
    const RetellEvaluation back = RetellEvaluation::fromJson(e.toJson());
    EXPECT_EQ(back, e);
    EXPECT_EQ(back.wrongPoints, QStringList{QStringLiteral("超出字数限制：说了 30 字，要求不超过 20 字")});
}
