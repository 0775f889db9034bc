/*
 * Checks how a transcript is split into styled runs by kind of habit word, how the view draws
 * those runs, and how the legend explains them. The pure function highlightedTranscript is tested
 * first, by comparing whole run lists and by joining the runs back into the input. The view tests
 * then read fonts and character formats out of its document. The legend test expects the same
 * three tone and underline pairs as the helpers below, so a change to one kind's style has to be
 * made in both places.
 */
#include "widgets/HighlightedTranscript.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/HighlightLegend.h"

#include <QTextCursor>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::plainRun;

namespace {

StyledRun filler(const QString &t)
{
    return StyledRun{t, ScorePalette::poor.ink(), std::nullopt, false, Underline::single};
}

StyledRun hedge(const QString &t)
{
    return StyledRun{t, ScorePalette::fair.ink(), std::nullopt, false, Underline::dot};
}

StyledRun vague(const QString &t)
{
    return StyledRun{t, ScorePalette::accent.ink(), std::nullopt, false, Underline::dash};
}

} // namespace

TEST(HighlightedTranscript, HabitWordsTakeTheirKindsStyle)
{
    struct Case {
        QString text;
        StyledRuns expected;
    };
    // Whole lists are compared, so the split points count as well as the styles: 很好 is one vague
    // run, while the 很 before 开心 stays plain. Empty text gives no runs at all, not one empty run.
    const Case cases[] = {
        // No habit words: plain text, no underline.
        {"今天天气晴朗。", {plainRun("今天天气晴朗。")}},
        // Habit words at both ends.
        {"嗯今天很好", {filler("嗯"), plainRun("今天"), vague("很好")}},
        // Two of different kinds side by side keep their own styles.
        {"大概开心", {hedge("大概"), vague("开心")}},
        {"嗯我可能很开心", {filler("嗯"), plainRun("我"), hedge("可能"), plainRun("很"), vague("开心")}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(highlightedTranscript(c.text), c.expected) << c.text.toStdString();
}

TEST(HighlightedTranscript, RunsReproduceTheTranscriptExactly)
{
    // Doubled words, markup, entities, tabs and mixed line ends are the places where a split could
    // drop, merge or interpret characters.
    const QString texts[] = {
        "嗯，那个……我觉得 差不多吧？\n\n然后然后，很多人 <b>说</b> &amp; 好看。",
        "  leading spaces\tand tabs\r\nand a line feed\n",
        "没有任何习惯词的一句话。",
    };
    for (const QString &t : texts) {
        EXPECT_EQ(styledRuns::plainText(highlightedTranscript(t)), t);
        HighlightedTranscript view(t, 17, 6);
        // The document's line separators are its own; the text is the same.
        EXPECT_EQ(view.plainText(), QString(t).replace("\r\n", "\n").replace('\r', '\n'));
        EXPECT_EQ(view.text(), t);
    }
}

TEST(HighlightedTranscript, ViewDrawsWithTheGivenFontAndUnderlines)
{
    HighlightedTranscript view("嗯我觉得很好", 18, 6, FontDesign::serif);
    EXPECT_EQ(view.font().pixelSize(), 18);
    EXPECT_EQ(view.font().family(), "Noto Serif CJK SC");
    EXPECT_EQ(view.lineSpacing(), 6);
    // QTextCursor takes only a non-const document; the cursor here just reads formats and edits
    // nothing.
    QTextCursor c(const_cast<QTextDocument *>(&view.document()));
    // charFormat() describes the character before the cursor, so position 1 reads 嗯, 3 reads 觉 and
    // 6 reads the final 好.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(c.charFormat().foreground().color().name(), "#be123c");
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().underlineStyle(), QTextCharFormat::DotLine);
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().underlineStyle(), QTextCharFormat::DashUnderline);
    EXPECT_EQ(c.charFormat().foreground().color().name(), "#0369a1");
}

TEST(HighlightLegend, ShowsAllThreeKindsInOrder)
{
    HighlightLegend legend;
    const char *names[] = {"highlightLegend:filler", "highlightLegend:hedge", "highlightLegend:vague"};
    const char *texts[] = {"填充词", "犹豫词", "笼统词"};
    const Tone tones[] = {Tone::poor, Tone::fair, Tone::accent};
    const Underline lines[] = {Underline::single, Underline::dot, Underline::dash};
    legend.resize(legend.sizeHint());
    legend.show();
    // -1 marks that there is no item to the left yet, so the gap check skips the first one.
    int lastRight = -1;
    for (int i = 0; i < 3; ++i) {
        auto *item = legend.findChild<StyledRunsView *>(names[i]);
        ASSERT_NE(item, nullptr) << names[i];
        ASSERT_EQ(item->styledRuns().size(), 1);
        EXPECT_EQ(item->styledRuns()[0].text, texts[i]);
        EXPECT_EQ(item->styledRuns()[0].foreground->tone, tones[i]);
        EXPECT_EQ(item->styledRuns()[0].underline, lines[i]);
        EXPECT_EQ(item->font().pixelSize(), 13);
        // Left to right, 14 px apart, none clipped.
        if (lastRight >= 0) {
            // QRect::right() is the last pixel inside the rectangle, hence the extra 1: an item
            // ending at 49 and the next starting at 64 leave 14 free pixels.
            EXPECT_EQ(item->geometry().left() - lastRight - 1, 14);
        }
        EXPECT_GE(item->width(), item->sizeHint().width());
        lastRight = item->geometry().right();
    }
}
