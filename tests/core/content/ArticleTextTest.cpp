/*
 * Checks the cleaning, reference decoding and paragraph picking of HTMLText against hand-written
 * expectations. Three tests loop over tables of input and expected output, with the row's name as
 * trace, so a failing row can be told apart and the later rows still run. Picked paragraphs are
 * expected to come out cleaned and decoded too, so a change in cleaning can show up in both
 * groups.
 */
#include "content/HTMLText.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::cjk;

namespace {

// The name serves only the trace. A null QString equals an empty one, so QString() as expected
// value accepts either.
struct Case {
    const char *name;
    QString input;
    QString expected;
};

} // namespace

TEST(HTMLTextPlain, CleansMarkupReferencesAndLines)
{
    // Blanks inside a line are kept: dropping "< 2 and 3 >" from "1 < 2 and 3 > 2" leaves two
    // spaces. At a line's ends U+3000 is trimmed as well as space and tab. Whether CR LF is one
    // break or two makes no difference, since empty lines are dropped.
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"upper-case line break and closing p end lines", QStringLiteral("a<BR>b</P>c"), QStringLiteral("a\nb\nc")},
        {"every block end and br form",
         QStringLiteral("<li>1</li><div>2</DIV><h3>3</h3><blockquote>4</blockquote>"
                        "<tr>5</tr>6<br/>7<br />8<br\t>9"),
         QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9")},
        {"h7 and pre are no block ends", QStringLiteral("a</h7>b</pre>c"), QStringLiteral("abc")},
        {"br with attributes breaks nothing", QStringLiteral("a<br class=\"x\">b"), QStringLiteral("ab")},
        {"nbsp-only line disappears", QStringLiteral("x\n&nbsp;\ny"), QStringLiteral("x\ny")},
        {"lines trimmed of spaces and tabs, empty lines dropped", QStringLiteral("  a \t\n\n\u3000 b  \n \t "),
         QStringLiteral("a\nb")},
        {"every line-break character splits", QStringLiteral("a\r\nb\rc\u2028d\u0085e\u000Bf"),
         QStringLiteral("a\nb\nc\nd\ne\nf")},
        {"closed script and style vanish with content",
         QStringLiteral("<script type=\"t\">var a = '<p>';</SCRIPT>text<style>p { }</style>"), QStringLiteral("text")},
        {"unclosed script keeps its content as text", QStringLiteral("<script>evil()"), QStringLiteral("evil()")},
        {"script is not closed by a style end", QStringLiteral("a<script>b</style>c"), QStringLiteral("abc")},
        {"escaped tag in a feed body stays as text", QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"),
         QStringLiteral("<b>bold</b>")},
        {"empty angle pair is no tag", QStringLiteral("a<>b"), QStringLiteral("a<>b")},
        {"lone < without > stays", QStringLiteral("1 < 2"), QStringLiteral("1 < 2")},
        {"< … > spanning text is a tag", QStringLiteral("1 < 2 and 3 > 2"), QStringLiteral("1  2")},
        {"tag runs over an inner <", QStringLiteral("a<b<c>d"), QStringLiteral("ad")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLText::plain(c.input), c.expected);
    }
}

TEST(HTMLTextDecode, FixedAndNumericReferences)
{
    // The limit lies on the value, not on the number of digits: a long run of zeros before 41
    // still gives "A", while 99999999999 exceeds 32 bits and stays as written. 0x1F600 and 128512
    // are the same scalar, which takes two UTF-16 units.
    const Case cases[] = {
        {"fixed table", QStringLiteral("&nbsp;&lt;&gt;&quot;&#34;&#39;&apos;&ldquo;&rdquo;&hellip;&amp;"),
         QStringLiteral(" <>\"\"''\u201C\u201D\u2026&")},
        {"hex and decimal give the same character", QStringLiteral("&#x4e2d;&#x4E2D;&#20013;"),
         QStringLiteral("中中中")},
        {"upper-case X, surrogate, beyond 32 bits and beyond U+10FFFF stay",
         QStringLiteral("&#X4e2d;&#xD800;&#99999999999;&#x110000;"),
         QStringLiteral("&#X4e2d;&#xD800;&#99999999999;&#x110000;")},
        {"astral scalar", QStringLiteral("&#x1F600;&#128512;"), QStringLiteral("\U0001F600\U0001F600")},
        {"leading zeros are no overflow", QStringLiteral("&#x00000000000041;&#00065;"), QStringLiteral("AA")},
        {"no semicolon or no digits", QStringLiteral("&#65 &#x; &#;"), QStringLiteral("&#65 &#x; &#;")},
        {"named references are case-sensitive", QStringLiteral("&LT;&Amp;"), QStringLiteral("&LT;&Amp;")},
        // "&amp;" is replaced after the others, and numeric references after
        // the fixed table.
        {"amp applied last", QStringLiteral("&amp;lt;&amp;#20013;"), QStringLiteral("&lt;中")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLText::decodeEntities(c.input), c.expected);
    }
}

TEST(HTMLTextArticle, PicksChineseParagraphsOfTheFirstArticle)
{
    // This is the smallest count that is kept; cjk(14) in the table below is the other side of the
    // limit.
    const QString p15 = cjk(15);
    const QString p20 = cjk(20);

    struct PageCase {
        const char *name;
        QString page;
        QStringList expected;
    };
    // The suffixes 一 to 四 tell which paragraphs of the two articles were picked, since arg() fills
    // each %1 with the same text. Results keep page order and duplicates, as in p15, p20, p15.
    // Paragraphs are cut out before scripts are removed, so a p inside a script counts.
    const PageCase cases[] = {
        {"empty page", QString(), {}},
        {"only the first of two articles",
         QStringLiteral("<p>%1一</p><ARTICLE class=\"main\"><p>%1二</p><P class=x>%1三</P></article>"
                        "<article><p>%1四</p></article>")
             .arg(p20),
         {p20 + QStringLiteral("二"), p20 + QStringLiteral("三")}},
        {"no article: navigation and footer count too",
         QStringLiteral("<nav><p>%1</p></nav><main><p>%2</p></main><footer><p>%1</p></footer>").arg(p15, p20),
         {p15, p20, p15}},
        {"14 CJK with much Latin dropped, 15 CJK kept",
         QStringLiteral("<p>%1 and a lot of Latin text around it</p><p>%2</p>").arg(cjk(14), p15),
         {p15}},
        {"p inside a script is still a paragraph",
         QStringLiteral("<script>var s='<p>%1</p>';</script>").arg(p15),
         {p15}},
        {"pre and param are no p", QStringLiteral("<pre>%1</pre><param>%1</param>").arg(p15), {}},
        {"articles is no article tag",
         QStringLiteral("<articles><p>%1</p></articles><p>%2</p>").arg(p15, p20),
         {p15, p20}},
        {"paragraph content is cleaned",
         QStringLiteral("<p>%1<br>%1&nbsp;<b>x</b></p>").arg(p15),
         {p15 + QStringLiteral("\n") + p15 + QStringLiteral(" x")}},
        {"unclosed p yields nothing after it", QStringLiteral("<p>%1</p><p>%2").arg(p15, p20), {p15}},
        {"article without closing tag: whole page",
         QStringLiteral("<p>%1</p><article><p>%2</p>").arg(p15, p20),
         {p15, p20}},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLText::articleParagraphs(c.page), c.expected);
    }
}

TEST(HTMLTextArticle, HostilePagesGiveTheSameResultAsTheRules)
{
    // Thousands of unclosed tags before real content: the scan must still
    // find what the rules find (nothing after an unclosed <p>, everything
    // around unclosed scripts).
    QString unclosedP;
    // With the one ">" added below, the first "<p" becomes a single tag running over all the
    // others, and the paragraph it opens has no end. Searching for that missing end anew from each
    // "<p" would take time growing with the square of the length.
    for (int i = 0; i < 20000; ++i)
        unclosedP += QStringLiteral("<p");
    EXPECT_TRUE(HTMLText::articleParagraphs(unclosedP + QStringLiteral(">") + cjk(20)).isEmpty());

    QString scripts;
    for (int i = 0; i < 20000; ++i)
        scripts += QStringLiteral("<script>x");
    // The missing "</script>" must not end the search for the style pair, whose "y" goes with it.
    // The script tags are removed singly, so one x for each stays in front of "end".
    const QString cleaned = HTMLText::plain(scripts + QStringLiteral("<style>y</style>end"));
    EXPECT_EQ(cleaned, QString(QStringLiteral("x")).repeated(20000) + QStringLiteral("end"));
}
