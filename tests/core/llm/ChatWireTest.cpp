/*
 * Checks the wire format of chat completions without any network: building the request body,
 * reading a plain reply, and reading a streamed one. Streamed bytes go through LineSplitter, which
 * finds the lines, and StreamParser, which turns event lines into a growing text and reports each
 * step through a callback. Both are fed pieces in order and closed with finish, which hands over
 * whatever is still pending. Much of the file repeats the same input cut at different places,
 * since the result must not depend on how the bytes arrive.
 */
#include "llm/ChatWire.h"
#include "llm/LLMError.h"
#include "support/TextFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;
using namespace lark::chatwire;

namespace {

// Feeds the stream in pieces that end at the given offsets, then closes the splitter. The offsets
// must not decrease. Two equal ones feed an empty piece, which has to be harmless.
QList<QByteArray> splitAll(const QByteArray &stream, const QList<qsizetype> &cuts)
{
    LineSplitter splitter;
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        lines += splitter.feed(QByteArrayView(stream).sliced(from, cut - from));
        from = cut;
    }
    lines += splitter.feed(QByteArrayView(stream).sliced(from));
    // A last line without a break is handed over only by finish, so leaving this out would lose
    // it.
    if (auto last = splitter.finish())
        lines.append(*last);
    return lines;
}

// Either text or error is filled in. The partials are kept in both cases, so a test can tell what
// was shown before a failure.
struct StreamResult {
    QString text;
    QStringList partials;
    std::optional<LLMError::Kind> error;
    bool stoppedEarly = false;
};

// Feeds the body in pieces of the given size, with 0 meaning all at once, and closes the parser
// even when it stopped early. An empty body is never fed, so finish has to cope with no input at
// all.
StreamResult parseStream(const QByteArray &body, qsizetype piece = 0)
{
    StreamResult r;
    StreamParser parser([&r](const QString &partial) { r.partials.append(partial); });
    qsizetype from = 0;
    const qsizetype step = piece > 0 ? piece : body.size() + 1;
    while (from < body.size()) {
        // A false return means the parser wants no more input, and the rest of the body is left
        // unread.
        if (!parser.feed(QByteArrayView(body).sliced(from, std::min(step, body.size() - from)))) {
            r.stoppedEarly = true;
            break;
        }
        from += step;
    }
    // The final verdict comes from finish: it returns the whole text, or throws when nothing
    // usable arrived.
    try {
        r.text = parser.finish();
    } catch (const LLMError &e) {
        r.error = e.kind();
    }
    return r;
}

// The content is pasted in without JSON escaping, so it must not contain quotes or backslashes. No
// line break is added, because the callers test different ones.
QByteArray delta(const char *content)
{
    return QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"") + content + "\"}}]}";
}

} // namespace

// The cases sit on both sides of each boundary: 199 and 200, 299 and 300. A status of 0 is no
// success either.
TEST(ChatWire, SuccessStatusRange)
{
    for (int status : {200, 201, 250, 299})
        EXPECT_TRUE(isSuccess(status)) << status;
    for (int status : {0, 199, 300, 301, 401, 500})
        EXPECT_FALSE(isSuccess(status)) << status;
}

TEST(ChatWire, RequestBodyHasExactlyTheWireKeys)
{
    // The qualified name is needed: the variable declared here is already in scope in its own
    // initializer and would hide the function.
    const QJsonArray messages = toJson(chatwire::messages(PromptPair(utf8("系统"), utf8("用户"))));
    const QJsonObject plain = QJsonDocument::fromJson(requestBody(utf8("m"), messages, 2048, 0.3, false)).object();
    // For a plain request the "stream" key is left out entirely, not sent as false.
    EXPECT_EQ(plain.keys(), (QStringList{utf8("max_tokens"), utf8("messages"), utf8("model"), utf8("temperature")}));
    EXPECT_EQ(plain.value(utf8("model")).toString(), utf8("m"));
    EXPECT_EQ(plain.value(utf8("max_tokens")).toInteger(), 2048);
    EXPECT_DOUBLE_EQ(plain.value(utf8("temperature")).toDouble(), 0.3);
    const QJsonArray sent = plain.value(utf8("messages")).toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject(), (QJsonObject{{utf8("role"), utf8("system")}, {utf8("content"), utf8("系统")}}));
    EXPECT_EQ(sent[1].toObject(), (QJsonObject{{utf8("role"), utf8("user")}, {utf8("content"), utf8("用户")}}));

    const QJsonObject streamed = QJsonDocument::fromJson(requestBody(utf8("m"), messages, 2048, 0.3, true)).object();
    // The four plain keys plus "stream".
    EXPECT_EQ(streamed.size(), 5);
    EXPECT_EQ(streamed.value(utf8("stream")), QJsonValue(true));
}

// A reply is read only if its whole shape is right. Missing or null content gives no value, while
// an empty string is valid content and must stay distinguishable from it.
TEST(ChatWire, PlainReplyShapes)
{
    const struct {
        const char *body;
        std::optional<const char *> content;
    } cases[] = {
        {R"({"choices":[{"message":{"content":"你好"}}]})", "你好"},
        {R"({"id":"x","choices":[{"message":{"role":"assistant","content":" a \n"},"finish_reason":"stop"}]})",
         " a \n"},
        {R"({"choices":[{"message":{"content":""}}]})", ""},
        {R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})", "first"},
        {R"({"choices":[]})", std::nullopt},
        {R"({"choices":[{"message":{"content":null}}]})", std::nullopt},
        {R"({"choices":[{"message":{}}]})", std::nullopt},
        {R"({"choices":[{"message":null}]})", std::nullopt},
        {R"({"choices":[{}]})", std::nullopt},
        {R"({"choices":[{"message":{"content":"a"}},{"delta":{}}]})", std::nullopt},
        {R"({"choices":[{"message":{"content":5}}]})", std::nullopt},
        {R"({"choices":{"message":{"content":"a"}}})", std::nullopt},
        {R"({"object":"chat.completion"})", std::nullopt},
        {R"([{"choices":[]}])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto content = completionContent(QByteArray(c.body));
        if (c.content)
            EXPECT_EQ(content, std::optional<QString>(utf8(*c.content))) << c.body;
        else
            EXPECT_FALSE(content.has_value()) << c.body;
    }
}

// Malformed input gives no value at all instead of text with replacement characters.
TEST(ChatWire, Utf8IsDecodedOnlyWhenWellFormed)
{
    const struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", true}, // 你好
        {"\xf0\x9f\x98\x80", true},         // an emoji
        {"\xe4\xbd", false},                // cut inside a character
        {"a\xe4", false},
        {"\xc0\xaf", false},         // overlong "/"
        {"\xe0\x80\xaf", false},     // overlong
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xff", false},
        {"\x80", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeUtf8(c.bytes).has_value(), c.valid) << c.bytes.toHex().constData();
    EXPECT_EQ(decodeUtf8(QByteArray("\xe4\xbd\xa0")), std::optional<QString>(utf8("你")));
}

TEST(ChatWire, LinesSplitAtEveryBreakKindWhereverTheBytesAreCut)
{
    // The third and fourth breaks leave an empty line between "c" and "d". After "d" a CR ends the
    // line and the following CR LF makes one more empty line, not two.
    const QByteArray stream = "a\r\nb\rc\n\nd\r\r\ne";
    const QList<QByteArray> expected{"a", "b", "c", "", "d", "", "e"};
    // Every single cut, and every pair of cuts, gives the same lines: a CR LF
    // split across two feeds is still one break.
    for (qsizetype i = 0; i <= stream.size(); ++i) {
        EXPECT_EQ(splitAll(stream, {i}), expected) << "cut at " << i;
        for (qsizetype j = i; j <= stream.size(); ++j)
            EXPECT_EQ(splitAll(stream, {i, j}), expected) << "cuts at " << i << "," << j;
    }
    // A break at the very end does not open another, empty line, and no input gives no lines.
    EXPECT_EQ(splitAll("x\n", {}), QList<QByteArray>{"x"});
    EXPECT_EQ(splitAll("", {}), QList<QByteArray>{});
    // The CR ends the line in the first feed, so the LF that opens the second has to be swallowed.
    EXPECT_EQ(splitAll("\r\n", {1}), QList<QByteArray>{""});
}

TEST(ChatWire, EventStreams)
{
    // Contains three things a reader must handle: a first event with a role and no content, a
    // comment line, and an event without a space after "data:". Only A and B become text.
    const QByteArray ab = "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
                          ": keep-alive\n"
                        + delta("A") + "\n\n" + QByteArray("data:{\"choices\":[{\"delta\":{\"content\":\"B\"}}]}\n\n")
                        + "data: [DONE]\n";
    struct Case {
        const char *name;
        QByteArray body;
        QString text;
        QStringList partials;
        std::optional<LLMError::Kind> error;
    };
    // Text after DONE is ignored, yet a stream may also end without it. Events with nothing but
    // empty content are an error, whereas a plain reply with empty content is accepted and
    // reported as one empty partial.
    const Case cases[] = {
        {"two deltas then DONE", ab, utf8("AB"), {utf8("A"), utf8("AB")}, {}},
        {"CRLF endings", QByteArray(ab).replace("\n", "\r\n"), utf8("AB"), {utf8("A"), utf8("AB")}, {}},
        {"CR endings", QByteArray(ab).replace("\n", "\r"), utf8("AB"), {utf8("A"), utf8("AB")}, {}},
        {"DONE without a space", delta("A") + "\ndata:[DONE]\n" + delta("B"), utf8("A"), {utf8("A")}, {}},
        {"DONE padded with tabs", delta("A") + "\ndata:\t[DONE] \n" + delta("B"), utf8("A"), {utf8("A")}, {}},
        {"ends without DONE", delta("A") + "\n" + delta("B"), utf8("AB"), {utf8("A"), utf8("AB")}, {}},
        {"only DONE", "data: [DONE]\n", {}, {}, LLMError::Kind::badResponse},
        {"events without content",
         "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\ndata: {\"choices\":[{}]}\n"
         "data: {\"choices\":[]}\n",
         {},
         {},
         LLMError::Kind::badResponse},
        {"capital prefix is no event",
         "DATA: {\"choices\":[{\"delta\":{\"content\":\"X\"}}]}\n" + delta("A") + "\n",
         utf8("A"),
         {utf8("A")},
         {}},
        {"other fields and broken events are skipped",
         "event: message\nid: 1\nretry: 10\ndata: {not json}\ndata: {\"nochoices\":1}\n" + delta("A") + "\n",
         utf8("A"),
         {utf8("A")},
         {}},
        {"plain reply to a streamed request",
         "{\"choices\":[{\"message\":{\"content\":\"整段\"}}]}",
         utf8("整段"),
         {utf8("整段")},
         {}},
        {"plain reply over several lines",
         "{\n  \"choices\": [\r\n {\"message\": {\"content\": \"\"}}]\n}\n",
         utf8(""),
         {utf8("")},
         {}},
        {"plain reply without content", "{\"choices\":[]}", {}, {}, LLMError::Kind::badResponse},
        {"empty body", "", {}, {}, LLMError::Kind::badResponse},
        {"multi-byte content", delta("你") + "\n" + delta("好") + "\n", utf8("你好"), {utf8("你"), utf8("你好")}, {}},
    };
    for (const Case &c : cases) {
        // Whole, then in pieces of every size up to 7 bytes: the outcome
        // never depends on where the network cut the body.
        for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7)}) {
            // Names both the case and the piece size, since a failure may show up at one size
            // only.
            SCOPED_TRACE(std::string(c.name) + " / piece " + std::to_string(piece));
            const StreamResult r = parseStream(c.body, piece);
            EXPECT_EQ(r.error, c.error);
            // After an error there is no text to compare, but the partials are still checked.
            if (!c.error) {
                EXPECT_EQ(r.text, c.text);
            }
            EXPECT_EQ(r.partials, c.partials);
        }
    }
}

// Fed byte by byte, the parser has to refuse input as soon as the DONE line is complete, while the
// event for B is still unread.
TEST(ChatWire, ReadingStopsAtDone)
{
    const StreamResult r = parseStream(delta("A") + "\ndata: [DONE]\n" + delta("B") + "\n", 1);
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_EQ(r.text, utf8("A"));
}

// Limits how much is held for a line that does not end, without losing the lines that follow it.
TEST(ChatWire, OverlongLinesAreCutAndOverlongEventsSkipped)
{
    // A line past the limit keeps one byte more than the limit, however it
    // was cut by the network; the lines after it are whole.
    LineSplitter splitter(8);
    QList<QByteArray> lines;
    for (const char *piece : {"0123", "456789ab", "cdef\nshort\n", "tail"})
        lines += splitter.feed(piece);
    // With a limit of 8, nine bytes are kept from "0123456789abcdef". The ninth byte tells a cut
    // line from one that is exactly 8 long. The rest is dropped up to the break.
    EXPECT_EQ(lines, (QList<QByteArray>{"012345678", "short"}));
    EXPECT_EQ(splitter.finish(), std::optional<QByteArray>("tail"));

    // An event longer than any real one is skipped; the stream goes on.
    QByteArray huge = "data: {\"choices\":[{\"delta\":{\"content\":\"";
    // The filler alone reaches the limit, so the JSON around it pushes the line over.
    huge += QByteArray(StreamParser::maxEventLine, 'x');
    huge += "\"}}]}\n\n";
    // A stands before the long event and B after it, which shows that skipping it neither ends the
    // stream nor damages its neighbours.
    const StreamResult r = parseStream(delta("A") + "\n" + huge + delta("B") + "\ndata: [DONE]\n", 65536);
    EXPECT_EQ(r.text, utf8("AB"));
    EXPECT_EQ(r.partials, (QStringList{utf8("A"), utf8("AB")}));

    // A plain reply too long for the fallback is not read as one.
    QByteArray plain = "{\"choices\":[{\"message\":{\"content\":\"";
    // As above, the surrounding JSON takes the body past the limit. The expected result is an
    // error and not a shortened text.
    plain += QByteArray(StreamParser::maxRaw, 'y');
    plain += "\"}}]}";
    EXPECT_EQ(parseStream(plain, 65536).error, LLMError::Kind::badResponse);
}
