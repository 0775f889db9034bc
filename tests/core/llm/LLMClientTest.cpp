/*
 * Drives LLMClient against a scripted fake chat server and checks both ends of the exchange: the
 * request the server recorded and the text, partial texts or typed error the caller got. A test
 * queues its replies with enqueue before it starts the chat, and the server hands them out in that
 * order, one per request. runTask then runs the returned coroutine to its end. Failures come in
 * families that the tests keep apart: LLMError for what the client makes of a reply or a limit,
 * NetworkError for transport trouble, CancelledError for a cancelled token. Time and size limits
 * are shrunk through setLimits so that endless or silent servers end quickly.
 */
#include "llm/LLMClient.h"
#include "llm/LLMError.h"
#include "support/ChatReplies.h"
#include "support/CoroTest.h"
#include "support/Errors.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/TextFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::completion;
using lark::test::FakeChatServer;
using lark::test::runTask;
using lark::test::streamEvent;
using lark::test::utf8;
using lark::test::waitUntil;
using Step = FakeChatServer::Step;
using Reply = FakeChatServer::Reply;

namespace {

// Stands in for the local model server: hands out a fixed endpoint (or a
// scripted failure) and counts acquires and releases.
class CountingLocalServer : public LocalServerAccess {
public:
    LocalEndpoint endpoint;
    // When set, acquire throws this instead of handing out the endpoint. Tests change it, and the
    // endpoint, while a client already holds a pointer to this object, so the next chat sees the
    // new value.
    std::optional<LLMError> failure;
    int acquires = 0;
    int releases = 0;
    // The arguments of the latest acquire; an earlier call's values are overwritten.
    QString file;
    bool thinking = false;

    // The count goes up before the failure is thrown, so a failed acquire still shows in acquires.
    // As this is a coroutine, the exception is kept in the task and reaches the caller when the
    // task is awaited.
    QCoro::Task<LocalEndpoint> acquire(QString f, bool t, CancelToken *) override
    {
        ++acquires;
        file = f;
        thinking = t;
        if (failure)
            throw *failure;
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        co_return LocalEndpoint(endpoint);
    }
    QCoro::Task<void> release() override
    {
        ++releases;
        co_return;
    }
};

// Runs a task that is expected to fail and returns its LLMError by value, so a test can read kind,
// status and detail without a try block. If errorOf comes back empty, badResponse takes its place
// and there is still an object to read.
template <class T>
LLMError llmError(QCoro::Task<T> task)
{
    return test::errorOf<LLMError>(std::move(task)).value_or(LLMError::badResponse());
}

// GoogleTest builds a new fixture for each test, so the server's request list starts empty and
// counts such as the one in onlyRequest hold per test. Inside one test with a table of cases the
// server is shared, and its requests and byte counts add up from case to case.
class LLMClientTest : public ::testing::Test {
protected:
    QNetworkAccessManager session;
    FakeChatServer server;
    PromptPair prompt{utf8("系统提示"), utf8("用户内容")};

    // A cloud profile pointing at the fake server. The base address already ends in /v1, which is
    // why the recorded path is /v1/chat/completions once the client has added its part.
    LLMProfile profile(const QString &key = utf8("sk-test"), bool stream = true) const
    {
        LLMProfile p(utf8("P"), utf8("name"), server.baseURL(), key, utf8("model-x"));
        p.stream = stream;
        return p;
    }

    // Uses EXPECT because the ASSERT macros return without a value and can't stand in a function
    // that returns one. With no request recorded, an empty Request goes back, so the caller's
    // checks fail instead of reading the front of an empty list. Call it before a second request
    // is sent, or the count no longer matches.
    FakeChatServer::Request onlyRequest() const
    {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? FakeChatServer::Request{} : requests.front();
    }
};

} // namespace

TEST(LLMClientURL, TrimsAndDropsTrailingSlashes)
{
    const struct {
        const char *base;
        const char *url; // nullptr: no address
    } cases[] = {
        {"https://h/v1", "https://h/v1/chat/completions"},
        {"https://h/v1///", "https://h/v1/chat/completions"},
        {" \n https://h/v1/ \t", "https://h/v1/chat/completions"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/chat/completions"},
        {"", nullptr},
        {"   ", nullptr},
        {"///", nullptr},
        {"http://", nullptr},
        {"http://[::1", nullptr},
    };
    for (const auto &c : cases) {
        LLMProfile p;
        p.baseURL = utf8(c.base);
        const auto url = LLMClient::url(p);
        if (c.url) {
            // A missing address turns into an empty QUrl here, so the row fails with an empty
            // string to compare instead of an access to an empty optional.
            EXPECT_EQ(url.value_or(QUrl()).toString(), utf8(c.url)) << c.base;
        } else {
            EXPECT_FALSE(url.has_value()) << c.base;
        }
    }
}

TEST_F(LLMClientTest, PlainRequestCarriesExactlyTheWireFields)
{
    server.enqueue(Reply::plain(200, completion("好的")));
    // The profile asks for streaming on purpose: the overload without a callback must take the
    // plain road all the same. Leaving out the other arguments also pins the defaults, 2048 tokens
    // and temperature 0.3.
    LLMClient client(profile(utf8("sk-test"), true), &session);
    EXPECT_EQ(runTask(client.chat(prompt)), utf8("好的"));

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("content-type"), "application/json");
    const QJsonObject body = request.json();
    // No "stream" on the plain road, whatever the profile says.
    EXPECT_EQ(body.keys(), (QStringList{utf8("max_tokens"), utf8("messages"), utf8("model"), utf8("temperature")}));
    EXPECT_EQ(body.value(utf8("model")).toString(), utf8("model-x"));
    EXPECT_EQ(body.value(utf8("max_tokens")).toInteger(), 2048);
    EXPECT_DOUBLE_EQ(body.value(utf8("temperature")).toDouble(), 0.3);
    // Arrays compare in order, so the system message has to come before the user message.
    EXPECT_EQ(body.value(utf8("messages")).toArray(),
              (QJsonArray{QJsonObject{{utf8("role"), utf8("system")}, {utf8("content"), utf8("系统提示")}},
                          QJsonObject{{utf8("role"), utf8("user")}, {utf8("content"), utf8("用户内容")}}}));
}

// An empty key doesn't drop the header: the word "none" is sent in its place. The explicit
// arguments, 100 tokens and temperature 0.7, must replace the defaults in the body.
TEST_F(LLMClientTest, EmptyKeySendsBearerNone)
{
    server.enqueue(Reply::plain(200, completion("x")));
    LLMClient client(profile(utf8("")), &session);
    runTask(client.chat(prompt, 100, 0.7, 30));
    const auto request = onlyRequest();
    EXPECT_EQ(request.header("authorization"), "Bearer none");
    EXPECT_EQ(request.json().value(utf8("max_tokens")).toInteger(), 100);
    EXPECT_DOUBLE_EQ(request.json().value(utf8("temperature")).toDouble(), 0.7);
}

// The probe carries a single user message and no system prompt, with 2 tokens and temperature 0,
// so it costs next to nothing. The body is read before the second call because onlyRequest expects
// exactly one request so far.
TEST_F(LLMClientTest, TestConnectionSendsOneTinyRequestAndTimesOut)
{
    server.enqueue(Reply::plain(200, completion("OK")));
    LLMClient client(profile(), &session);
    runTask(client.testConnection());
    const QJsonObject body = onlyRequest().json();
    EXPECT_EQ(body.value(utf8("messages")).toArray(),
              QJsonArray{QJsonObject({{utf8("role"), utf8("user")}, {utf8("content"), utf8("OK")}})});
    EXPECT_EQ(body.value(utf8("max_tokens")).toInteger(), 2);
    EXPECT_EQ(body.value(utf8("temperature")).toDouble(), 0.0);

    // The second probe gets no answer at all. The limit of 300 ms is set on the existing client,
    // which shows that setLimits takes effect for the next request without building a new client.
    server.enqueue(Reply::silent());
    LLMClient::Limits limits;
    limits.testConnection = std::chrono::milliseconds(300);
    client.setLimits(limits);
    try {
        runTask(client.testConnection());
        ADD_FAILURE() << "a silent server must time out";
    } catch (const NetworkError &e) {
        EXPECT_EQ(e.kind(), NetworkError::Kind::timedOut);
        EXPECT_EQ(e.message(), utf8("请求超时。"));
    }
}

// Each row either has a text, meaning success, or a kind and status to compare. The optional tells
// a successful empty reply ("") from a failure, and an empty message means that the wording isn't
// checked in that row.
TEST_F(LLMClientTest, PlainReplies)
{
    // Longer than the 2001 bytes that a failed streaming call keeps, to show that the plain road
    // doesn't shorten the body in the same way.
    QByteArray longBody(3000, 'x');
    const struct {
        const char *name;
        Reply reply;
        std::optional<const char *> text;
        LLMError::Kind kind;
        int status;
        QString message;
    } cases[] = {
        {"201 is success", Reply::plain(201, completion("建好了")), "建好了", {}, 0, {}},
        {"empty content", Reply::plain(200, completion("")), "", {}, 0, {}},
        {"content kept as sent", Reply::plain(200, completion(utf8("  两边有空格\n"))), "  两边有空格\n", {}, 0, {}},
        {"no choices",
         Reply::plain(200, "{\"choices\":[]}"),
         {},
         LLMError::Kind::badResponse,
         0,
         utf8("API 返回格式无法解析")},
        {"null content",
         Reply::plain(200, "{\"choices\":[{\"message\":{\"content\":null}}]}"),
         {},
         LLMError::Kind::badResponse,
         0,
         {}},
        {"without choices", Reply::plain(200, "{\"id\":1}"), {}, LLMError::Kind::badResponse, 0, {}},
        {"not JSON", Reply::plain(200, "<html>hi</html>", "text/html"), {}, LLMError::Kind::badResponse, 0, {}},
        {"300", Reply::plain(300, "choose"), {}, LLMError::Kind::http, 300, utf8("API 请求失败 (300): choose")},
        {"401 with its body",
         Reply::plain(401, "{\"error\":\"bad key\"}"),
         {},
         LLMError::Kind::http,
         401,
         utf8("API 请求失败 (401): {\"error\":\"bad key\"}")},
        {"500 with a long body, kept whole",
         Reply::plain(500, longBody),
         {},
         LLMError::Kind::http,
         500,
         utf8("API 请求失败 (500): ") + QString::fromLatin1(longBody)},
        {"invalid UTF-8 body",
         Reply::plain(502, "ok\xff"),
         {},
         LLMError::Kind::http,
         502,
         utf8("API 请求失败 (502): ")},
    };
    // Statuses 201 and 300 mark the edges: the first counts as success, the second is already an
    // http error. In the last row one invalid byte makes the whole body unusable as text, so the
    // message stops after the colon and the space, and even the readable "ok" is gone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        LLMClient client(profile(), &session);
        if (c.text) {
            EXPECT_EQ(runTask(client.chat(prompt)), utf8(*c.text));
            continue;
        }
        const LLMError e = llmError(client.chat(prompt));
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.status(), c.status);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Both overloads must notice the missing address before they touch the network. The empty request
// list at the end covers all six calls, two for each of the three addresses.
TEST_F(LLMClientTest, MissingEndpointSendsNothing)
{
    for (const char *base : {"", "   \n", "/"}) {
        LLMProfile p = profile();
        p.baseURL = utf8(base);
        LLMClient client(p, &session);
        EXPECT_EQ(llmError(client.chat(prompt)).kind(), LLMError::Kind::endpointMissing) << base;
        EXPECT_EQ(llmError(client.chat(prompt, [](const QString &) {})).kind(), LLMError::Kind::endpointMissing);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LLMClientTest, TrailingSlashesReachTheSamePath)
{
    server.enqueue(Reply::plain(200, completion("x")));
    LLMProfile p = profile();
    p.baseURL += utf8("///");
    LLMClient client(p, &session);
    runTask(client.chat(prompt));
    EXPECT_EQ(onlyRequest().path, "/v1/chat/completions");
}

TEST_F(LLMClientTest, TransportFailuresPassThroughAsNetworkErrors)
{
    LLMProfile p = profile();
    {
        // The inner server picks an address and is destroyed at the end of the block, so nobody
        // listens there when the client connects. The address has to be copied out before that.
        FakeChatServer gone;
        p.baseURL = gone.baseURL();
    }
    LLMClient client(p, &session);
    try {
        runTask(client.chat(prompt));
        ADD_FAILURE() << "nobody listens";
    } catch (const NetworkError &e) {
        EXPECT_EQ(e.kind(), NetworkError::Kind::cannotConnectToHost);
        EXPECT_EQ(e.message(), utf8("无法连接服务器。"));
    }
}

// The 302 points to a second server at another address, with a reply ready there. Its request list
// must stay empty: following the redirect would hand the Authorization header to a host the user
// never configured. Which error the caller gets is left open, as long as it is a LarkError.
TEST_F(LLMClientTest, RedirectsElsewhereAreNotFollowedWithTheKey)
{
    FakeChatServer elsewhere;
    elsewhere.enqueue(Reply::plain(200, completion("stolen")));
    Reply redirect = Reply::plain(302, "");
    redirect.extraHeaders = "Location: " + elsewhere.baseURL().toUtf8() + "/chat/completions\r\n";
    server.enqueue(redirect);
    LLMClient client(profile(), &session);
    EXPECT_THROW(runTask(client.chat(prompt)), LarkError);
    EXPECT_TRUE(elsewhere.requests().empty());
}

// The callback gets the text joined so far, not the new piece: "A", then "AB". The first event has
// just a role and so causes no callback, the line starting with a colon is a server-sent-events
// comment, and the second fragment has no space after "data:", which the format allows.
TEST_F(LLMClientTest, StreamDeliversTheWholeTextSoFar)
{
    server.enqueue(Reply::events({
        Step::send("data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n: keep-alive\n"),
        Step::send(streamEvent("A")),
        Step::send("data:{\"choices\":[{\"delta\":{\"content\":\"B\"}}]}\n\n"),
        Step::send("data: [DONE]\n\n"),
    }));
    LLMClient client(profile(), &session);
    QStringList partials;
    EXPECT_EQ(runTask(client.chat(prompt, [&partials](const QString &t) { partials.append(t); })), utf8("AB"));
    EXPECT_EQ(partials, (QStringList{utf8("A"), utf8("AB")}));

    const QJsonObject body = onlyRequest().json();
    // The four fields of a plain request plus "stream".
    EXPECT_EQ(body.size(), 5);
    EXPECT_EQ(body.value(utf8("stream")), QJsonValue(true));
    EXPECT_EQ(body.value(utf8("max_tokens")).toInteger(), 2048);
    EXPECT_DOUBLE_EQ(body.value(utf8("temperature")).toDouble(), 0.3);
    EXPECT_EQ(body.value(utf8("messages")).toArray().at(0).toObject().value(utf8("role")).toString(), utf8("system"));
}

TEST_F(LLMClientTest, PartialTextArrivesBeforeTheStreamGoesOn)
{
    // Each piece is held back until the client has shown the text before
    // it: a line ended by a lone CR must be passed on at once, and an LF
    // arriving later in its own write does not make another line. The
    // multi-byte character is cut between writes too.
    server.enqueue(Reply::events({
        Step::send(streamEvent("甲").chopped(2) + "\r"),
        Step::waitFor(1),
        Step::send("\ndata: {\"choices\":[{\"delta\":{\"content\":\"\xe4\xb9"),
        Step::send("\x99\"}}]}\r\n"),
        Step::waitFor(2),
        Step::send("data: [DO"),
        Step::send("NE]\r\n"),
    }));
    LLMClient client(profile(), &session);
    QStringList partials;
    const QString text = runTask(client.chat(prompt, [&](const QString &t) {
        partials.append(t);
        // Opens the gate with the number of texts seen: 1 lets the server go past waitFor(1), 2
        // past waitFor(2). A client that held a finished line back until more data came would
        // never open the gate, and gateTimedOut would report it.
        server.open(int(partials.size()));
    }));
    EXPECT_EQ(text, utf8("甲乙"));
    EXPECT_EQ(partials, (QStringList{utf8("甲"), utf8("甲乙")}));
    EXPECT_FALSE(server.gateTimedOut());
}

// [DONE] isn't required: a stream that just ends after some text is a success. A stream with no
// text at all is a badResponse. If the server answers with ordinary JSON, the whole content goes
// to the callback once, even when it is empty, whereas a body without choices fails with no
// callback.
TEST_F(LLMClientTest, StreamEdgeCases)
{
    const struct {
        const char *name;
        Reply reply;
        std::optional<const char *> text;
        QStringList partials;
    } cases[] = {
        {"ends without DONE",
         Reply::events({Step::send(streamEvent("A")), Step::send(streamEvent("B"))}),
         "AB",
         {utf8("A"), utf8("AB")}},
        {"only DONE", Reply::events({Step::send("data: [DONE]\n\n")}), {}, {}},
        {"server ignores stream", Reply::plain(200, completion("整段回答")), "整段回答", {utf8("整段回答")}},
        {"server ignores stream, empty content", Reply::plain(200, completion("")), "", {utf8("")}},
        {"server ignores stream, no choices", Reply::plain(200, "{\"choices\":[]}"), {}, {}},
        {"201 stream",
         [] {
             Reply r = Reply::events({Step::send(streamEvent("C"))});
             r.status = 201;
             return r;
         }(),
         "C",
         {utf8("C")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        LLMClient client(profile(), &session);
        QStringList partials;
        // The callback refers to partials, which is declared before the task and so outlives it.
        // The task is moved into runTask or llmError because a QCoro task can't be copied.
        auto task = client.chat(prompt, [&partials](const QString &t) { partials.append(t); });
        if (c.text) {
            EXPECT_EQ(runTask(std::move(task)), utf8(*c.text));
        } else {
            EXPECT_EQ(llmError(std::move(task)).kind(), LLMError::Kind::badResponse);
        }
        EXPECT_EQ(partials, c.partials);
    }
}

TEST_F(LLMClientTest, FailedStreamKeepsAtMost2001BytesOfTheBody)
{
    // 1999 ASCII bytes, then 3-byte characters: byte 2001 falls inside the
    // first one, so the kept bytes are not valid UTF-8.
    QByteArray cutInside(1999, 'e');
    while (cutInside.size() < 10'000)
        cutInside += "\xe9\x94\x99"; // 错
    QByteArray ascii(10'000, 'z');
    // One letter near the start differs, so keeping 2001 bytes from the end of the body would not
    // pass as keeping the first 2001.
    ascii[5] = 'A';
    const struct {
        const char *name;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"cut inside a character", cutInside, QString()},
        {"ASCII", ascii, QString::fromLatin1(ascii.left(2001))},
        {"short", "{\"error\":\"失败\"}", utf8("{\"error\":\"失败\"}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(Reply::plain(500, c.body));
        LLMClient client(profile(), &session);
        bool called = false;
        const LLMError e = llmError(client.chat(prompt, [&called](const QString &) { called = true; }));
        EXPECT_EQ(e.kind(), LLMError::Kind::http);
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.detail(), c.expected);
        EXPECT_FALSE(called);
    }
}

// Text that has already arrived doesn't turn a broken stream into a success: the caller still gets
// the NetworkError, with a kind that tells a lost connection from a silent one. The last row never
// sends a body byte, so the time limit must also cover the wait after the response head.
TEST_F(LLMClientTest, DroppedOrStalledStreamsFailWithTransportErrors)
{
    LLMClient::Limits limits;
    limits.stream = std::chrono::milliseconds(300);
    const struct {
        const char *name;
        std::vector<Step> steps;
        NetworkError::Kind kind;
    } cases[] = {
        {"dropped after some text",
         {Step::send(streamEvent("A")), Step::drop()},
         NetworkError::Kind::networkConnectionLost},
        {"stalled after some text", {Step::send(streamEvent("A")), Step::stall()}, NetworkError::Kind::timedOut},
        {"stalled after the head", {Step::stall()}, NetworkError::Kind::timedOut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sent without chunks: Qt does not always notice a connection that
        // ends inside a chunk, but always one that ends short of the
        // announced length.
        Reply reply = Reply::events(c.steps);
        reply.chunked = false;
        server.enqueue(reply);
        LLMClient client(profile(), &session);
        client.setLimits(limits);
        try {
            runTask(client.chat(prompt, [](const QString &) {}));
            ADD_FAILURE() << "the stream must fail";
        } catch (const NetworkError &e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
}

// The fourth argument is the idle time-out in seconds. Here it is 0.3, and no limits are set on
// the client, so this value alone is what the test changes.
TEST_F(LLMClientTest, PlainIdleTimeoutIsTheCallersValue)
{
    server.enqueue(Reply::silent());
    LLMClient client(profile(), &session);
    try {
        runTask(client.chat(prompt, 10, 0.1, 0.3));
        ADD_FAILURE() << "a silent server must time out";
    } catch (const NetworkError &e) {
        EXPECT_EQ(e.kind(), NetworkError::Kind::timedOut);
    }
}

// The profile can switch streaming off even when a callback is given. The request then goes out in
// the plain form, without the "stream" field, and the callback runs once with the complete text.
TEST_F(LLMClientTest, NonStreamingProfileHandsTheWholeReplyOnce)
{
    server.enqueue(Reply::plain(200, completion("一次")));
    LLMClient client(profile(utf8("k"), false), &session);
    QStringList partials;
    EXPECT_EQ(runTask(client.chat(prompt, [&partials](const QString &t) { partials.append(t); })), utf8("一次"));
    EXPECT_EQ(partials, QStringList{utf8("一次")});
    EXPECT_FALSE(onlyRequest().json().contains(utf8("stream")));
}

// The callback cancels the token while the exchange is still running, and the server stalls after
// "A". The error must be CancelledError; a stall that ran into its time limit would show up as a
// NetworkError instead. The token is declared before the client, so it outlives the client that
// points to it.
TEST_F(LLMClientTest, CancellationAbortsTheStream)
{
    server.enqueue(Reply::events({Step::send(streamEvent("A")), Step::stall()}));
    CancelToken token;
    LLMClient client(profile(), &session);
    client.setCancelToken(&token);
    EXPECT_THROW(runTask(client.chat(prompt, [&token](const QString &) { token.cancel(); })), CancelledError);
    // A cancelled token ends the next request before it waits.
    server.enqueue(Reply::plain(200, completion("late")));
    EXPECT_THROW(runTask(client.chat(prompt)), CancelledError);
}

// For a local profile the address and key come from acquire, and the profile's own are ignored.
// The model name still comes from the profile and serves twice: as the file to acquire and as the
// model in the body. The thinking flag goes to acquire and isn't sent in the request. Every
// successful acquire is paired with one release, also when the reply is an error such as the 401.
TEST_F(LLMClientTest, LocalProfilesUseTheServerEndpointAndReleaseOnce)
{
    CountingLocalServer local;
    local.endpoint = {server.baseURL(), utf8("LOCAL-KEY")};
    LLMProfile p = profile(utf8("cloud-key"));
    p.baseURL = utf8("https://ignored.example/v1");
    p.local = true;
    p.thinking = true;
    p.model = utf8("Qwen3-4B-Q4_K_M.gguf");

    server.enqueue(Reply::plain(200, completion("本地")));
    server.enqueue(Reply::events({Step::send(streamEvent("流"))}));
    server.enqueue(Reply::plain(401, "no"));
    LLMClient client(p, &session, &local);
    EXPECT_EQ(runTask(client.chat(prompt)), utf8("本地"));
    EXPECT_EQ(runTask(client.chat(prompt, [](const QString &) {})), utf8("流"));
    EXPECT_EQ(llmError(client.chat(prompt)).kind(), LLMError::Kind::http);
    EXPECT_EQ(local.acquires, 3);
    EXPECT_EQ(local.releases, 3);
    EXPECT_EQ(local.file, utf8("Qwen3-4B-Q4_K_M.gguf"));
    EXPECT_TRUE(local.thinking);
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.header("authorization"), "Bearer LOCAL-KEY");
        EXPECT_EQ(request.json().value(utf8("model")).toString(), utf8("Qwen3-4B-Q4_K_M.gguf"));
        EXPECT_FALSE(request.json().contains(utf8("thinking")));
    }

    // An unusable endpoint is found after the acquire, and still released.
    local.endpoint = {utf8("  "), utf8("K")};
    EXPECT_EQ(llmError(client.chat(prompt)).kind(), LLMError::Kind::endpointMissing);
    EXPECT_EQ(local.releases, 4);

    // A failed acquire is the result, with nothing to release.
    local.failure = LLMError::localModelMissing(utf8("Qwen3-4B-Q4_K_M.gguf"));
    for (bool streamed : {false, true}) {
        const LLMError e =
            streamed ? llmError(client.chat(prompt, [](const QString &) {})) : llmError(client.chat(prompt));
        EXPECT_EQ(e.kind(), LLMError::Kind::localModelMissing);
    }
    // Three chats that reached the server, one with the blank endpoint and two with the failing
    // acquire make 6 acquires. The last two had nothing to give back, so the releases stay at 4.
    EXPECT_EQ(local.acquires, 6);
    EXPECT_EQ(local.releases, 4);
    EXPECT_EQ(server.requests().size(), 3u);
}

namespace {

// A stream event the way real servers send it: every fragment wrapped in
// the full envelope of ids, model name and finish reason.
QByteArray envelopedEvent(const QString &fragment)
{
    // Writes the fragment as a JSON string with correct quoting and escaping. QJsonDocument takes
    // an array or object at the top, so the fragment is wrapped in an array: 语 becomes ["语"], then
    // sliced(1) and chopped(1) take the brackets off and leave "语" with its quotes.
    return "data: {\"id\":\"chatcmpl-9b1c7e2f4a\",\"object\":\"chat.completion.chunk\",\"created\":1736412345,"
           "\"model\":\"qwen2.5-7b-instruct-q4_k_m\",\"system_fingerprint\":\"b4567-1a2b3c4d\",\"choices\":[{"
           "\"index\":0,\"delta\":{\"content\":"
         + QJsonDocument(QJsonArray{fragment}).toJson(QJsonDocument::Compact).sliced(1).chopped(1)
         + "},\"logprobs\":null,\"finish_reason\":null}]}\n\n";
}

LLMClient::Limits smallLimits()
{
    LLMClient::Limits limits;
    // 262,144 bytes, which the error message shows as 256 KB. The other limits keep their
    // defaults.
    limits.replyBytes = 256 * 1024;
    return limits;
}

} // namespace

TEST_F(LLMClientTest, EndlessBodiesEndAtTheSizeLimit)
{
    // The server would send for ever; the client reads one byte past the
    // limit, aborts, and the server's writes stop there, so nothing beyond
    // the limit, Qt's bounded buffer and the sockets' own buffers ever
    // reached the process.
    const LLMClient::Limits limits = smallLimits();
    const QByteArray filler(4096, 'x');
    // Opens a content string that never closes, so the body can't be parsed at any point and
    // nothing but the size limit can settle the case. The size limit also wins over the status:
    // the row with 500 expects replyTooLarge, not http.
    const auto endlessPlain = [&](bool chunked, int status) {
        Reply r;
        r.status = status;
        r.chunked = chunked;
        r.body = {Step::send("{\"choices\":[{\"message\":{\"content\":\""), Step::endless(filler)};
        return r;
    };
    const struct {
        const char *name;
        Reply reply;
        bool streamed;
    } cases[] = {
        {"plain, ended by closing", endlessPlain(false, 200), false},
        {"plain, chunked", endlessPlain(true, 200), false},
        {"plain, error status", endlessPlain(false, 500), false},
        {"stream of events", Reply::events({Step::endless(streamEvent(utf8("无尽的回答")))}), true},
        {"stream, one endless line", Reply::events({Step::send("data: {\"x\":\""), Step::endless(filler)}), true},
        {"stream, plain body", endlessPlain(true, 200), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The server's counter runs on through all the cases, so each one compares with the value
        // noted before its own reply.
        const qint64 sentBefore = server.bodyBytesSent();
        server.enqueue(c.reply);
        LLMClient client(profile(), &session);
        client.setLimits(limits);
        int partials = 0;
        const LLMError e = c.streamed ? llmError(client.chat(prompt, [&partials](const QString &) { ++partials; }))
                                      : llmError(client.chat(prompt));
        EXPECT_EQ(e.kind(), LLMError::Kind::replyTooLarge);
        EXPECT_EQ(e.message(), utf8("模型的回复超过 256 KB，已停止接收"));
        // The connection has to be closed before the bytes are counted, or the server might still
        // be writing. The allowance is 256 KB plus 16 MB for buffers on the way, 17,039,360 bytes
        // in all: a loose bound, but one that a client reading on for ever would pass.
        ASSERT_TRUE(waitUntil([this] { return server.openConnections() == 0; }));
        EXPECT_LT(server.bodyBytesSent() - sentBefore, limits.replyBytes + 16 * 1024 * 1024);
    }
}

TEST_F(LLMClientTest, RealSizedRepliesFitWellUnderTheLimits)
{
    // A streamed reply of the full 2048 tokens in real envelopes, and a plain
    // reply of 8192 tokens written as escapes (the longest form), with room
    // to spare.
    std::vector<Step> steps;
    QString expected;
    // Fragments of two and one characters take turns, so the 2048 events add up to 3072
    // characters. The uneven lengths make a lost or repeated event show in the joined text.
    for (int i = 0; i < 2048; ++i) {
        const QString fragment = i % 2 ? utf8("语") : utf8("汉字");
        expected += fragment;
        steps.push_back(Step::send(envelopedEvent(fragment)));
    }
    steps.push_back(Step::send(test::chatDone()));
    server.enqueue(Reply::events(steps));
    const QString longContent = QString(8192 * 2, QChar(0x8BED));
    QByteArray escaped = "{\"choices\":[{\"message\":{\"content\":\"";
    // Six bytes for each character: 16,384 characters, two per token, become 98,304 bytes of
    // escapes. They must decode to the same 语 that longContent holds.
    for (qsizetype i = 0; i < longContent.size(); ++i)
        escaped += "\\u8bed";
    escaped += "\"}}]}";
    server.enqueue(Reply::plain(200, escaped));

    LLMClient client(profile(), &session);
    qsizetype partials = 0;
    EXPECT_EQ(runTask(client.chat(prompt, [&partials](const QString &) { ++partials; })), expected);
    EXPECT_EQ(partials, 2048);
    EXPECT_EQ(runTask(client.chat(prompt, 8192, 0.3, 300)), longContent);
    // A default Limits object, the same values the client above used since setLimits was never
    // called. bodyBytesSent covers both replies together, and the limit must be more than four
    // times that sum.
    const LLMClient::Limits limits;
    EXPECT_GT(limits.replyBytes, 4 * server.bodyBytesSent());
}

TEST_F(LLMClientTest, DrippingRepliesEndAtTheWholeExchangeLimit)
{
    // A byte now and then keeps every idle time-out from firing; the limit
    // on the whole exchange ends the request all the same.
    LLMClient::Limits limits;
    // The idle limits are far above the 20 ms between drips, so they can't end the request first.
    // With the share per token at zero, the call for 8192 tokens gets the same 400 ms as the
    // others.
    limits.plain = std::chrono::milliseconds(10'000);
    limits.stream = std::chrono::milliseconds(10'000);
    limits.testConnection = std::chrono::milliseconds(10'000);
    limits.exchangeBase = std::chrono::milliseconds(400);
    limits.exchangePerToken = std::chrono::milliseconds(0);
    limits.testConnectionExchange = std::chrono::milliseconds(400);
    const auto dripping = [](bool chunked) {
        Reply r;
        r.chunked = chunked;
        r.body = {Step::send("{\"choices\":[{\"message\":{\"content\":\""),
                  Step::endless("x", std::chrono::milliseconds(20))};
        return r;
    };
    enum class Call { plain, streamed, polish, test };
    const struct {
        const char *name;
        Reply reply;
        Call call;
    } cases[] = {
        {"plain", dripping(false), Call::plain},
        {"polish-sized plain", dripping(true), Call::polish},
        {"connection test", dripping(false), Call::test},
        {"stream", Reply::events({Step::endless(streamEvent(utf8("滴")), std::chrono::milliseconds(20))}),
         Call::streamed},
        {"stream that sends only keep-alives",
         Reply::events({Step::endless(": ping\n", std::chrono::milliseconds(20))}), Call::streamed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        LLMClient client(profile(), &session);
        client.setLimits(limits);
        std::optional<LLMError> e;
        switch (c.call) {
        case Call::plain: e = llmError(client.chat(prompt)); break;
        case Call::streamed: e = llmError(client.chat(prompt, [](const QString &) {})); break;
        case Call::polish: e = llmError(client.chat(prompt, 8192, 0.3, 300)); break;
        case Call::test: e = llmError(client.testConnection()); break;
        }
        EXPECT_EQ(e->kind(), LLMError::Kind::replyTooSlow);
        // The limit of 400 ms appears as 1 second: part of a second is not shown as 0.
        EXPECT_EQ(e->message(), utf8("模型的回复 1 秒还没有结束，已停止等待"));
        ASSERT_TRUE(waitUntil([this] { return server.openConnections() == 0; }));
    }
}

// Unlike a stream that closes properly without [DONE], which counts as finished, this one is cut
// short of its announced length. The bytes e5 90 begin a three-byte character that never gets its
// last byte, and they must not reach the callback as a damaged character.
TEST_F(LLMClientTest, StreamCutInsideAnEventEndsWithTheTransportError)
{
    // The connection ends in the middle of an event (and of a character):
    // the text before it was handed on, the cut event never is.
    Reply reply = Reply::events({Step::send(streamEvent(utf8("前半"))),
                                 Step::send("data: {\"choices\":[{\"delta\":{\"content\":\"\xe5\x90"), Step::drop()});
    reply.chunked = false;
    server.enqueue(reply);
    LLMClient client(profile(), &session);
    QStringList partials;
    try {
        runTask(client.chat(prompt, [&partials](const QString &t) { partials.append(t); }));
        ADD_FAILURE() << "a cut stream must fail";
    } catch (const NetworkError &e) {
        EXPECT_EQ(e.kind(), NetworkError::Kind::networkConnectionLost);
        EXPECT_EQ(e.message(), utf8("网络连接已中断。"));
    }
    EXPECT_EQ(partials, QStringList{utf8("前半")});
}
