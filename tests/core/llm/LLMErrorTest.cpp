/*
 * Checks the wording and the transport of LLMError, the default streaming behaviour that FakeChat
 * gets without a server, and the built-in presets. Nothing here sends a request: errors are built
 * directly, chats are scripted, and presets are applied to a profile in memory. The message texts
 * are compared word for word, so changing one in the code means changing it here too.
 */
#include "llm/LLMError.h"
#include "llm/LLMPreset.h"
#include "support/CoroTest.h"
#include "support/FakeChat.h"
#include "support/TextFixtures.h"

#include <QFuture>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::FakeChat;
using lark::test::runTask;
using lark::test::utf8;

namespace {} // namespace

// An empty file name and a missing file give the same kind but different advice: choose a model,
// or install the named one. what() must return the same text as message(), in UTF-8.
TEST(LLMError, Messages)
{
    const struct {
        LLMError error;
        LLMError::Kind kind;
        const char *message;
    } cases[] = {
        {LLMError::http(401, utf8("B")), LLMError::Kind::http, "API 请求失败 (401): B"},
        {LLMError::http(0, utf8("")), LLMError::Kind::http, "API 请求失败 (0): "},
        {LLMError::localModelMissing(utf8("")), LLMError::Kind::localModelMissing,
         "这个本地档案还没有选模型：请到 设置 → LLM 档案 选一个"},
        {LLMError::localModelMissing(utf8("x.gguf")), LLMError::Kind::localModelMissing,
         "本地模型 x.gguf 还没有安装：请到 设置 → 模型 下载或导入，或在 LLM 档案里换一个模型"},
        {LLMError::localServer(utf8("本地模型启动超时")), LLMError::Kind::localServer, "本地模型启动超时"},
        {LLMError::endpointMissing(), LLMError::Kind::endpointMissing, "未配置 LLM 档案或端点网址"},
        {LLMError::badResponse(), LLMError::Kind::badResponse, "API 返回格式无法解析"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), utf8(c.message));
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

TEST(LLMError, AnHttpMessageShowsAtMostTheStartOfAHugeBody)
{
    // Measured in UTF-16 units, U+20000 takes two. If the limit were 10, there would be nine x,
    // the pair in units 10 and 11, and y in unit 12. Cutting at 10 would leave half a pair, so the
    // cut moves back to 9 and "…" follows. detail() still holds the whole body.
    const QString body = QString(LLMError::httpMessageBodyLimit - 1, u'x') + QString::fromUcs4(U"\U00020000") + u'y';
    const LLMError e = LLMError::http(500, body);
    EXPECT_EQ(e.detail(), body);
    // The cut never splits a character.
    EXPECT_EQ(e.message(), utf8("API 请求失败 (500): ") + body.left(LLMError::httpMessageBodyLimit - 1) + utf8("…"));
    // Exactly at the limit nothing is cut and no "…" is added.
    const QString fits(LLMError::httpMessageBodyLimit, u'z');
    EXPECT_EQ(LLMError::http(502, fits).message(), utf8("API 请求失败 (502): ") + fits);
}

// Qt Concurrent passes an exception to the waiting thread under its own type if it is a QException
// that can clone and raise itself; other types arrive as QUnhandledException. Catching LLMError
// here, with status and detail intact, shows that this works.
TEST(LLMError, KeepsItsTypeAcrossThreads)
{
    QFuture<void> f = QtConcurrent::run([] { throw LLMError::http(503, utf8("busy")); });
    try {
        f.waitForFinished();
        ADD_FAILURE();
    } catch (const LLMError &e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_EQ(e.detail(), utf8("busy"));
    }
}

TEST(LLMChatting, DefaultStreamingHandsTheWholeReplyOnce)
{
    FakeChat chat({utf8("整段回答")});
    QStringList partials;
    EXPECT_EQ(
        runTask(chat.chat(PromptPair(utf8("s"), utf8("u")), [&partials](const QString &t) { partials.append(t); })),
        utf8("整段回答"));
    EXPECT_EQ(partials, QStringList{utf8("整段回答")});
    EXPECT_EQ(chat.prompts(), (QList<PromptPair>{PromptPair(utf8("s"), utf8("u"))}));

    // A failing chat passes its error on and must not call the callback first, not even with an
    // empty text.
    FakeChat failing;
    failing.pushError(LLMError::badResponse());
    bool called = false;
    EXPECT_THROW(runTask(failing.chat(PromptPair(), [&called](const QString &) { called = true; })), LLMError);
    EXPECT_FALSE(called);
}

TEST(LLMPreset, TheFourServices)
{
    const auto &all = LLMPreset::all();
    // ASSERT stops the test here if the count is wrong, because the code below reads indexes 0 to
    // 3.
    ASSERT_EQ(all.size(), 4);
    const struct {
        const char *name;
        const char *model;
        bool needsKey;
    } expected[] = {
        {"Groq", "llama-3.3-70b-versatile", true},
        {"OpenAI", "gpt-4o-mini", true},
        {"DeepSeek", "deepseek-chat", true},
        {"Ollama（本地）", "qwen2.5:7b", false},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].name, utf8(expected[i].name));
        EXPECT_EQ(all[i].id(), all[i].name);
        EXPECT_EQ(all[i].model, utf8(expected[i].model));
        EXPECT_EQ(all[i].needsKey, expected[i].needsKey);
        // The chat path is added with its own slash, so the stored addresses end without one.
        EXPECT_FALSE(all[i].baseURL.endsWith(u'/'));
    }
    EXPECT_TRUE(all[0].baseURL.startsWith(utf8("https://")) && all[0].baseURL.endsWith(utf8("/openai/v1")));
    EXPECT_TRUE(all[1].baseURL.startsWith(utf8("https://")) && all[1].baseURL.endsWith(utf8("/v1")));
    EXPECT_TRUE(all[2].baseURL.startsWith(utf8("https://")) && all[2].baseURL.endsWith(utf8("/v1")));
    const QUrl ollama(all[3].baseURL);
    EXPECT_EQ(ollama.scheme(), utf8("http"));
    EXPECT_EQ(ollama.port(), 11434);
    EXPECT_EQ(ollama.path(), utf8("/v1"));
}

// The profile starts with values that differ from what a preset brings, so a field that is
// overwritten or left alone by mistake shows up. Even local stays true when the preset names a
// cloud service: apply doesn't decide where a profile runs.
TEST(LLMPreset, ApplyOverwritesOnlyNameAddressAndModel)
{
    for (const LLMPreset &preset : LLMPreset::all()) {
        LLMProfile p(utf8("ID"), utf8("旧名"), utf8("https://old/v1"), utf8("sk-keep"), utf8("old-model"));
        p.stream = false;
        p.local = true;
        p.thinking = true;
        preset.apply(p);
        EXPECT_EQ(p.name, preset.name);
        EXPECT_EQ(p.baseURL, preset.baseURL);
        EXPECT_EQ(p.model, preset.model);
        EXPECT_EQ(p.id, utf8("ID"));
        EXPECT_EQ(p.apiKey, utf8("sk-keep"));
        EXPECT_FALSE(p.stream);
        EXPECT_TRUE(p.local);
        EXPECT_TRUE(p.thinking);
    }
}
