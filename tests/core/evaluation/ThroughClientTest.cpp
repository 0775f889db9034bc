// Every grader and writer once through the real chat client against the fake
// chat-completions server: the rendered prompt goes out as the two messages,
// the reply text comes back through the wire format, and the grader's own
// rules (retries, checks, local figures) still hold.
#include "evaluation/BriefReporter.h"
#include "evaluation/DiaryScorer.h"
#include "evaluation/PromptRender.h"
#include "evaluation/RetellExampleGenerator.h"
#include "evaluation/RetellGuideWriter.h"
#include "evaluation/RetellScorer.h"
#include "evaluation/SpeechReporter.h"

#include "GraderTestUtil.h"
#include "llm/LLMClient.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ChatReplies.h"
#include "support/FakeChatServer.h"

#include <QJsonArray>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace lark;
using lark::test::completion;
using lark::test::errorOf;
using lark::test::FakeChatServer;
using lark::test::quietMetrics;
using lark::test::runTask;
using lark::test::streamEvent;
using Reply = FakeChatServer::Reply;
using Step = FakeChatServer::Step;

namespace {

// Each test queues its replies on the server, runs one task with a client built on session, and
// then reads back the recorded requests.
class ThroughClient : public ::testing::Test {
protected:
    QNetworkAccessManager session;
    FakeChatServer server;

    // Plain by default. Only the speech report test turns streaming on, as the other graders here
    // expect a single reply.
    LLMProfile profile(bool stream = false) const
    {
        LLMProfile p(QStringLiteral("P"), QStringLiteral("评分"), server.baseURL(), QStringLiteral("sk-grade"),
                     QStringLiteral("grader-model"));
        p.stream = stream;
        return p;
    }

    // The two messages of a request, and that it is a grading request.
    PromptPair sentPrompt(size_t index) const
    {
        // These limits are the grading ones, so each call to this helper also checks that the
        // request did not go out with other settings.
        const QJsonObject body = server.requests().at(index).json();
        EXPECT_EQ(body["max_tokens"].toInteger(), 2048);
        EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.3);
        const QJsonArray messages = body["messages"].toArray();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject()["role"].toString(), QStringLiteral("system"));
        EXPECT_EQ(messages[1].toObject()["role"].toString(), QStringLiteral("user"));
        return {messages[0].toObject()["content"].toString(), messages[1].toObject()["content"].toString()};
    }
};

// The guide test below splits this passage into two segments that join up to exactly this text, so
// a change here has to be made there as well.
const QString kClientPassage =
    QStringLiteral("今年一季度，全国居民人均可支配收入实际增长百分之五点一，城镇和农村居民收入都在增加。");

} // namespace

// Combines two rules: a reply without JSON leads to a second request, and a brief retelling over
// 20 characters is marked down.
TEST_F(ThroughClient, RetellScorerRetriesAnUnusableReplyAndAppliesTheBriefRule)
{
    server.enqueue(Reply::plain(200, completion(QStringLiteral("我先想一想。"))));
    // The usable reply is wrapped in a code fence and gives accuracy as a string, and both are
    // accepted.
    server.enqueue(Reply::plain(
        200,
        completion(QStringLiteral(
            "```json\n{\"missed_points\":[],\"wrong_points\":[],\"coverage\":90,\"accuracy\":\"80\",\"fluency\":70,"
            "\"expression\":60,\"suggestion\":\"数字准确\"}\n```"))));
    LLMClient client(profile(), &session);
    // 22 characters, two over the brief limit, so the penalty applies.
    const QString transcript = QString(22, QChar(u'收'));
    const RetellEvaluation e = runTask(RetellScorer::evaluate(
        kClientPassage, transcript, quietMetrics(), RetellMode::brief, DefaultPrompts::retellBrief(), client));
    EXPECT_DOUBLE_EQ(e.accuracy, 80);
    // The model gave 60. The length rule brings it down to 30.
    EXPECT_DOUBLE_EQ(e.expression, 30);
    // The total is worked out after the penalty: 31.5 + 24 + 10.5 + 6 = 72. With the model's own
    // expression score it would have been 78.
    EXPECT_DOUBLE_EQ(e.total, 0.35 * 90 + 0.30 * 80 + 0.15 * 70 + 0.20 * 30);
    // The model listed no wrong points, so this entry comes from the local length check.
    EXPECT_EQ(e.wrongPoints, QStringList{QStringLiteral("超出字数限制：说了 22 字，要求不超过 20 字")});
    ASSERT_EQ(server.requests().size(), 2u);
    // The expected prompt is built from the scorer's own values, so this compares what crossed the
    // wire with what was rendered, not the wording itself.
    const QHash<QString, QString> values = RetellScorer::promptValues(kClientPassage, transcript, quietMetrics());
    EXPECT_EQ(sentPrompt(0), DefaultPrompts::render(DefaultPrompts::retellBrief(), values));
    // The second attempt repeats the prompt as it was, without mentioning the first reply.
    EXPECT_EQ(sentPrompt(1), sentPrompt(0));
}

// A request that fails is not the same as a reply that cannot be read: here the status and body go
// straight to the caller after one request.
TEST_F(ThroughClient, RetellScorerNeverRetriesAFailedRequest)
{
    server.enqueue(Reply::plain(401, "{\"error\":\"invalid key\"}"));
    LLMClient client(profile(), &session);
    const auto error =
        errorOf<LLMError>(RetellScorer::evaluate(kClientPassage, QStringLiteral("收入增长"), quietMetrics(),
                                                 RetellMode::normal, DefaultPrompts::retell(), client));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("API 请求失败 (401): {\"error\":\"invalid key\"}"));
    EXPECT_EQ(server.requests().size(), 1u);
}

// The texts of the segments have to match the passage, and these two cover it from start to end
// without a gap.
TEST_F(ThroughClient, RetellGuideWriterChecksTheSegmentsOfTheReply)
{
    // The second segment has neither note nor keywords, which shows that a guide is accepted
    // without them.
    const QJsonObject guide{
        {"outline", QStringLiteral("现象 → 细节")},
        {"segments",
         QJsonArray{
             QJsonObject{{"text", QStringLiteral("今年一季度，全国居民人均可支配收入实际增长百分之五点一，")},
                         {"role", QStringLiteral("数据")},
                         {"note", QStringLiteral("记住百分之五点一")},
                         {"keywords", QJsonArray{QStringLiteral("百分之五点一")}}},
             QJsonObject{{"text", QStringLiteral("城镇和农村居民收入都在增加。")}, {"role", QStringLiteral("补充")}}}},
    };
    server.enqueue(Reply::plain(200, completion(QString::fromUtf8(QJsonDocument(guide).toJson()))));
    LLMClient client(profile(), &session);
    const RetellGuide g =
        runTask(RetellGuideWriter::generate(kClientPassage, DefaultPrompts::retellGuide(), client, 2, {}));
    EXPECT_EQ(g.outline, QStringLiteral("现象 → 细节"));
    // Asserted so that a rejected or shortened list stops the test before segment 0 is read.
    ASSERT_EQ(g.segments.size(), 2);
    EXPECT_EQ(g.segments[0].keywords, QStringList{QStringLiteral("百分之五点一")});
    EXPECT_EQ(sentPrompt(0),
              PromptPair(DefaultPrompts::retellGuide().system, QStringLiteral("【原稿】\n") + kClientPassage));
}

// This writer takes the reply as plain text, so no JSON is looked for and only the surrounding
// blank lines are removed.
TEST_F(ThroughClient, RetellExampleGeneratorTrimsThePlainTextReply)
{
    server.enqueue(
        Reply::plain(200, completion(QStringLiteral("\n一季度居民收入实际增长百分之五点一，城乡都在涨。\n\n"))));
    LLMClient client(profile(), &session);
    const RetellGuide::Example e =
        runTask(RetellExampleGenerator::generate(kClientPassage, RetellStructure::minimal, client));
    // The title comes from the chosen structure and not from the reply. The same title heads the
    // user message checked below.
    EXPECT_EQ(e, RetellGuide::Example(QStringLiteral("极简总结"),
                                      QStringLiteral("一季度居民收入实际增长百分之五点一，城乡都在涨。")));
    EXPECT_TRUE(sentPrompt(0).user.startsWith(QStringLiteral("【表达结构】极简总结\n")));
}

// All three scores stand before the cut, so closing the open string and object is enough to
// recover a full evaluation.
TEST_F(ThroughClient, DiaryScorerReadsAReplyCutOffAtTheEnd)
{
    // The model stopped inside the suggestion; the object is closed and kept.
    server.enqueue(Reply::plain(
        200, completion(QStringLiteral(
                 "{\"highlights\":[\"条理清楚\"],\"issues\":[],\"coverage\":80,\"structure\":70,\"expression\":90,"
                 "\"suggestion\":\"开头很好，结尾"))));
    LLMClient client(profile(), &session);
    const DiaryEvaluation e = runTask(DiaryScorer::evaluateWork(
        QStringLiteral("- 周报"), QStringLiteral("今天写了周报"), quietMetrics(), DefaultPrompts::diary(), client));
    // The total is computed locally, as the reply contains no such field.
    EXPECT_DOUBLE_EQ(e.total, 80.5);
    EXPECT_EQ(e.suggestion, QStringLiteral("开头很好，结尾"));
    // The repaired reply is used directly. A second request would show up in this count.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Runs the one streamed report in this group from server events to partial texts to the final
// report.
TEST_F(ThroughClient, SpeechReporterStreamsTheReportAndUsesLocalFigures)
{
    const QString reply = QStringLiteral(
        R"({"logic":{"score":80,"comment":"有结论"},"directness":{"score":70,"comment":"直接"},)"
        R"("filler":{"comment":"嗯较多"},"density":{"comment":"较满"},"vocabulary":{"score":60,"comment":"笼统"},)"
        R"("highlights":[],"focus":"先停顿"})");
    // Splitting in the middle leaves the first half as broken JSON, so parsing can only work on
    // the joined text.
    const qsizetype cut = reply.size() / 2;
    server.enqueue(Reply::events({Step::send(streamEvent(reply.left(cut))), Step::send(streamEvent(reply.mid(cut))),
                                  Step::send("data: [DONE]\n\n")}));
    // Streaming needs both this profile and a partial handler. The last test passes a handler with
    // a plain profile and gets no stream.
    LLMClient client(profile(true), &session);
    QStringList partials;
    const PartialHandler onPartial = [&partials](const QString &text) { partials.append(text); };
    // One filler in 50 characters, which gives the local scores of 60 and 98 expected below.
    const QString transcript = QStringLiteral("嗯") + QString(49, QChar(u'山'));
    const SpeechReport r =
        runTask(SpeechReporter::analyze(QStringLiteral("命题说话题目"), QStringLiteral("我的家乡"), transcript,
                                        quietMetrics(), DefaultPrompts::report(), client, onPartial));
    // Each partial holds all the text so far and not just the newest piece.
    EXPECT_EQ(partials, (QStringList{reply.left(cut), reply}));
    EXPECT_EQ(r.logic, (ReportDimension{80, QStringLiteral("有结论")}));
    EXPECT_EQ(r.filler, (ReportDimension{60, QStringLiteral("嗯较多")}));
    EXPECT_EQ(r.density, (ReportDimension{98, QStringLiteral("较满")}));
    EXPECT_EQ(r.focus, QStringLiteral("先停顿"));
    EXPECT_TRUE(server.requests()[0].json()["stream"].toBool());
    EXPECT_TRUE(
        sentPrompt(0).user.startsWith(QStringLiteral("【命题说话题目】\n我的家乡\n\n【口述转写】\n") + transcript));
}

// A handler may be passed whatever the profile says. It is then called a single time, with the
// complete reply.
TEST_F(ThroughClient, BriefReporterDecodesTheWholeReportFromAPlainProfile)
{
    // Some prose comes before the object and must be skipped, and the concise dimension is left
    // out on purpose.
    const QString reply = QStringLiteral(
        R"(好的：{"original_core":"收入增长","has_subject":true,"has_key_fact":true,)"
        R"("core":{"score":90,"comment":"准"},"accuracy":{"score":80,"comment":"对"},)"
        R"("thinking":["找主体"],"methods":[],"samples":[{"text":"居民收入增长百分之五点一","angle":"结果优先"}],)"
        R"("revision":{"text":"一季度居民收入增长百分之五点一","why":"补时间"},"focus":"再试试"})");
    server.enqueue(Reply::plain(200, completion(reply)));
    LLMClient client(profile(false), &session);
    QStringList partials;
    const PartialHandler onPartial = [&partials](const QString &text) { partials.append(text); };
    const BriefReport r = runTask(BriefReporter::analyze(kClientPassage, QStringLiteral("居民收入涨了"), quietMetrics(),
                                                         DefaultPrompts::reportBrief(), client, onPartial));
    // A profile that does not stream hands the whole reply over once.
    EXPECT_EQ(partials, QStringList{reply});
    // The missing dimension gets the mean of the two that were scored, (90 + 80) / 2 = 85, and an
    // empty comment.
    EXPECT_EQ(r.concise, (ReportDimension{85, QString()}));
    EXPECT_EQ(r.samples.size(), 1);
    // The revision is optional, so it has to be present before it is dereferenced.
    ASSERT_TRUE(r.revision);
    // The count is taken from the revised text itself, as the reply gives no length.
    EXPECT_EQ(r.revision->charCount(), 15);
    EXPECT_FALSE(server.requests()[0].json().contains(QStringLiteral("stream")));
    // The length limit is filled into the system prompt as well. A leftover placeholder would
    // reach the model as literal text.
    EXPECT_FALSE(sentPrompt(0).system.contains(QStringLiteral("{{limit}}")));
}
