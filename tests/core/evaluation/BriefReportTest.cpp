/*
 * Checks the report on a short spoken summary: how a model's JSON reply is read into a
 * BriefReport, and how BriefReporter builds the prompt, calls the chat and asks again after an
 * unusable reply. Reading is lenient about single scores, but drops a list or revision that is
 * incomplete and throws when no score can be found. That exception is one of the two conditions
 * that lead to a second request. A scripted chat supplies the replies in order and records the
 * calls, so no network is involved.
 */
#include "evaluation/BriefReport.h"
#include "evaluation/BriefReporter.h"

#include "GraderTestUtil.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ScriptedChat.h"
#include "support/TextFixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace lark;
using lark::test::errorOf;
using lark::test::parse;
using lark::test::quietMetrics;
using lark::test::quietMetricsText;
using lark::test::repeatedChar;
using lark::test::runTask;
using lark::test::ScriptedChat;
using Dim = ReportDimension;

namespace {

const QString kBriefPassage = QStringLiteral("国家统计局发布数据，一季度居民人均可支配收入增长5.1%。");

// A complete reply that several tests share. Its scores, list sizes and revision text are checked
// by value further down, so edits here must be carried over there.
const QString kGoodBriefReply = QStringLiteral(R"({
  "original_core": "一季度居民收入增长5.1%",
  "has_subject": true, "has_key_fact": true,
  "core": {"score": 90, "comment": "抓住了「收入增长」"},
  "accuracy": {"score": 85, "comment": "数字准确"},
  "concise": {"score": 80, "comment": "没有废话"},
  "wording": {"score": 75, "comment": "动词可以更有力"},
  "thinking": ["先找主体", "再找结果", "删掉背景"],
  "methods": [{"name": "结果优先法", "how": "先说结果", "example": "收入增长5.1%"}],
  "samples": [{"text": "一季度居民收入增长百分之五点一", "angle": "结果优先"}],
  "revision": {"text": "统计局称一季度居民收入增长5.1%", "why": "补上主体"},
  "focus": "再试试先说主体"
})");

// Wraps the given members in an object that already has one score, since fromJson throws without
// any. The members must be at least one JSON pair without a leading or trailing comma.
BriefReport readWith(const QString &members)
{
    return BriefReport::fromJson(
        parse((QStringLiteral(R"({"core":{"score":70},)") + members + QStringLiteral("}")).toUtf8().constData()));
}

} // namespace

TEST(BriefReport, ReadsDimensionsLeniently)
{
    // Accuracy takes the number out of "70分". Concise and wording have no score and get the mean
    // of those present, (90 + 70) / 2 = 80. A bare string is kept as the comment, while the bare 7
    // is taken neither as a score nor as a comment.
    const BriefReport r = BriefReport::fromJson(
        parse(R"({"core":{"score":90,"comment":"准"},"accuracy":{"score":"70分"},"concise":"有点啰嗦","wording":7})"));
    EXPECT_EQ(r.core, (Dim{90, "准"}));
    EXPECT_EQ(r.accuracy, (Dim{70, ""}));
    EXPECT_EQ(r.concise, (Dim{80, "有点啰嗦"}));
    EXPECT_EQ(r.wording, (Dim{80, ""}));
    EXPECT_EQ(r.thinking, QStringList());
    EXPECT_FALSE(r.revision);
    EXPECT_EQ(r.focus, QString());

    // On its own, a dimension needs both of its keys.
    EXPECT_EQ(ReportDimension::fromJson(parse(R"({"score":55.5,"comment":"好"})")), (Dim{55.5, "好"}));
    // Read directly, a dimension is strict: both keys are required and the score has to be a JSON
    // number. The leniency above belongs to the report.
    EXPECT_THROW(ReportDimension::fromJson(parse(R"({"score":55.5})")), DecodeError);
    EXPECT_THROW(ReportDimension::fromJson(parse(R"({"score":"55","comment":"好"})")), DecodeError);

    const BriefReport clamped = BriefReport::fromJson(parse(R"({"core":{"score":130},"accuracy":{"score":-1}})"));
    EXPECT_DOUBLE_EQ(clamped.core.score, 100);
    EXPECT_DOUBLE_EQ(clamped.accuracy.score, 0);
    // Scores are limited to 0–100 before the mean is taken: (100 + 0) / 2 = 50, where the raw
    // values would give 64.5.
    EXPECT_DOUBLE_EQ(clamped.wording.score, 50);

    // No dimension here yields a number: comments alone do not count, and "很好" contains no digits.
    for (const char *json : {R"({})", R"({"core":{"comment":"好"},"accuracy":"准","concise":{"score":"很好"}})"}) {
        SCOPED_TRACE(json);
        const auto e = test::thrownBy<LLMJSONError>([&] { BriefReport::fromJson(parse(json)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message(),
                  QStringLiteral("LLM 返回的 JSON 无法解析：缺少 core / accuracy / concise / wording 分数"));
    }
}

TEST(BriefReport, KeepsOnlyCompleteListsAndSummariesWithinTheLimit)
{
    // 20 counted characters with punctuation and digits around them stay; 21 and none go.
    const QString twenty = repeatedChar(10, u'收') + QStringLiteral("，5.1%，") + repeatedChar(10, u'收');
    // An entry of the wrong length is removed by itself and its neighbours stay in order. This
    // differs from the incomplete entries below, which cost the whole list.
    const BriefReport r = readWith(
        QStringLiteral(
            R"("samples":[{"text":"%1","angle":"甲"},{"text":"%2","angle":"乙"},{"text":"，。ABC","angle":"丙"},{"text":"%3","angle":"丁"}])")
            .arg(twenty, repeatedChar(21, u'收'), repeatedChar(1, u'收')));
    EXPECT_EQ(r.samples, (QList<BriefReport::Sample>{{twenty, "甲"}, {repeatedChar(1, u'收'), "丁"}}));
    EXPECT_EQ(r.samples[0].charCount(), 20);

    struct Case {
        const char *members;
        qsizetype methods, samples;
        QStringList thinking;
    };
    // One entry with a missing key or wrong type empties its list, and so does a value that is not
    // a list. The lists do not affect each other: in the second row the method survives though the
    // samples are lost.
    const Case cases[] = {
        {R"("methods":[{"name":"删减法","how":"删","example":"例"},{"name":"数字锚点法","how":"留数字"}])", 0, 0, {}},
        {R"("methods":[{"name":"删减法","how":"删","example":"例"}],"samples":[{"text":"收入涨","angle":"结果"},{"text":"收入"}])",
         1,
         0,
         {}},
        {R"("methods":"删减法","samples":{"text":"收入涨","angle":"结果"},"thinking":"先找主体")", 0, 0, {}},
        {R"("thinking":["先找主体","再找结果"],"samples":[{"text":"收入涨","angle":"结果"}])",
         0,
         1,
         {"先找主体", "再找结果"}},
        {R"("thinking":["先找主体",3])", 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.members);
        const BriefReport b = readWith(QString::fromUtf8(c.members));
        EXPECT_EQ(b.methods.size(), c.methods);
        EXPECT_EQ(b.samples.size(), c.samples);
        EXPECT_EQ(b.thinking, c.thinking);
    }

    struct RevisionCase {
        QString revision;
        bool kept;
    };
    // A revision follows the same length rule as a sample: 20 characters stay, 25 do not, and
    // "OK!" has none that count. It also needs both text and why, so a bare string is refused.
    const RevisionCase revisions[] = {
        {QStringLiteral(R"({"text":"%1","why":"补主体"})").arg(repeatedChar(20, u'收')), true},
        {QStringLiteral(R"({"text":"%1","why":"补主体"})").arg(repeatedChar(25, u'收')), false},
        {QStringLiteral(R"({"text":"OK!","why":"补主体"})"), false},
        {QStringLiteral(R"({"text":"%1"})").arg(repeatedChar(5, u'收')), false},
        {QStringLiteral(R"("%1")").arg(repeatedChar(5, u'收')), false},
    };
    for (const RevisionCase &c : revisions) {
        SCOPED_TRACE(c.revision.toStdString());
        const BriefReport b = readWith(QStringLiteral(R"("revision":)") + c.revision);
        EXPECT_EQ(bool(b.revision), c.kept);
        // A dropped revision must leave no key behind in the written JSON.
        EXPECT_EQ(b.toJson().contains(QStringLiteral("revision")), c.kept);
    }
}

TEST(BriefReporter, FillsEveryPlaceholderOfTheBriefTemplate)
{
    ScriptedChat chat({kGoodBriefReply});
    // Nine characters count here, as the digits, the point and the percent sign do not. The prompt
    // below therefore says 9 字.
    const QString transcript = QStringLiteral("嗯统计局说收入涨了5.1%");
    runTask(BriefReporter::analyze(kBriefPassage, transcript, quietMetrics(), DefaultPrompts::reportBrief(), chat, {}));
    ASSERT_EQ(chat.callCount(), 1);
    const PromptPair &p = chat.calls()[0].prompt;
    // A copy, because QString::replace changes the string in place. The comparison also shows that
    // the limit is the only thing filled in within the system prompt.
    QString system = DefaultPrompts::reportBrief().system;
    EXPECT_EQ(p.system, system.replace(QStringLiteral("{{limit}}"), QStringLiteral("20")));
    EXPECT_FALSE(p.system.contains(QStringLiteral("{{")));
    EXPECT_EQ(p.user, QStringLiteral("【原稿】\n") + kBriefPassage + QStringLiteral("\n\n【用户的总结（9 字）】\n")
                          + transcript + QStringLiteral("\n\n【本地指标】\n") + quietMetricsText()
                          + QStringLiteral(
                              "\n\n【词库分析】\n表达密度 89%\n填充词 1 次：嗯×1\n犹豫词：几乎没有\n笼统词：几乎没有"));

    // The speech report's placeholders are filled too.
    ScriptedChat other({kGoodBriefReply});
    // The speech template has other headings and no character count, yet the same call must leave
    // no "{{" in its user prompt.
    runTask(BriefReporter::analyze(kBriefPassage, transcript, quietMetrics(), DefaultPrompts::report(), other, {}));
    EXPECT_TRUE(other.calls()[0].prompt.user.startsWith(QStringLiteral("【原稿】\n") + kBriefPassage
                                                        + QStringLiteral("\n\n【口述转写】\n") + transcript));
    EXPECT_FALSE(other.calls()[0].prompt.user.contains(QStringLiteral("{{")));
}

TEST(BriefReporter, ReturnsTheReportAsScoredAndRoundTripsIt)
{
    ScriptedChat chat({kGoodBriefReply});
    // The transcript is nothing but filler, yet the scores are expected exactly as the model gave
    // them.
    const BriefReport r = runTask(BriefReporter::analyze(kBriefPassage, QStringLiteral("嗯嗯嗯"), quietMetrics(),
                                                         DefaultPrompts::reportBrief(), chat, {}));
    EXPECT_EQ(r.core, (Dim{90, "抓住了「收入增长」"}));
    EXPECT_EQ(r.wording, (Dim{75, "动词可以更有力"}));
    EXPECT_EQ(r.thinking.size(), 3);
    EXPECT_EQ(r.methods, (QList<BriefReport::Method>{{"结果优先法", "先说结果", "收入增长5.1%"}}));
    ASSERT_TRUE(r.revision);
    // Thirteen Chinese characters; the trailing "5.1%" is not counted.
    EXPECT_EQ(r.revision->charCount(), 13);
    EXPECT_EQ(r.focus, QStringLiteral("再试试先说主体"));

    const QJsonObject o = r.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order. The reply's
    // original_core, has_subject and has_key_fact are not part of the written report.
    EXPECT_EQ(o.keys(), (QStringList{"accuracy", "concise", "core", "focus", "methods", "revision", "samples",
                                     "thinking", "wording"}));
    EXPECT_EQ(lark::test::saveAndReload(r, QStringLiteral("report.json"), ModuleKind::retell), r);

    const auto dims = r.dimensions();
    // Guards the indexing below. The order is fixed and pairs each Chinese label with its
    // dimension; it is not the order of the JSON keys.
    ASSERT_EQ(dims.size(), 4);
    EXPECT_EQ(dims[0], qMakePair(QStringLiteral("抓核心"), r.core));
    EXPECT_EQ(dims[1], qMakePair(QStringLiteral("准确"), r.accuracy));
    EXPECT_EQ(dims[2], qMakePair(QStringLiteral("精炼"), r.concise));
    EXPECT_EQ(dims[3], qMakePair(QStringLiteral("句式用词"), r.wording));
}

TEST(BriefReporter, AsksOnceMoreOnlyAfterAnUnusableReply)
{
    // Two kinds of unusable reply: text with no JSON at all, and valid JSON without a single
    // score. Each allows one more request, and a second bad reply becomes the error.
    const QString prose = QStringLiteral("这个总结不错。");
    const QString noScores = QStringLiteral(R"({"original_core":"收入增长","focus":"多练"})");
    struct Case {
        const char *name;
        QStringList replies;
        bool firstCallFails;
        bool streaming;
        qsizetype calls;
        QString error;
    };
    // In the last row a good reply is waiting behind the failed call, so a count of 1 proves that
    // an API error is passed on and not retried.
    const QList<Case> cases = {
        {"prose, then good, streamed", {prose, kGoodBriefReply}, false, true, 2, {}},
        {"no scores, then good", {noScores, kGoodBriefReply}, false, false, 2, {}},
        {"prose twice", {prose, prose}, false, false, 2, QStringLiteral("LLM 没有返回 JSON：") + prose},
        {"no scores twice, streamed",
         {noScores, noScores},
         false,
         true,
         2,
         QStringLiteral("LLM 返回的 JSON 无法解析：缺少 core / accuracy / concise / wording 分数")},
        {"failed call",
         {kGoodBriefReply},
         true,
         true,
         1,
         QStringLiteral("API 请求失败 (401): {\"error\":\"bad key\"}")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChat chat;
        // The failure is queued ahead of the replies so that it answers the first call.
        if (c.firstCallFails)
            chat.fail(LLMError::http(401, QStringLiteral("{\"error\":\"bad key\"}")));
        for (const QString &r : c.replies)
            chat.reply(r);
        QStringList partials;
        // Left empty when the row does not stream; the recorded calls must then show streaming as
        // off.
        PartialHandler onPartial;
        if (c.streaming)
            onPartial = [&partials](const QString &text) { partials.append(text); };
        auto task = BriefReporter::analyze(kBriefPassage, repeatedChar(8, u'收'), quietMetrics(),
                                           DefaultPrompts::reportBrief(), chat, onPartial);
        if (c.error.isEmpty()) {
            // The task is moved into one branch or the other, so it is run once. The score of 90
            // identifies the good reply.
            EXPECT_DOUBLE_EQ(runTask(std::move(task)).core.score, 90);
        } else {
            const auto error = errorOf<LarkError>(std::move(task));
            // The error is dereferenced on the next line, so the test stops here if none was
            // thrown.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.error);
        }
        EXPECT_EQ(chat.callCount(), c.calls);
        // Both requests must use the same mode; the repeat may not quietly lose streaming.
        for (const auto &call : chat.calls())
            EXPECT_EQ(call.streaming, c.streaming);
        // QList::last needs a non-empty list, so the failed call, which streams but expects one
        // call, is left out. In the other streamed rows the last partial is the full text of the
        // second reply.
        if (c.streaming && c.calls == 2) {
            EXPECT_EQ(partials.last(), c.replies.last());
        }
    }
}
