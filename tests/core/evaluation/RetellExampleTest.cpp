/*
 * Checks the table of retelling structures and the generator that asks the chat for one example
 * text in a chosen structure. The structure's title and hint go into the prompt together with the
 * passage, and the trimmed reply becomes the example's text with the title as its style. A
 * ScriptedChat hands out prepared replies in order and counts the calls, which shows that generate
 * makes a single request whether it succeeds or fails.
 */
#include "evaluation/RetellExampleGenerator.h"
#include "evaluation/RetellStructure.h"

#include "GraderTestUtil.h"
#include "evaluation/PromptRender.h"
#include "llm/LLMError.h"
#include "llm/LLMJSON.h"
#include "support/ScriptedChat.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::errorOf;
using lark::test::runTask;
using lark::test::ScriptedChat;

TEST(RetellStructure, ListsFiveStructuresByTheirCaseNames)
{
    const QStringList ids{"totalPartTotal", "minimal", "fourPart", "flashback", "oneThreeOne"};
    const QStringList titles{"总分总", "极简总结", "四段叙事框架", "倒叙表达", "131 表达法"};
    // Stops the test on a wrong size, because the loop indexes both the cases and the two lists up
    // to 4.
    ASSERT_EQ(retellStructure::allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const RetellStructure s = retellStructure::allCases()[i];
        EXPECT_EQ(retellStructure::id(s), ids[i]);
        EXPECT_EQ(retellStructure::title(s), titles[i]);
        EXPECT_EQ(retellStructure::fromRawValue(ids[i]), s);
        EXPECT_FALSE(retellStructure::hint(s).isEmpty());
    }
    // Lookup is by exact id: a capital letter, a trailing space, an empty text and a display title
    // all find nothing.
    for (const char *raw : {"Minimal", "minimal ", "", "总分总"})
        EXPECT_FALSE(retellStructure::fromRawValue(QString::fromUtf8(raw))) << raw;
    EXPECT_EQ(retellStructure::hint(RetellStructure::minimal),
              QStringLiteral("只用一句话概括最核心的信息，字数控制在 15 到 20 个汉字（不含标点）之间，尽量写满；"
                             "要包含谁、做了什么、关键结果或数字，不能只是一个短语或标题，也不展开细节。"));
}

TEST(RetellExampleGenerator, RendersTheBuiltInExampleTemplate)
{
    const QString passage = QStringLiteral("今年一季度，全国居民人均可支配收入增长5.1%。");
    ScriptedChat chat({QStringLiteral("\n\n先说结果：收入涨了。\n\n再说原因：就业稳。\n\n")});
    const RetellGuide::Example e = runTask(RetellExampleGenerator::generate(passage, RetellStructure::flashback, chat));
    ASSERT_EQ(chat.callCount(), 1);
    EXPECT_EQ(chat.calls()[0].prompt.system, DefaultPrompts::retellExample().system);
    EXPECT_EQ(chat.calls()[0].prompt.user, QStringLiteral("【表达结构】倒叙表达\n")
                                               + retellStructure::hint(RetellStructure::flashback)
                                               + QStringLiteral("\n\n【原稿】\n") + passage);
    // Blank lines around the text go; those inside stay.
    EXPECT_EQ(e, RetellGuide::Example(QStringLiteral("倒叙表达"),
                                      QStringLiteral("先说结果：收入涨了。\n\n再说原因：就业稳。")));
}

// For minimal, 12 to 25 Chinese characters pass, a wider band than the 15 to 20 that the hint asks
// for. For fourPart a single character is enough, but a reply that is blank after trimming fails
// for both kinds tried here.
TEST(RetellExampleGenerator, ChecksTheLengthOfMinimalExamplesOnly)
{
    const auto han = [](int n) { return QString(n, QChar(u'字')); };
    struct Case {
        RetellStructure structure;
        QString reply;
        QString error; // empty: accepted
    };
    const QString tooLong = QStringLiteral("LLM 返回的 JSON 无法解析：极简总结超过 20 字（%1 字），请重试");
    const QString tooShort = QStringLiteral("LLM 返回的 JSON 无法解析：极简总结太短（%1 字），请重试");
    // In the mixed reply 12 + 12 = 24 characters count. Counting just the two digits of 5.1 as
    // well would give 26 and a rejection, so this case would catch a plain length check.
    const Case cases[] = {
        {RetellStructure::minimal, han(12), {}},
        {RetellStructure::minimal, han(25), {}},
        {RetellStructure::minimal, han(11), tooShort.arg(11)},
        {RetellStructure::minimal, han(26), tooLong.arg(26)},
        // Digits, Latin letters and punctuation do not count.
        {RetellStructure::minimal, han(12) + QStringLiteral("5.1%，GDP ") + han(12), {}},
        {RetellStructure::minimal, QStringLiteral("  \n\t\n "), QStringLiteral("LLM 返回的 JSON 无法解析：示例为空")},
        {RetellStructure::fourPart, han(200) + QStringLiteral("\n") + han(3), {}},
        {RetellStructure::fourPart, han(1), {}},
        {RetellStructure::totalPartTotal, QStringLiteral("\n\n"), QStringLiteral("LLM 返回的 JSON 无法解析：示例为空")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        // The spare second reply has a valid length for each structure, so a repeated request
        // would turn an expected error into a success and also raise the call count.
        ScriptedChat chat({c.reply, han(15)});
        auto task = RetellExampleGenerator::generate(QStringLiteral("原文"), c.structure, chat);
        if (c.error.isEmpty()) {
            const RetellGuide::Example e = runTask(std::move(task));
            EXPECT_EQ(e.text, c.reply.trimmed());
            EXPECT_EQ(e.style, retellStructure::title(c.structure));
        } else {
            const auto error = errorOf<LLMJSONError>(std::move(task));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.error);
        }
        // Never asked again.
        EXPECT_EQ(chat.callCount(), 1);
    }
}

TEST(RetellExampleGenerator, PassesAFailedCallOn)
{
    ScriptedChat chat;
    // A reply waits behind the failure: if the generator repeated the call, it would return an
    // example and there would be no error to catch.
    chat.fail(LLMError::http(429, QStringLiteral("slow down"))).reply(QStringLiteral("示例"));
    const auto error =
        errorOf<LLMError>(RetellExampleGenerator::generate(QStringLiteral("原文"), RetellStructure::minimal, chat));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("API 请求失败 (429): slow down"));
    EXPECT_EQ(chat.callCount(), 1);
}
