/*
 * Follows a model's reply from raw text to a typed value: extractObject cuts the first object out
 * of the text or completes one that was cut off, the result type decodes it in fromJson, and
 * LLMJSON::chat asks again when either step fails. Score is the result type here; FakeChat hands
 * out queued replies in order and records the prompts, and runTask drives the coroutine to its
 * end. Tables of inputs pin the text rules first, the tests of chat then put the same steps
 * together. Error texts, prompt fingerprints and the memory needed for a huge reply are checked
 * apart.
 */
#include "llm/LLMJSON.h"
#include "llm/LLMError.h"
#include "support/CoroTest.h"
#include "support/FakeChat.h"
#include "support/TextFixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace lark;
using lark::test::FakeChat;
using lark::test::runTask;
using lark::test::utf8;

namespace {

// A small result record in the way graders decode theirs.
struct Score {
    double value = 0;
    // Throwing is how a result type tells chat that the object is unusable. The lenient reading
    // lets "90分" pass as 90, while a missing field and a text such as "高" both end in the same
    // invalid error.
    static Score fromJson(const QJsonObject &o)
    {
        const auto v = LenientDouble::fromJson(o.value(utf8("score"))).value;
        if (!v)
            throw LLMJSONError::invalid(utf8("缺少 score"));
        return {*v};
    }
};

} // namespace

TEST(LLMJSON, ExtractsTheFirstObject)
{
    // Completion closes what is open, innermost first: the reply ending in `{"b": "未写` gets a
    // quote, then `}`, `]` and `}`. A trailing comma or blank is dropped before that, so `{"a":
    // 1,` becomes `{"a": 1}`. A cut inside a key, after a colon, inside `true` or after a
    // backslash cannot be completed without inventing content and yields nothing.
    const struct {
        const char *name;
        const char *reply;
        // nullopt means that no object may come back; any other value is compared byte for byte.
        std::optional<const char *> object;
    } cases[] = {
        {"fenced with prose", "好的，结果如下：\n```json\n{\"a\": 1}\n```\n希望有帮助", "{\"a\": 1}"},
        {"braces inside strings", "x {\"t\": \"}{ 和 {\", \"n\": {\"m\": [1, {\"k\": \"]\"}]}} y",
         "{\"t\": \"}{ 和 {\", \"n\": {\"m\": [1, {\"k\": \"]\"}]}}"},
        {"escaped quote", R"({"q": "他说\"}\"完"} tail)", R"({"q": "他说\"}\"完"})"},
        {"escaped backslash before the closing quote", R"({"p": "C:\\"} tail)", R"({"p": "C:\\"})"},
        {"prose in braces first", "{注意} 然后 {\"a\":1}", "{注意}"},
        {"list of objects", "[{\"a\":1},{\"b\":2}]", "{\"a\":1}"},
        {"stray closer inside", "{\"a\": 1 ] , \"b\": 2} end", "{\"a\": 1 ] , \"b\": 2}"},
        {"no brace", "没有任何 JSON", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut inside a string value", "{\"a\": [\"x\", {\"b\": \"未写", "{\"a\": [\"x\", {\"b\": \"未写\"}]}"},
        {"cut after a comma", "{\"a\": 1,", "{\"a\": 1}"},
        {"cut after a comma and a line break", "{\"a\": [1, 2],\n  ", "{\"a\": [1, 2]}"},
        {"cut after a complete value", "{\"a\": {\"b\": true}", "{\"a\": {\"b\": true}}"},
        {"only the opening brace", "好的 {  \n", "{}"},
        {"cut inside a key", "{\"a\": 1, \"ke", std::nullopt},
        {"cut after a colon", "{\"a\":", std::nullopt},
        {"cut inside true", "{\"a\": tr", std::nullopt},
        {"cut right after a backslash", "{\"a\": \"x\\", std::nullopt},
        {"full-width comma and ideographic space trimmed", "{\"a\": 1\xe3\x80\x80", "{\"a\": 1}"},
    };
    for (const auto &c : cases) {
        // An object whose braces balance comes back as it stands, without being parsed: "{注意}" is
        // returned although it is no JSON. Deciding that is left to the decoding step.
        const auto bytes = LLMJSON::extractObject(utf8(c.reply));
        if (c.object) {
            EXPECT_EQ(bytes, std::optional<QByteArray>(QByteArray(*c.object))) << c.name;
        } else {
            EXPECT_FALSE(bytes.has_value()) << c.name;
        }
    }
}

// None of these replies has its closing brace, so all take the completion path, where the result
// is parsed before it is returned. `{"a": [1,],` loses its last comma and gains a brace, but the
// comma inside the list stays and makes it fail.
TEST(LLMJSON, RepairAcceptsOnlyStrictJson)
{
    // The cut-off object is closed, then must parse as standard JSON: no
    // single quotes, comments or trailing commas inside.
    for (const char *reply : {"{'a': 1", "{\"a\": 1 /* c */", "{\"a\": [1,],", "{\"a\": NaN"})
        EXPECT_FALSE(LLMJSON::extractObject(utf8(reply)).has_value()) << reply;
}

TEST(LLMJSON, ErrorTexts)
{
    QString reply;
    // 200 different characters, from U+4E00 on, so a preview cut at the wrong place or length
    // cannot match by chance.
    for (int i = 0; i < 200; ++i)
        reply += QChar(0x4E00 + i);
    const LLMJSONError noJSON = LLMJSONError::noJSON(reply);
    EXPECT_EQ(noJSON.kind(), LLMJSONError::Kind::noJSON);
    // The message shows just the first 120 characters, while the payload keeps the whole reply for
    // the caller.
    EXPECT_EQ(noJSON.message(), utf8("LLM 没有返回 JSON：") + reply.left(120));
    EXPECT_EQ(noJSON.payload(), reply);
    // Characters are user-perceived: a flag of two scalars counts once.
    const QString flags = QString(130, u'x').replace(0, 1, utf8("🇨🇳"));
    // The flag takes four UTF-16 units but one place of the 120, so 119 x follow it and the
    // preview is 123 units long. Cutting by units would give a shorter text.
    EXPECT_EQ(LLMJSONError::noJSON(flags).message(), utf8("LLM 没有返回 JSON：🇨🇳") + QString(119, u'x'));
    EXPECT_EQ(LLMJSONError::noJSON(utf8("短")).message(), utf8("LLM 没有返回 JSON：短"));
    EXPECT_EQ(LLMJSONError::invalid(utf8("缺少 coverage")).message(), utf8("LLM 返回的 JSON 无法解析：缺少 coverage"));
}

namespace {

// In a child: limits the address space to what the process holds plus 64 MB,
// builds the error and exits with 0 when it came out whole.
[[noreturn, maybe_unused]] void noJSONUnderMemoryCap(const QString &reply)
{
    // The first field of statm is the size of the address space in pages. It stays 0 when the file
    // cannot be read, which ends the child below instead of setting a wrong limit.
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // The cap has to start from what is already mapped, the reply included; a fixed limit could be
    // below it and make even small allocations fail. The shift gives 64 * 1048576 bytes on top.
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    const rlimit limit{cap, cap};
    // Status 2 keeps a failed set-up apart from status 1, a wrong result. The parent accepts
    // neither.
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    const LLMJSONError e = LLMJSONError::noJSON(reply);
    // The search for an object runs under the same cap, since chat needs it before it can report
    // that there is none.
    const bool none = !LLMJSON::extractObject(reply).has_value();
    const bool whole =
        e.message() == utf8("LLM 没有返回 JSON：") + reply.left(120) && e.payload().size() == reply.size();
    // _Exit leaves without running destructors or exit handlers, which in this child belong to the
    // test program.
    std::_Exit(none && whole ? 0 : 1);
}

} // namespace

TEST(LLMJSON, TheErrorOfAHugeReplyWithoutObjectNeedsLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#else
    // Ten megabytes of reply: cutting all of it into characters for the
    // preview took hundreds of megabytes.
    const QString reply(5'000'000, QChar(0x5B57));
    // The reply exists before the child measures itself, so the 64 MB are for the work on it
    // alone. The empty pattern accepts whatever the child prints to stderr.
    EXPECT_EXIT(noJSONUnderMemoryCap(reply), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(LLMJSON, Fingerprint)
{
    // An empty template still hashes one byte, the 0x01 that separates the system text from the
    // user text.
    const QByteArray one(1, '\x01');
    // The literal pins the format itself: the first four bytes of the SHA-256 as eight lower-case
    // hex digits. A change of separator, order or length would show here.
    EXPECT_EQ(LLMJSON::fingerprint(PromptTemplate()), utf8("4bf5122f"));
    EXPECT_EQ(LLMJSON::fingerprint(PromptTemplate()),
              QString::fromLatin1(QCryptographicHash::hash(one, QCryptographicHash::Sha256).left(4).toHex()));
    const PromptTemplate t(utf8("系统"), utf8("用户 {{transcript}}"));
    EXPECT_EQ(LLMJSON::fingerprint(t),
              QString::fromLatin1(
                  QCryptographicHash::hash(utf8("系统\x01用户 {{transcript}}").toUtf8(), QCryptographicHash::Sha256)
                      .left(4)
                      .toHex()));
    EXPECT_NE(LLMJSON::fingerprint(t), LLMJSON::fingerprint(PromptTemplate(t.user, t.system)));
    // Without the separator both templates would hash "ab"; with it they are "ab\x01" and
    // "a\x01b".
    EXPECT_NE(LLMJSON::fingerprint(PromptTemplate(utf8("ab"), utf8(""))),
              LLMJSON::fingerprint(PromptTemplate(utf8("a"), utf8("b"))));
}

TEST(LenientDouble, NumbersAndNumericTexts)
{
    // Spaces, 分 and % are stripped from both ends in any mixture, so "分 85 %分" gives 85. Tabs and
    // line breaks are not, and "85 分数" fails because 数 stops the stripping. What remains must be a
    // finite decimal number in ASCII digits: "1e999" overflows and is refused like "inf", and a
    // boolean does not count as 1.
    const struct {
        QJsonValue value;
        std::optional<double> expected;
    } cases[] = {
        {85, 85},
        {85.5, 85.5},
        {utf8("85"), 85},
        {utf8("85分"), 85},
        {utf8("85%"), 85},
        {utf8(" 85 "), 85},
        {utf8("分 85 %分"), 85},
        {utf8("+85"), 85},
        {utf8("-5"), -5},
        {utf8("1e2"), 100},
        {utf8(".5"), 0.5},
        {utf8("5."), 5},
        {utf8("八十五"), std::nullopt},
        {utf8(""), std::nullopt},
        {utf8("   "), std::nullopt},
        {utf8("\t85"), std::nullopt},
        {utf8("85\n"), std::nullopt},
        {utf8("85 分数"), std::nullopt},
        {utf8("nan"), std::nullopt},
        {utf8("NaN"), std::nullopt},
        {utf8("inf"), std::nullopt},
        {utf8("-Infinity"), std::nullopt},
        {utf8("0x1p6"), std::nullopt},
        {utf8("1e999"), std::nullopt},
        {utf8("８５"), std::nullopt},
        {utf8("8,5"), std::nullopt},
        {QJsonValue(), std::nullopt},
        {true, std::nullopt},
        {QJsonArray{1}, std::nullopt},
        {QJsonObject{{utf8("v"), 1}}, std::nullopt},
    };
    // The value is wrapped in an array for the failure text because a QJsonDocument holds an array
    // or an object, not a bare value.
    for (const auto &c : cases)
        EXPECT_EQ(LenientDouble::fromJson(c.value).value, c.expected)
            << QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).constData();
}

TEST(LLMJSON, ChatRetriesUnusableRepliesOnly)
{
    // The last argument of chat counts the retries, not the requests: 2 allows three replies, and
    // the error carries the last of them.
    FakeChat never({utf8("不行"), utf8("还是不行"), utf8("第三次也不行")});
    try {
        runTask(LLMJSON::chat<Score>(PromptPair(utf8("s"), utf8("u")), &never, 2));
        ADD_FAILURE() << "no object ever came";
    } catch (const LLMJSONError &e) {
        EXPECT_EQ(e.kind(), LLMJSONError::Kind::noJSON);
        EXPECT_EQ(e.payload(), utf8("第三次也不行"));
    }
    EXPECT_EQ(never.prompts().size(), 3);

    // The first reply holds a well-formed object that Score refuses, which uses up the single
    // retry just as a reply without an object would.
    FakeChat second({utf8("{\"other\": 1}"), utf8("好的 {\"score\": \"90分\"}")});
    EXPECT_EQ(runTask(LLMJSON::chat<Score>(PromptPair(utf8("s"), utf8("u")), &second, 1)).value, 90);

    FakeChat invalid({utf8("{\"score\": \"高\"}")});
    try {
        runTask(LLMJSON::chat<Score>(PromptPair(utf8("s"), utf8("u")), &invalid, 0));
        ADD_FAILURE();
    } catch (const LLMJSONError &e) {
        EXPECT_EQ(e.message(), utf8("LLM 返回的 JSON 无法解析：缺少 score"));
    }

    // An error of the request itself passes straight through, although three retries are allowed:
    // the reply queued behind it is never asked for and one prompt is recorded.
    FakeChat failing;
    failing.pushError(LLMError::http(500, utf8("down")));
    failing.push(utf8("{\"score\": 1}"));
    EXPECT_THROW(runTask(LLMJSON::chat<Score>(PromptPair(utf8("s"), utf8("u")), &failing, 3)), LLMError);
    EXPECT_EQ(failing.prompts().size(), 1);

    // With a callback the reply is also passed on as it arrives; the fake delivers it in one
    // piece.
    FakeChat streamed({utf8("{\"score\": 7}")});
    QStringList partials;
    EXPECT_EQ(runTask(LLMJSON::chat<Score>(PromptPair(utf8("s"), utf8("u")), &streamed, 0,
                                           [&partials](const QString &t) { partials.append(t); }))
                  .value,
              7);
    EXPECT_EQ(partials, QStringList{utf8("{\"score\": 7}")});
}

TEST(LLMJSON, LongRepliesGiveTheSameOutcomesAsShortOnes)
{
    // Past a few tens of kilobytes the reply is searched off the GUI thread;
    // what comes out must not depend on that.
    const QString prose(300'000, QChar(0x5B57));
    const struct {
        const char *name;
        QString tail;
        std::optional<double> score;
        // A case sets either score or error. The broken object has balanced braces, so it is found
        // and then fails to parse: invalid, not noJSON.
        std::optional<LLMJSONError::Kind> error;
    } cases[] = {
        {"object after prose", utf8("{\"score\": \"88分\"}"), 88, {}},
        {"object cut off", utf8("{\"score\": 66, \"note\": \"没写完"), 66, {}},
        {"no object", utf8("完"), {}, LLMJSONError::Kind::noJSON},
        {"object without the field", utf8("{\"other\": 1}"), {}, LLMJSONError::Kind::invalid},
        {"broken object", utf8("{\"score\": 1,, }"), {}, LLMJSONError::Kind::invalid},
    };
    for (const auto &c : cases) {
        for (const QString &head : {QString(), prose}) {
            SCOPED_TRACE(std::string(c.name) + (head.isEmpty() ? " / short" : " / long"));
            FakeChat chat({head + c.tail});
            try {
                const Score s = runTask(LLMJSON::chat<Score>(PromptPair(utf8("s"), utf8("u")), &chat, 0));
                // Fails when a value came although an error was expected. In the opposite case the
                // comparison in the handler fails, as error is then empty.
                ASSERT_TRUE(c.score.has_value());
                EXPECT_EQ(s.value, *c.score);
            } catch (const LLMJSONError &e) {
                EXPECT_EQ(std::optional<LLMJSONError::Kind>(e.kind()), c.error);
                if (e.kind() == LLMJSONError::Kind::noJSON) {
                    EXPECT_EQ(e.payload(), head + c.tail);
                }
            }
        }
    }
}
