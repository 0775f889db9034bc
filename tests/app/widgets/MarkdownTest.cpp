/*
 * Checks how Markdown source becomes a list of blocks, how inline text becomes styled runs, and
 * how MarkdownView turns both into widgets. Small builders make the expected blocks and runs, so
 * the tables compare whole lists, and a field that a builder leaves alone is compared at its
 * default. The parsing tests need no widget; the view tests build a real view and look inside it
 * through child widgets, fonts, margins and text documents. The click test has to show the window
 * and wait for it first, because its click points come from the laid-out text.
 */
#include "support/ui/WidgetTestSupport.h"
#include "widgets/MarkdownView.h"
#include "widgets/StyledRunsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::plainRun;
using markdown::Block;
using Kind = markdown::Block::Kind;

namespace {

// Block is filled by position: kind, level, number, done flag, text. The second slot holds the
// heading level here and the nesting depth in the list builders, so a changed field order in Block
// affects all of these helpers.
Block heading(int level, const QString &t)
{
    return Block{Kind::heading, level, {}, false, t};
}
Block bullet(int indent, const QString &t)
{
    return Block{Kind::bullet, indent, {}, false, t};
}
// The number is text, not an integer, so "007" and a full-width digit can be expected exactly as
// the source wrote them.
Block number(int indent, const QString &n, const QString &t)
{
    return Block{Kind::number, indent, n, false, t};
}
Block task(int indent, bool done, const QString &t)
{
    return Block{Kind::task, indent, {}, done, t};
}
Block quote(const QString &t)
{
    return Block{Kind::quote, 0, {}, false, t};
}
// The text is the whole body between the fences, inner line breaks and leading spaces included.
Block code(const QString &t)
{
    return Block{Kind::code, 0, {}, false, t};
}
Block textBlock(const QString &t)
{
    return Block{Kind::text, 0, {}, false, t};
}
const Block rule{Kind::rule};
const Block gap{Kind::gap};

StyledRun styled(const QString &t, bool strong, bool emphasis, bool strike = false)
{
    StyledRun r{t};
    r.strong = strong;
    r.emphasis = emphasis;
    r.strikethrough = strike;
    return r;
}
StyledRun codeRun(const QString &t)
{
    StyledRun r{t};
    r.code = true;
    return r;
}
// A bold part of a link is a run of its own, so strong can be set together with the target.
StyledRun linkRun(const QString &t, const QString &target, bool strong = false)
{
    StyledRun r{t};
    r.link = target;
    r.strong = strong;
    return r;
}

} // namespace

// Blank lines before the first block give nothing, while a stretch of them after a block gives a
// single gap, even at the end. In the third row the two leading blank lines vanish and the two
// after the heading become one gap.
TEST(MarkdownParse, BlocksOfEachKind)
{
    struct Case {
        QString source;
        QList<Block> blocks;
    };
    // Two spaces or one tab make one list level and a lone leading space counts as none, so four
    // spaces give level 2. A heading needs a space after one to six hashes, and trailing hashes
    // stay in its text. A closing fence may be indented; a fence that is never closed takes the
    // rest of the source, which may be empty.
    const Case cases[] = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"\n\n# 标题\n\n\n正文\n\n", {heading(1, "标题"), gap, textBlock("正文"), gap}},
        {"* * *\n---\n___\n- - -\n--", {rule, rule, rule, rule, textBlock("--")}},
        {"#标签\n####### 七级\n## 二级 ##\n###### 六级",
         {textBlock("#标签"), textBlock("####### 七级"), heading(2, "二级 ##"), heading(6, "六级")}},
        {"- [ ] 买菜\n* [x] 做饭\n+ [X] 洗碗\n- [ ]\n-",
         {task(0, false, "买菜"), task(0, true, "做饭"), task(0, true, "洗碗"), bullet(0, "[ ]"), textBlock("-")}},
        {"1. 一\n2) 二\n007. 七\n１. 全角",
         {number(0, "1", "一"), number(0, "2", "二"), number(0, "007", "七"), number(0, "１", "全角")}},
        {"  - 二级\n\t- 制表\n    - 三级\n - 一个空格",
         {bullet(1, "二级"), bullet(1, "制表"), bullet(2, "三级"), bullet(0, "一个空格")}},
        {"> 引用\n>紧贴\n>", {quote("引用"), quote("紧贴"), quote("")}},
        {"```cpp\n  int a;\n\n# 不是标题\n  ```\n后文", {code("  int a;\n\n# 不是标题"), textBlock("后文")}},
        {"前文\n```\n未闭合\n- 仍是代码", {textBlock("前文"), code("未闭合\n- 仍是代码")}},
        {"正文\n```", {textBlock("正文"), code("")}},
        {"\u3000全角空格包围\u3000", {textBlock("全角空格包围")}},
        {"-\u3000全角空格项目", {bullet(0, "全角空格项目")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(markdown::parse(c.source), c.blocks) << c.source.toStdString();
}

TEST(MarkdownParse, CarriageReturnLineFeedIsALineFeed)
{
    // The sample has a heading, a blank line, list items and a fence, so a carriage return left at
    // a line end would show in a text, in the code body or as a missed fence.
    const QString lf = "# 标题\n\n- 一\n- 二\n```\ncode\n```\n";
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(markdown::parse(crlf), markdown::parse(lf));
    // A lone carriage return stays in the text.
    EXPECT_EQ(markdown::parse("甲\r乙"), (QList<Block>{textBlock("甲\r乙")}));
}

TEST(MarkdownInline, StylesTheInlineForms)
{
    struct Case {
        QString source;
        StyledRuns runs;
    };
    // Whole run lists are compared, so the places where text is split count as well. The half-bold
    // link must give two runs with the same target, the first one strong. Balanced parentheses
    // belong to a target, but a space in it leaves the brackets as plain text.
    const Case cases[] = {
        {"普通文字", {plainRun("普通文字")}},
        {"一*强调*二", {plainRun("一"), styled("强调", false, true), plainRun("二")}},
        {"**粗体**和 __也是粗体__", {styled("粗体", true, false), plainRun("和 "), styled("也是粗体", true, false)}},
        {"***两者***", {styled("两者", true, true)}},
        {"~~删除~~", {styled("删除", false, false, true)}},
        {"用 `a*b*c` 代码", {plainRun("用 "), codeRun("a*b*c"), plainRun(" 代码")}},
        {"``含`反引号``", {codeRun("含`反引号")}},
        {"[官网](https://example.com/a_(b))", {linkRun("官网", "https://example.com/a_(b)")}},
        {"[**粗**链接](http://x.cn)", {linkRun("粗", "http://x.cn", true), linkRun("链接", "http://x.cn")}},
        {"<mailto:help@example.com>", {linkRun("mailto:help@example.com", "mailto:help@example.com")}},
        // Unmatched or unflanked delimiters stay as written.
        {"2 * 3 * 4", {plainRun("2 * 3 * 4")}},
        {"*未闭合", {plainRun("*未闭合")}},
        {"snake_case_name", {plainRun("snake_case_name")}},
        {"`未闭合代码", {plainRun("`未闭合代码")}},
        {"[无目标]", {plainRun("[无目标]")}},
        {"[空格](a b)", {plainRun("[空格](a b)")}},
        // Escapes and white space are kept as the text says.
        {"\\*不是强调\\*", {plainRun("*不是强调*")}},
        {"  两端  空格  ", {plainRun("  两端  空格  ")}},
        // Markup and block syntax stay literal.
        {"<b>粗</b> # 不是标题", {plainRun("<b>粗</b> # 不是标题")}},
        {"![图](http://x/y.png)", {plainRun("!"), linkRun("图", "http://x/y.png")}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(markdown::parseInline(c.source), c.runs) << c.source.toStdString();
}

TEST(MarkdownView, BuildsOneWidgetPerBlockSizedFromTheBaseSize)
{
    // The source gives ten blocks, which the indexes below rely on: 0 and 1 headings, 2 gap, 3
    // bullet, 4 number, 5 task, 6 quote, 7 code, 8 rule, 9 text.
    MarkdownView view(
        "# 大标题\n### 小标题\n\n- 一项\n  1) 二级编号\n- [x] 完成\n> 引用\n```\n<b>代码</b>\n```\n---\n正文", 16);
    view.resize(500, 600);
    const QList<QWidget *> widgets = view.blockWidgets();
    ASSERT_EQ(widgets.size(), view.blocks().size());
    // These are assertions that stop the test, since the fixed indexes up to 9 would otherwise run
    // past the end of a shorter list.
    ASSERT_EQ(widgets.size(), 10);
    EXPECT_EQ(widgets[0]->objectName(), "markdownBlock:0");

    // A block's widget may be the text view itself or a container holding one next to a marker, so
    // both are tried. The result is null when there is neither.
    auto textOf = [](QWidget *w) {
        auto *self = qobject_cast<StyledRunsView *>(w);
        return self ? self : w->findChild<StyledRunsView *>();
    };
    // With a base of 16 the sizes round to whole pixels: 25.6 gives 26 for level 1 and 19.2 gives
    // 19 for level 3.
    EXPECT_EQ(textOf(widgets[0])->font().pixelSize(), qRound(16 * 1.6));
    EXPECT_EQ(textOf(widgets[0])->font().weight(), QFont::Bold);
    EXPECT_EQ(textOf(widgets[1])->font().pixelSize(), qRound(16 * 1.2));
    EXPECT_EQ(widgets[0]->layout()->contentsMargins().top(), qRound(16 * 0.2));
    // Lists: marker, then text; indented 14 px per level, not scaled.
    EXPECT_EQ(widgets[3]->layout()->contentsMargins().left(), 0);
    EXPECT_EQ(widgets[4]->layout()->contentsMargins().left(), 14);
    const QLabel *numberMarker = widgets[4]->findChild<QLabel *>();
    ASSERT_NE(numberMarker, nullptr);
    // The source wrote "1)". The block keeps just the number, so the marker is always drawn with a
    // full stop.
    EXPECT_EQ(numberMarker->text(), "1.");
    EXPECT_EQ(widgets[3]->findChild<QLabel *>()->text(), "•");
    // A done task is struck through and dimmed.
    const StyledRuns done = textOf(widgets[5])->styledRuns();
    EXPECT_TRUE(done[0].strikethrough);
    EXPECT_EQ(done[0].foreground->tone, Tone::secondary);
    // Quotes are dimmed.
    EXPECT_EQ(textOf(widgets[6])->styledRuns()[0].foreground->tone, Tone::secondary);
    // Code is shown literally, monospaced.
    const QLabel *codeLabel = widgets[7]->findChild<QLabel *>("markdownCode");
    ASSERT_NE(codeLabel, nullptr);
    EXPECT_EQ(codeLabel->text(), "<b>代码</b>");
    // The text check alone is not enough: a QLabel guesses the format by default and would render
    // these tags as bold.
    EXPECT_EQ(codeLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(codeLabel->font().pixelSize(), qRound(16 * 0.9));
    EXPECT_EQ(view.layout()->spacing(), qRound(16 * 0.35));
    ASSERT_NE(textOf(widgets[9]), nullptr);
    EXPECT_EQ(textOf(widgets[9])->plainText(), "正文");
}

TEST(MarkdownView, LinksOpenOnlyForWebAndMail)
{
    const std::pair<QString, bool> cases[] = {
        {"https://example.com/a?b=1", true},
        {"http://example.com", true},
        {"mailto:help@example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"voxlark://settings", false},
        {"ftp://example.com", false},
        {"relative/path", false},
        {"http://", false},
        {"", false},
    };
    for (const auto &[link, allowed] : cases)
        EXPECT_EQ(MarkdownView::isOpenableLink(QUrl(link, QUrl::StrictMode)), allowed) << link.toStdString();

    MarkdownView view("[网站](https://example.com) 和 [文件](file:///etc/passwd)", 15);
    QList<QUrl> opened;
    // The opener records the address instead of handing it to the desktop. It holds the list by
    // reference, so the list has to exist for as long as clicks are sent.
    view.setLinkOpener([&opened](const QUrl &u) { opened.append(u); });
    view.resize(400, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *text = view.findChild<StyledRunsView *>();
    ASSERT_NE(text, nullptr);
    // Click the middle of each link's text.
    const QTextDocument &doc = text->document();
    // Takes the middle between two cursor positions on the line that holds the first one. It reads
    // the first block alone, so it suits text of one paragraph whose link does not wrap.
    auto centreOf = [&doc](int from, int to) {
        QTextBlock b = doc.firstBlock();
        const QTextLine line = b.layout()->lineForTextPosition(from);
        const qreal x1 = line.cursorToX(from), x2 = line.cursorToX(to);
        return QPoint(int((x1 + x2) / 2), int(line.y() + line.height() / 2));
    };
    // The shown text is "网站 和 文件": the first link covers positions 0 to 2, and after two spaces
    // and one character the second covers 5 to 7.
    const QPoint web = centreOf(0, 2);
    const QPoint file = centreOf(5, 7);
    EXPECT_EQ(text->linkAt(web), "https://example.com");
    // The run keeps a target that may not be opened. The refusal comes at the click, which is why
    // both links are clicked and one address is recorded.
    EXPECT_EQ(text->linkAt(file), "file:///etc/passwd");
    QTest::mouseClick(text, Qt::LeftButton, {}, web);
    QTest::mouseClick(text, Qt::LeftButton, {}, file);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.com")}));
    QTest::mouseMove(text, web);
    EXPECT_EQ(text->cursor().shape(), Qt::PointingHandCursor);
}

TEST(MarkdownView, ImagesAreNeverLoaded)
{
    // An image is not a form the reader knows: the address becomes a link
    // that is never fetched, and the documents hold no image.
    MarkdownView view("![图](file:///etc/passwd) <img src=\"file:///etc/hosts\">", 15);
    for (const StyledRunsView *text : view.findChildren<StyledRunsView *>()) {
        const QTextDocument &doc = text->document();
        // Angle brackets typed as text are escaped in the exported HTML, so "<img" can appear
        // there just for a real image element.
        EXPECT_FALSE(doc.toHtml().contains("<img")) << doc.toHtml().toStdString();
        // An image in a text document is a character with an image format, so the formats of the
        // fragments are checked too.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
    }
}
