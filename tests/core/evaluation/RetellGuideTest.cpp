/*
 * Covers the retelling guide from reply to disk: decoding its segments and examples, requesting it
 * through RetellGuideWriter, and keeping it in RetellGuideCache. The writer works on two levels.
 * Within one request an unusable reply is asked for once more; around that, whole requests are
 * repeated up to a given count, with a handler told of each repeat. Helpers build passages and
 * replies with known character counts, since a guide is accepted when its segments add up to the
 * passage within a tolerance.
 */
#include "evaluation/RetellGuide.h"
#include "evaluation/RetellGuideCache.h"
#include "evaluation/RetellGuideWriter.h"

#include "GraderTestUtil.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ScriptedChat.h"
#include "util/NetworkError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lark;
using lark::test::errorOf;
using lark::test::parse;
using lark::test::runTask;
using lark::test::ScriptedChat;

namespace {

// A passage of n Chinese characters in sentences of ten, with punctuation.
QString passageOf(int n)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        // Cycles through seven neighbouring code points, all Chinese characters, so each i adds
        // exactly one counted character. The full stops come on top: passageOf(30) is 33
        // characters long but counts as 30.
        out += QChar(u'甲' + (i % 7));
        if (i % 10 == 9)
            out += u'。';
    }
    return out;
}

// A guide reply whose segments hold these many Chinese characters (and some
// uncounted digits and punctuation).
QString guideReply(const QList<int> &segmentChars)
{
    QJsonArray segments;
    for (int n : segmentChars) {
        // The digits and punctuation after the counted characters would spoil the sums if they
        // were counted: two segments of 10 and 20 would no longer match a passage of 30.
        segments.append(QJsonObject{{"text", QString(n, QChar(u'乙')) + QStringLiteral("，2024。")},
                                    {"role", QStringLiteral("背景")},
                                    {"note", QStringLiteral("先交代背景")},
                                    {"keywords", QJsonArray{QStringLiteral("乙乙")}}});
    }
    const QJsonObject o{{"outline", QStringLiteral("起因 → 经过 → 结果")}, {"segments", segments}};
    // The code fence around the object means that each guide built here also requires the JSON to
    // be found inside surrounding text.
    return QStringLiteral("```json\n") + QString::fromUtf8(QJsonDocument(o).toJson()) + QStringLiteral("```");
}

// Collects what the retry handler was told. The two lists grow together, so entry i of each
// belongs to the same repeat.
struct RetryLog {
    QList<int> repeats;
    QStringList messages;
};

// The message is taken by value so that the coroutine frame owns its text; a reference parameter
// could outlive the string it points to. The log is only pointed to and has to stay alive until
// the coroutine ends.
QCoro::Task<void> recordRetry(RetryLog *log, int repeat, QString message)
{
    log->repeats.append(repeat);
    log->messages.append(std::move(message));
    co_return;
}

RetellGuideWriter::RetryHandler recorder(RetryLog &log)
{
    // Reads the message before the coroutine starts, so the error itself need not outlive this
    // call. The log is captured by reference and must outlive the handler.
    return [&log](int repeat, const LarkError &error) { return recordRetry(&log, repeat, error.message()); };
}

// Builds the expected error text from the counted characters of the passage and the sum over the
// segments, in that order.
QString mismatch(int p, int s)
{
    return QStringLiteral("LLM 返回的 JSON 无法解析：分段与原文不一致（原文 %1 字，分段共 %2 字），请重试")
        .arg(p)
        .arg(s);
}

} // namespace

TEST(RetellGuide, DecodesLeniently)
{
    // The segment with an empty text is dropped, while wrong types in role, note or keywords just
    // leave that field empty. The segment itself stays as long as it has text.
    const RetellGuide g = RetellGuide::fromJson(parse(R"({
        "segments": [
            {"text": "第一段。", "note": "说明", "keywords": "不是数组"},
            {"text": "", "role": "空段"},
            {"text": "第二段。", "role": "结论", "note": 3, "keywords": ["第二"]}
        ],
        "examples": [
            {"style": "总分总", "text": ""},
            {"text": "甲"},
            {"style": "倒叙表达", "text": "乙"},
            {"style": "131 表达法", "text": "丙"}
        ]
    })"));
    EXPECT_EQ(g.outline, QString());
    EXPECT_EQ(g.segments, (QList<RetellGuide::Segment>{
                              {QStringLiteral("第一段。"), QString(), QStringLiteral("说明"), {}},
                              {QStringLiteral("第二段。"), QStringLiteral("结论"), QString(), {QStringLiteral("第二")}},
                          }));
    // At most two examples are kept, and empty ones are dropped before that limit applies. Of the
    // four entries the first has no text, so the second and third stay; cutting to two first would
    // have left one.
    EXPECT_EQ(g.examples, (QList<RetellGuide::Example>{{QString(), QStringLiteral("甲")},
                                                       {QStringLiteral("倒叙表达"), QStringLiteral("乙")}}));

    const RetellGuide noExamples =
        RetellGuide::fromJson(parse(R"({"outline":"现象 → 原因","segments":[{"text":"甲"}],"examples":"无"})"));
    EXPECT_EQ(noExamples.outline, QStringLiteral("现象 → 原因"));
    EXPECT_TRUE(noExamples.examples.isEmpty());
}

TEST(RetellGuide, RejectsGuidesWithoutUsableSegments)
{
    struct Case {
        const char *json;
        const char *message;
    };
    // An empty text and an absent one differ. Segments with empty text are skipped, and the guide
    // fails when none is left; a segment without a text key, or one that is not an object, fails
    // the whole guide even beside a good one.
    const Case cases[] = {
        {R"({"segments":[{"text":""},{"text":""}]})", "segments 为空"},
        {R"({"segments":[]})", "segments 为空"},
        {R"({"segments":[{"text":"甲"},{"role":"背景"}]})", nullptr},
        {R"({"segments":[{"text":"甲"},"乙"]})", nullptr},
        {R"({"segments":"甲"})", nullptr},
        {R"({"outline":"甲"})", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto e = test::thrownBy<LLMJSONError>([&] { RetellGuide::fromJson(parse(c.json)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind(), LLMJSONError::Kind::invalid);
        // A null message means that just the error kind is fixed for this case. The payload is the
        // detail without the general prefix that message() puts before it.
        if (c.message) {
            EXPECT_EQ(e->payload(), QString::fromUtf8(c.message));
        }
    }
}

TEST(RetellGuide, RoundTripsThroughItsJSONForm)
{
    RetellGuide g;
    g.outline = QStringLiteral("起因 → 经过 → 结果");
    g.segments = {
        {QStringLiteral("甲乙丙。"), QStringLiteral("背景"), QStringLiteral("交代时间"), {QStringLiteral("甲乙")}}};
    g.examples = {{QStringLiteral("总分总"), QStringLiteral("总之，甲乙丙。\n第一，甲。")}};
    const QJsonObject o = g.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"examples", "outline", "segments"}));
    EXPECT_EQ(o["segments"].toArray()[0].toObject().keys(), (QStringList{"keywords", "note", "role", "text"}));
    EXPECT_EQ(RetellGuide::fromJson(o), g);
    // Counts 2 + 3 characters in the first line and 2 + 1 in the second; commas, full stops and
    // the line break are left out.
    EXPECT_EQ(g.examples[0].charCount(), 8);
}

TEST(RetellGuideWriter, RendersTheGuideTemplateWithThePassage)
{
    const QString passage = passageOf(30);
    ScriptedChat chat({guideReply({10, 20})});
    const RetellGuide g = runTask(RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat));
    ASSERT_EQ(chat.callCount(), 1);
    EXPECT_EQ(chat.calls()[0].prompt,
              PromptPair(DefaultPrompts::retellGuide().system, QStringLiteral("【原稿】\n") + passage));
    EXPECT_EQ(g.segments.size(), 2);
    EXPECT_EQ(g.outline, QStringLiteral("起因 → 经过 → 结果"));
}

TEST(RetellGuideWriter, ChecksThatTheSegmentsAddUpToThePassage)
{
    // The values fit 3 percent of the passage, rounded, with a minimum of 3. For 330 that is 9.9,
    // so 10; for 98 it is 2.94, so 3.
    EXPECT_EQ(RetellGuideWriter::tolerance(0), 3);
    EXPECT_EQ(RetellGuideWriter::tolerance(98), 3);
    EXPECT_EQ(RetellGuideWriter::tolerance(99), 3);
    EXPECT_EQ(RetellGuideWriter::tolerance(330), 10);
    EXPECT_EQ(RetellGuideWriter::tolerance(400), 12);

    struct Case {
        int passage;
        QList<int> segments;
        bool accepted;
    };
    // Each limit is tried from both sides. A passage of 98 accepts sums of 95 and 101 but not 94
    // or 102; one of 330 accepts 320 and 340 but not 319 or 341. A gap of 10 is too much for 200,
    // though it passes for 330.
    const Case cases[] = {
        {98, {45, 50}, true},     {98, {50, 51}, true},     {98, {44, 50}, false},
        {98, {51, 51}, false},    {330, {160, 160}, true},  {330, {170, 170}, true},
        {330, {160, 159}, false}, {330, {170, 171}, false}, {200, {100, 90}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.passage);
        int total = 0;
        for (int n : c.segments)
            total += n;
        SCOPED_TRACE(total);
        // A mismatch is not asked for again inside one request.
        ScriptedChat chat({guideReply(c.segments), guideReply({c.passage})});
        // The second scripted reply would match the passage exactly, so a repeat after a mismatch
        // would show up as a success where an error is expected.
        auto task = RetellGuideWriter::generate(passageOf(c.passage), DefaultPrompts::retellGuide(), chat);
        if (c.accepted) {
            EXPECT_EQ(runTask(std::move(task)).segments.size(), c.segments.size());
        } else {
            const auto error = errorOf<LLMJSONError>(std::move(task));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), mismatch(c.passage, total));
        }
        EXPECT_EQ(chat.callCount(), 1);
    }
}

TEST(RetellGuideWriter, AsksOnceMoreForAnUnusableReplyWithinOneRequest)
{
    const QString passage = passageOf(20);
    {
        // The second failure ends the request and its error is the one reported, not the missing
        // JSON of the first reply. The good third reply stays unused.
        ScriptedChat chat({QStringLiteral("稍等"), QStringLiteral(R"({"segments":[]})"), guideReply({20})});
        const auto error =
            errorOf<LLMJSONError>(RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("LLM 返回的 JSON 无法解析：segments 为空"));
        EXPECT_EQ(chat.callCount(), 2);
    }
    {
        ScriptedChat chat({QStringLiteral("稍等"), guideReply({20})});
        EXPECT_EQ(runTask(RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat)).segments.size(),
                  1);
        EXPECT_EQ(chat.callCount(), 2);
    }
    {
        // A failed call is not an unusable reply: it ends the request at once, without the second
        // attempt that bad text gets.
        ScriptedChat chat;
        chat.fail(LLMError::http(500, QStringLiteral("down"))).reply(guideReply({20}));
        const auto error = errorOf<LLMError>(RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat));
        ASSERT_TRUE(error);
        EXPECT_EQ(chat.callCount(), 1);
    }
}

TEST(RetellGuideWriter, RepeatsFailedRequestsAndReportsEachRepeat)
{
    const QString passage = passageOf(50);
    const QString prose = QStringLiteral("这是一段说明");
    const QString noJSON = QStringLiteral("LLM 没有返回 JSON：") + prose;

    // Request 1: two unusable replies; request 2: segments that do not match;
    // request 3: a good guide.
    {
        // Two repeats allow three requests. The first uses up both prose replies, the second ends
        // after its single mismatching reply, and the third succeeds, which makes 2 + 1 + 1 = 4
        // calls. The handler sees repeats numbered from 1, each with the error that caused it.
        ScriptedChat chat({prose, prose, guideReply({10}), guideReply({25, 25})});
        RetryLog log;
        const RetellGuide g =
            runTask(RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat, 2, recorder(log)));
        EXPECT_EQ(g.segments.size(), 2);
        EXPECT_EQ(chat.callCount(), 4);
        EXPECT_EQ(log.repeats, (QList<int>{1, 2}));
        EXPECT_EQ(log.messages, (QStringList{noJSON, mismatch(50, 10)}));
    }
    // Every request fails: the last error is thrown, with its own type.
    {
        // Here the requests take 1, 2 and 1 calls. The log holds two messages, not three, because
        // the handler is told only when another request follows; the last error goes to the caller
        // instead.
        ScriptedChat chat;
        chat.fail(LLMError::http(502, QStringLiteral("bad gateway"))).reply(prose).reply(prose).reply(guideReply({10}));
        RetryLog log;
        const auto error = errorOf<LLMJSONError>(
            RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat, 2, recorder(log)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), mismatch(50, 10));
        EXPECT_EQ(chat.callCount(), 4);
        EXPECT_EQ(log.messages, (QStringList{QStringLiteral("API 请求失败 (502): bad gateway"), noJSON}));
    }
    // A negative count means no repeat.
    {
        // The good guide behind the failure stays unused, and the handler is not called because
        // nothing is repeated.
        ScriptedChat chat;
        chat.fail(LLMError::endpointMissing()).reply(guideReply({50}));
        RetryLog log;
        const auto error = errorOf<LLMError>(
            RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat, -1, recorder(log)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), LLMError::Kind::endpointMissing);
        EXPECT_EQ(chat.callCount(), 1);
        EXPECT_TRUE(log.repeats.isEmpty());
    }
    // Without a handler the repeats still happen.
    {
        // An empty handler has to be checked for before it is called, since calling an empty
        // std::function throws.
        ScriptedChat chat({prose, prose, guideReply({50})});
        const RetellGuide g = runTask(RetellGuideWriter::generate(passage, DefaultPrompts::retellGuide(), chat, 1, {}));
        EXPECT_EQ(g.segments.size(), 1);
    }
}

TEST(RetellGuideWriter, CancellationEndsTheRepeatsAtOnce)
{
    ScriptedChat chat;
    // The ordinary failure leads to repeat 1, in which the cancellation arrives. One more repeat
    // would be allowed and a good guide is waiting, but the cancellation is passed on and not
    // reported to the handler.
    chat.fail(LLMError::http(500, QStringLiteral("x"))).fail(CancelledError()).reply(guideReply({50}));
    RetryLog log;
    const auto error = errorOf<CancelledError>(
        RetellGuideWriter::generate(passageOf(50), DefaultPrompts::retellGuide(), chat, 2, recorder(log)));
    EXPECT_TRUE(error);
    EXPECT_EQ(chat.callCount(), 2);
    EXPECT_EQ(log.repeats, QList<int>{1});
}

TEST(RetellGuideCache, NamesFilesByTemplateAndPassage)
{
    const PromptTemplate t(QStringLiteral("S"), QStringLiteral("U"));
    const QString passage = QStringLiteral("春天来了。");
    // Fixed expected values pin the naming scheme. If the result changed for the same input,
    // guides already on disk would no longer be found under their names.
    EXPECT_EQ(LLMJSON::fingerprint(t), QStringLiteral("b46defd1"));
    EXPECT_EQ(RetellGuideCache::fileName(t, passage), QStringLiteral("77bcfd022ed951ac850e024a.json"));
    // A set drops duplicates, so four entries prove four different names. Swapping the system and
    // user texts also has to change the name, which a hash that ignored their order would miss.
    const QSet<QString> names{
        RetellGuideCache::fileName(t, passage),
        RetellGuideCache::fileName(t, passage + u'。'),
        RetellGuideCache::fileName(PromptTemplate(QStringLiteral("U"), QStringLiteral("S")), passage),
        RetellGuideCache::fileName(DefaultPrompts::retellGuide(), passage),
    };
    EXPECT_EQ(names.size(), 4);
}

TEST(RetellGuideCache, StoresAndLoadsGuides)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const RetellGuideCache cache(root.path());
    EXPECT_EQ(cache.directory(), root.path() + QStringLiteral("/guide-cache"));
    const PromptTemplate &t = DefaultPrompts::retellGuide();
    const QString passage = passageOf(30);
    // Nothing has been saved yet, and load answers with an empty optional rather than an error.
    EXPECT_FALSE(cache.load(t, passage));

    RetellGuide g;
    g.outline = QStringLiteral("现象 → 原因 → 对策");
    g.segments = {{passage, QStringLiteral("数据"), QStringLiteral("记住数字"), {QStringLiteral("甲乙")}}};
    g.examples = {{QStringLiteral("极简总结"), QStringLiteral("甲乙丙丁戊己庚甲乙丙丁戊己")}};
    cache.save(g, t, passage);
    EXPECT_TRUE(QFile::exists(cache.directory() + u'/' + RetellGuideCache::fileName(t, passage)));
    EXPECT_EQ(cache.load(t, passage), g);
    // One added full stop makes it a different passage, so the stored guide is not returned for
    // it.
    EXPECT_FALSE(cache.load(t, passage + u'。'));

    // A newer guide replaces the older one.
    g.outline = QStringLiteral("新的思路");
    cache.save(g, t, passage);
    EXPECT_EQ(cache.load(t, passage)->outline, QStringLiteral("新的思路"));

    // A damaged file is treated as missing.
    QFile file(cache.path(t, passage));
    // Overwrites the stored guide with JSON that breaks off. It is closed before loading so that
    // the buffered bytes are on disk.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"segments\": [");
    file.close();
    EXPECT_FALSE(cache.load(t, passage));
}

TEST(RetellGuideCache, ReportsAFolderThatCannotBeMade)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A file where the application folder should be.
    const QString blocked = root.filePath(QStringLiteral("app"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The cache folder would lie below a path that is a plain file, so it cannot be created.
    // Saving reports this as FileError, unlike loading, which treats a damaged file as absent.
    const RetellGuideCache cache(blocked);
    RetellGuide g;
    g.segments = {{QStringLiteral("甲"), {}, {}, {}}};
    EXPECT_THROW(cache.save(g, DefaultPrompts::retellGuide(), QStringLiteral("甲")), FileError);
}
