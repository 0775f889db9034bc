#include "audio/RecognitionText.h"
#include "audio/SherpaRecognizer.h"
#include "support/TextFixtures.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;
using namespace lark::recognitionText;

namespace {} // namespace

TEST(RecognitionText, NormalizeCleansRecognisedText)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"  ，你好。  世界！ 再见 ", "你好。世界！再见"},
        {"！你好", "！你好"},        // exclamation marks are not junk
        {"。，: ；、.你好", "你好"}, // any run of leading marks and spaces
        {"ok ，", "ok ，"},          // a space before a mark stays
        {"", ""},
        {" ，。\n", ""},
        {"你好，\u3000\n世界", "你好，世界"}, // ideographic space and line break after a mark
        {"\u3000你好\u2028", "你好"},         // Unicode white space at both ends
        {"a, b", "a, b"},                     // ASCII comma is not followed up
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalize(utf8(c.in)), utf8(c.out)) << c.in;
    EXPECT_TRUE(isLeadingJunk(U'：'));
    EXPECT_FALSE(isLeadingJunk(U'？'));
}

TEST(RecognitionText, JoinSpacesOnlyBetweenAsciiWords)
{
    struct Case {
        QStringList parts;
        const char *out;
    };
    const Case cases[] = {
        {{}, ""},
        {{"ok", "go"}, "ok go"},
        {{utf8("你好"), "go"}, "你好go"},
        {{"ok", utf8("你好")}, "ok你好"},
        {{"ok", "!"}, "ok !"},
        {{"ok", "", "go"}, "ok go"},
        {{"hello", "world"}, "hello world"},
        {{utf8("你好"), utf8("世界")}, "你好世界"},
        {{"v2", "x"}, "v2 x"},
        {{"ok!", "go"}, "ok!go"},
        {{utf8("é"), "go"}, "égo"}, // a letter, but not ASCII
    };
    for (const Case &c : cases)
        EXPECT_EQ(join(c.parts), utf8(c.out)) << c.parts.join('|').toStdString();
}

TEST(RecognitionText, IsCJKTakesOneScalarInTheIdeographBlocks)
{
    struct Case {
        const char *ch;
        bool cjk;
    };
    const Case cases[] = {
        {"中", true}, {"\u3400", true}, {"\u4DBF", true},    {"\u9FFF", true},  {"\uF900", true},      {"\uFAFF", true},
        {"A", false}, {"，", false},    {"中\u0301", false}, {"\u33FF", false}, {"\U00020000", false}, {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isCJK(utf8(c.ch)), c.cjk) << c.ch;
}

TEST(RecognitionText, HotwordFriendlyTokensAddsMissingCharacters)
{
    EXPECT_EQ(hotwordFriendlyTokens(utf8("▁中 5\n▁国 6\n国 7\n")), utf8("▁中 5\n▁国 6\n国 7\n中 5\n"));
    // Blank lines are dropped from the kept list; a CR stays part of the id.
    EXPECT_EQ(hotwordFriendlyTokens(utf8("<blk> 0\n\n▁好 9\r\n")), utf8("<blk> 0\n▁好 9\r\n好 9\r\n"));
    // A symbol with spaces: the id follows the last space.
    EXPECT_EQ(hotwordFriendlyTokens(utf8("▁中 a 12\n▁中 3")), utf8("▁中 a 12\n▁中 3\n中 3\n"));
    const char *nothing[] = {
        "a 1\nb 2\n",    // no word-start Chinese entries
        "▁中 5\n中 8\n", // the character already has its own entry
        "中 8\n▁中 5\n", // ... before or after
        "▁中国 5\n",     // two characters after the mark
        "▁a 5\n",        // not Chinese
        "▁中\n",         // no id
        "",
    };
    for (const char *t : nothing)
        EXPECT_FALSE(hotwordFriendlyTokens(utf8(t)).has_value()) << t;
    EXPECT_EQ(SherpaRecognizer::hotwordFriendlyTokens(utf8("▁中 5")), utf8("▁中 5\n中 5\n"));
}

TEST(RecognitionText, HotwordLinesSplitAtEveryLineBreak)
{
    struct Case {
        const char *in;
        QStringList out;
    };
    const Case cases[] = {
        {" 你好 \n\n世界", {utf8("你好"), utf8("世界")}},
        {"a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h", {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"\t\u3000你 好\u00A0\n  \n", {utf8("你 好")}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hotwordLines(utf8(c.in)), c.out) << c.in;
}
