// The connection test of the profile page against a chat server on the
// loopback: its two fields, one test at a time, and the copy it works on.
#include "state/ConnectionTest.h"
#include "support/ChatReplies.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/FieldLog.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lark::test {
namespace {

using Reply = FakeChatServer::Reply;
using Step = FakeChatServer::Step;

// Each test gets a fresh fixture. The server is declared before the connection test and so
// outlives it on destruction.
class ProfileConnectionTestTest : public ::testing::Test {
protected:
    FakeChatServer server;
    ProfileConnectionTest test;

    LLMProfile profile(const QString &key = QStringLiteral("sk-test")) const
    {
        return LLMProfile(QStringLiteral("A"), QStringLiteral("云"), server.baseURL(), key, QStringLiteral("m"));
    }
    // Runs the event loop until the test is over. False means that it was still running when the
    // wait gave up, so callers assert on it.
    bool finished()
    {
        return waitUntil([this] { return !test.testing(); });
    }
};

TEST_F(ProfileConnectionTestTest, ASuccessfulTestSaysSo)
{
    server.enqueue(plainReply(QStringLiteral("OK")));
    // The fixture's member is also called test, but a name before :: is looked up only among
    // namespaces and types, so this still finds the namespace.
    test::FieldLog<ProfileConnectionTest> spy(test);
    ASSERT_TRUE(test.start(profile()));
    EXPECT_TRUE(test.testing());
    EXPECT_EQ(test.result(), std::nullopt);
    ASSERT_TRUE(finished());
    EXPECT_EQ(test.result(), QStringLiteral("✓ 连接成功"));
    EXPECT_TRUE(ProfileConnectionTest::isSuccess(*test.result()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().header("authorization"), "Bearer sk-test");
    // Testing on, result set, testing off: the result is there when the
    // button comes back.
    ASSERT_EQ(spy.size(), 3);
    // With three notices in all, start() announced no Result: there was no earlier one to clear.
    EXPECT_EQ(spy.fields().at(1), ProfileConnectionTest::Field::Result);
    EXPECT_EQ(spy.fields().at(2), ProfileConnectionTest::Field::Testing);
}

TEST_F(ProfileConnectionTestTest, FailuresShowTheErrorAndCanBeRepeated)
{
    // A case without a reply queues nothing on the server. An empty expected text means that only
    // the mark and some text behind it are checked, not the wording.
    const struct {
        const char *name;
        std::optional<Reply> reply;
        QString baseURL;
        QString expected;
    } cases[] = {
        {"401", Reply::plain(401, R"({"error":"bad key"})"), server.baseURL(),
         QStringLiteral(R"(✗ API 请求失败 (401): {"error":"bad key"})")},
        {"garbage", Reply::plain(200, "<html>hi</html>", "text/html"), server.baseURL(),
         QStringLiteral("✗ API 返回格式无法解析")},
        {"no address", std::nullopt, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            server.enqueue(*c.reply);
        LLMProfile p = profile();
        p.baseURL = c.baseURL;
        ASSERT_TRUE(test.start(p));
        ASSERT_TRUE(finished());
        ASSERT_TRUE(test.result().has_value());
        EXPECT_TRUE(test.result()->startsWith(QStringLiteral("✗ ")));
        // The mark and its space are two characters, so a longer result has a message behind them.
        EXPECT_GT(test.result()->size(), 2);
        EXPECT_FALSE(ProfileConnectionTest::isSuccess(*test.result()));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(*test.result(), c.expected);
        }
    }
    // The same object, after three failures, must still be able to succeed and replace the old
    // error.
    server.enqueue(plainReply(QStringLiteral("OK")));
    ASSERT_TRUE(test.start(profile()));
    ASSERT_TRUE(finished());
    EXPECT_EQ(test.result(), QStringLiteral("✓ 连接成功"));
    test.clearResult();
    EXPECT_EQ(test.result(), std::nullopt);
}

TEST_F(ProfileConnectionTestTest, OneTestAtATimeOnItsOwnCopy)
{
    // The body is held at gate 1 until server.open(1), which keeps the first test running for as
    // long as the checks need.
    Reply gated = Reply::plain(200, QByteArray());
    gated.body = {Step::waitFor(1), Step::send(completion(QStringLiteral("OK")))};
    server.enqueue(gated);
    LLMProfile p = profile(QStringLiteral("sk-first"));
    ASSERT_TRUE(test.start(p));
    // The edit comes after start(), and the server still sees sk-first below, so the running test
    // does not read the caller's profile.
    p.apiKey = QStringLiteral("sk-edited");
    EXPECT_FALSE(test.start(p)); // refused while the first runs
    ASSERT_TRUE(waitUntil([this] { return server.requests().size() == 1; }));
    server.open(1);
    ASSERT_TRUE(finished());
    EXPECT_EQ(test.result(), QStringLiteral("✓ 连接成功"));
    // One request in all: the refused start sent nothing.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().header("authorization"), "Bearer sk-first");
    // The reply was released by open(1) and not by the gate's own time limit.
    EXPECT_FALSE(server.gateTimedOut());
}

TEST_F(ProfileConnectionTestTest, ATestWhosePageIsGoneEndsQuietly)
{
    Reply gated = Reply::plain(200, QByteArray());
    gated.body = {Step::waitFor(1), Step::send(completion(QStringLiteral("OK")))};
    server.enqueue(gated);
    // Made on the heap so that it can be destroyed in the middle of its run, while the fixture's
    // own object stays for the second test.
    auto *closed = new ProfileConnectionTest;
    ASSERT_TRUE(closed->start(profile()));
    ASSERT_TRUE(waitUntil([this] { return server.requests().size() == 1; }));
    delete closed; // the page closed while its request is out
    server.open(1);

    // The next test runs as usual while the first one's reply comes in.
    server.enqueue(plainReply(QStringLiteral("OK")));
    ASSERT_TRUE(test.start(profile()));
    ASSERT_TRUE(finished());
    EXPECT_EQ(test.result(), QStringLiteral("✓ 连接成功"));
    EXPECT_FALSE(server.gateTimedOut());
}

TEST_F(ProfileConnectionTestTest, RepliesThatNeverEndOrNeverComeEndTheTestWithOneMessage)
{
    // Small limits let each case end quickly, and two of them appear in the messages: 1'000 ms as
    // 1 秒 and 64 * 1024 bytes as 64 KB.
    ChatLimits limits;
    limits.testConnection = std::chrono::milliseconds(400);
    limits.testConnectionExchange = std::chrono::milliseconds(1'000);
    limits.replyBytes = 64 * 1024;
    test.setLimits(limits);
    Reply endless;
    // Blocks of 4096 bytes reach the limit of 65536 after 16 of them, so size ends this reply
    // before time does.
    endless.body = {Step::send("{\"choices\":[{\"message\":{\"content\":\""), Step::endless(QByteArray(4096, 'x'))};
    Reply dripping;
    // A space every 20 ms makes about 50 bytes in a second, far below the size limit. The pauses
    // also stay below 400 ms, so what ends this reply is the limit of 1'000 ms on the whole
    // exchange.
    dripping.body = {Step::send("{\"choices\":"), Step::endless(" ", std::chrono::milliseconds(20))};
    const struct {
        const char *name;
        Reply reply;
        QString expected;
    } cases[] = {
        {"never ends", endless, QStringLiteral("✗ 模型的回复超过 64 KB，已停止接收")},
        {"drips", dripping, QStringLiteral("✗ 模型的回复 1 秒还没有结束，已停止等待")},
        {"never answers", Reply::silent(), QStringLiteral("✗ 请求超时。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        ASSERT_TRUE(test.start(profile()));
        ASSERT_TRUE(finished());
        EXPECT_EQ(test.result(), c.expected);
    }
}

} // namespace
} // namespace lark::test
