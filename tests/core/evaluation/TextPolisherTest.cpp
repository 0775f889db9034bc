/*
 * Checks the polishing of a transcript through a real LLMClient that talks to a fake chat server
 * in the same process. Each test queues the server's replies, builds a client from the fixture's
 * profile, runs the polish task, and then looks at both the returned text and the request the
 * server recorded. Replies have to be queued before the task runs. Together the tests fix what
 * sets polishing apart from grading: plain text instead of JSON, a larger token limit, a longer
 * wait and no second attempt.
 */
#include "evaluation/TextPolisher.h"

#include "GraderTestUtil.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "support/ChatReplies.h"
#include "support/FakeChatServer.h"
#include "util/NetworkError.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lark;
using lark::test::completion;
using lark::test::errorOf;
using lark::test::FakeChatServer;
using lark::test::runTask;
using Reply = FakeChatServer::Reply;
using Step = FakeChatServer::Step;

namespace {

// The clients built in the tests are given a pointer to session, which belongs to the fixture and
// so outlives them.
class TextPolisherTest : public ::testing::Test {
protected:
    QNetworkAccessManager session;
    FakeChatServer server;

    LLMProfile profile() const
    {
        // The address is read from the running server, so every request made with this profile
        // lands there.
        LLMProfile p(QStringLiteral("P"), QStringLiteral("润色"), server.baseURL(), QStringLiteral("sk-polish"),
                     QStringLiteral("model-p"));
        // The polisher never streams, whatever the profile says.
        p.stream = true;
        return p;
    }
};

} // namespace

TEST_F(TextPolisherTest, SendsTheRenderedTemplateWithItsOwnLimits)
{
    // The padding mixes newlines and spaces on both sides, so stripping newlines alone would not
    // give the expected text.
    server.enqueue(Reply::plain(200, completion(QStringLiteral("\n\n今天完成了周报。\n\n下午参加了评审。\n  \n"))));
    LLMClient client(profile(), &session);
    const QString work = QStringLiteral("- 周报\n- 评审");
    const QString transcript = QStringLiteral("嗯今天完成了周报然后下午参加了评审");
    const QString text = runTask(TextPolisher::polish(work, transcript, DefaultPrompts::polish(), client));
    // Blank lines around the text go; the one between the paragraphs stays.
    EXPECT_EQ(text, QStringLiteral("今天完成了周报。\n\n下午参加了评审。"));

    // The size is asserted first because the lines below read element 0.
    ASSERT_EQ(server.requests().size(), 1u);
    const QJsonObject body = server.requests()[0].json();
    // The exact key list shows that no "stream" key is sent, even though the profile asks for
    // streaming.
    EXPECT_EQ(body.keys(), (QStringList{"max_tokens", "messages", "model", "temperature"}));
    // Polishing returns the whole text rather than a short verdict, and has its own limit of 8192
    // tokens.
    EXPECT_EQ(body["max_tokens"].toInteger(), 8192);
    EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.3);
    EXPECT_EQ(body["model"].toString(), QStringLiteral("model-p"));
    EXPECT_EQ(body["messages"].toArray(),
              (QJsonArray{QJsonObject{{"role", "system"}, {"content", DefaultPrompts::polish().system}},
                          QJsonObject{{"role", "user"},
                                      {"content", QStringLiteral("【工作内容素材】\n") + work
                                                      + QStringLiteral("\n\n【口述转写】\n") + transcript}}}));
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer sk-polish");
}

// Two edge cases in one run: a template that leaves out the notes, and a reply made up only of
// whitespace. The second yields an empty string and not an error, so callers must be ready for
// one.
TEST_F(TextPolisherTest, WorksWithoutNotesInTheTemplateAndWithAnEmptyReply)
{
    server.enqueue(Reply::plain(200, completion(QStringLiteral(" \n\t"))));
    LLMClient client(profile(), &session);
    // Only {{transcript}} appears in the template, so the notes have no place to go and must not
    // be added some other way.
    const PromptTemplate onlyTranscript(QStringLiteral("润色"), QStringLiteral("{{transcript}}"));
    EXPECT_EQ(runTask(TextPolisher::polish(QStringLiteral("秘密笔记"), QStringLiteral("转写"), onlyTranscript, client)),
              QString());
    const QJsonArray messages = server.requests()[0].json()["messages"].toArray();
    EXPECT_EQ(messages[1].toObject()["content"].toString(), QStringLiteral("转写"));
    // Searching the raw body covers the system message and any other field, not only the user
    // message checked above.
    EXPECT_FALSE(server.requests()[0].body.contains("秘密笔记"));
}

TEST_F(TextPolisherTest, WaitsLongerThanAGradingRequest)
{
    // The reply is held back well past the grading limit set below; a polish
    // request that used that limit would time out.
    Reply slow;
    // Nothing is sent until gate 1 is opened, and then the whole completion goes out in one piece.
    slow.body = {Step::waitFor(1), Step::send(completion(QStringLiteral("润色好了")))};
    server.enqueue(slow);
    LLMClient client(profile(), &session);
    LLMClient::Limits limits;
    // Both limits are lowered, so the test holds whichever of the two a polish request might
    // wrongly pick up.
    limits.plain = std::chrono::milliseconds(100);
    limits.stream = std::chrono::milliseconds(100);
    client.setLimits(limits);
    // The timer is armed before the task starts and fires while it waits. At 600 ms the reply
    // comes six times later than the 100 ms limits.
    QTimer::singleShot(600, [this] { server.open(1); });
    EXPECT_EQ(
        runTask(TextPolisher::polish(QStringLiteral("笔记"), QStringLiteral("转写"), DefaultPrompts::polish(), client)),
        QStringLiteral("润色好了"));
    // Confirms that the timer released the reply, not a gate that gave up waiting.
    EXPECT_FALSE(server.gateTimedOut());
}

// A server error reaches the caller after a single request, with the status and body in its
// message.
TEST_F(TextPolisherTest, PassesFailuresOnWithoutRetrying)
{
    server.enqueue(Reply::plain(500, "overloaded"));
    // A second attempt would receive this reply and succeed, so the error below also proves that
    // none was made.
    server.enqueue(Reply::plain(200, completion(QStringLiteral("不该用到"))));
    LLMClient client(profile(), &session);
    const auto error = errorOf<LLMError>(
        TextPolisher::polish(QStringLiteral("笔记"), QStringLiteral("转写"), DefaultPrompts::polish(), client));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("API 请求失败 (500): overloaded"));
    EXPECT_EQ(server.requests().size(), 1u);

    LLMProfile none = profile();
    // A base URL of nothing but spaces counts as missing, so the check cannot be a plain test for
    // an empty string.
    none.baseURL = QStringLiteral("  ");
    LLMClient unconfigured(none, &session);
    const auto missing = errorOf<LLMError>(
        TextPolisher::polish(QStringLiteral("笔记"), QStringLiteral("转写"), DefaultPrompts::polish(), unconfigured));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), LLMError::Kind::endpointMissing);
}
