/*
 * Builds the report widgets from hand-made data and reads back what they show, finding labels and
 * sections by their object names, which makes those names part of what the tests fix. The two full
 * sample reports supply the values, and tests for missing parts clear fields on a copy and expect
 * the matching section not to exist. Where geometry or visibility matters, the widget is first
 * sized and shown so that its layout has run. The pending panel is fed a growing draft instead,
 * and draws it either on an explicit flush or at its next refresh in the event loop.
 */
#include "report/BriefReportPanel.h"
#include "report/LexiconPanel.h"
#include "report/ReportDimensionRow.h"
#include "report/ReportPanel.h"
#include "report/ReportPendingPanel.h"
#include "widgets/BusySpinner.h"
#include "widgets/InkLabel.h"

#include "scoring/Lexicon.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/StyledRunsView.h"
#include "widgets/Theme.h"

#include <QLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace lark;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The texts of the labels called `name` under `root`, in layout order.
QStringList labels(const QWidget *root, const QString &name)
{
    QStringList out;
    // Searches the whole subtree, so equal names in different sections are all collected; pass the
    // section as root to read just that one. The root is used directly and must not be null.
    for (const InkLabel *label : root->findChildren<InkLabel *>(name))
        out.append(label->text());
    return out;
}

SpeechReport fullReport()
{
    SpeechReport r;
    // The scores sit next to rounding and colour limits: 84.5 is shown as 85 and 54.9 as 55,
    // although each belongs to the band below the number shown.
    r.logic = {84.5, text("开头点题，主线清楚。")};
    r.directness = {69.6, text("观点明确。")};
    // Zero is a valid score and must appear as 0, while the empty comment beside it becomes a
    // dash.
    r.filler = {0, QString()};
    r.density = {54.9, text("信息偏少。")};
    r.vocabulary = {85, text("用词准确。")};
    r.highlights = {{text("我先说结论"), text("先给结论，听的人马上抓住重点。")},
                    {QString(), text("收尾呼应了开头。")}};
    r.focus = text("少用“然后”连接句子。");
    return r;
}

void lay(QWidget &w, int width = 640)
{
    // A widget whose height does not depend on its width returns -1 from heightForWidth, and its
    // size hint is used instead.
    w.resize(width, w.heightForWidth(width) > 0 ? w.heightForWidth(width) : w.sizeHint().height());
    w.show();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ReportPanel, ShowsEveryRegionOfAFullReport)
{
    ReportPanel panel(fullReport());
    lay(panel);
    EXPECT_EQ(labels(&panel, "heading"), QStringList{text("分析报告")});

    const auto rows = panel.findChildren<ReportDimensionRow *>();
    // Stops the test here on a wrong count, since the loop below indexes five rows.
    ASSERT_EQ(rows.size(), 5);
    const QStringList titles = {text("逻辑"), text("直接性"), text("填充词"), text("密度"), text("词汇")};
    const QStringList scores = {"85", "70", "0", "55", "85"};
    const QStringList comments = {text("开头点题，主线清楚。"), text("观点明确。"), text("—"), text("信息偏少。"),
                                  text("用词准确。")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i]->titleLabel()->text(), titles[i]);
        EXPECT_EQ(rows[i]->scoreLabel()->text(), scores[i]);
        EXPECT_EQ(rows[i]->commentLabel()->text(), comments[i]);
    }

    const QWidget *highlights = panel.findChild<QWidget *>("highlights");
    ASSERT_NE(highlights, nullptr);
    EXPECT_EQ(labels(highlights, "highlightsHeading"), QStringList{text("亮点")});
    // Two highlights but one quote label: the panel adds the corner brackets itself, and a
    // highlight without a quote gets no empty pair of them.
    EXPECT_EQ(labels(highlights, "quote"), QStringList{text("「我先说结论」")});
    EXPECT_TRUE(highlights->findChild<InkLabel *>("quote")->font().italic());
    EXPECT_EQ(labels(highlights, "comment"),
              (QStringList{text("先给结论，听的人马上抓住重点。"), text("收尾呼应了开头。")}));
    // The quote-less highlight is a block of its comment alone.
    const auto blocks = highlights->findChildren<QWidget *>("highlight", Qt::FindDirectChildrenOnly);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[1]->findChildren<InkLabel *>().size(), 1);

    EXPECT_EQ(labels(&panel, "focusText"), QStringList{text("少用“然后”连接句子。")});
    // Every text can be selected and copied.
    for (const InkLabel *label : panel.findChildren<InkLabel *>())
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << label->text().toStdString();
}

TEST(ReportPanel, LeavesOutEmptyHighlightsAndFocus)
{
    SpeechReport r = fullReport();
    r.highlights.clear();
    r.focus.clear();
    ReportPanel panel(r);
    // Looks for the section's widget, not its visibility: findChild would also return a hidden
    // one, so the panel must not create it at all.
    EXPECT_EQ(panel.findChild<QWidget *>("highlights"), nullptr);
    EXPECT_EQ(panel.findChild<QWidget *>("focus"), nullptr);
    EXPECT_EQ(panel.findChildren<ReportDimensionRow *>().size(), 5);
    EXPECT_EQ(labels(&panel, "heading"), QStringList{text("分析报告")});
}

TEST(ReportDimensionRow, RoundsTheScoreAndColoursTheUnroundedValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double score;
        const char *shown;
        Tone tone;
    };
    // The number shown is rounded and held within 0 to 100, so 104 reads 100 and -3 reads 0. The
    // tone comes from the raw score, with bands starting at 55, 70 and 85: 54.9 reads 55 but stays
    // poor, and 84.5 reads 85 but stays good. An infinite score is treated like NaN and gets a
    // dash, not the nearest limit.
    const Case cases[] = {
        {0, "0", Tone::poor},   {54.9, "55", Tone::poor},    {55, "55", Tone::fair},      {69.6, "70", Tone::fair},
        {70, "70", Tone::good}, {84.5, "85", Tone::good},    {85, "85", Tone::excellent}, {104, "100", Tone::excellent},
        {-3, "0", Tone::poor},  {nan, "—", Tone::secondary}, {inf, "—", Tone::secondary}, {-inf, "—", Tone::secondary},
    };
    for (const Case &c : cases) {
        ReportDimensionRow row(text("逻辑"), ReportDimension{c.score, text("好")});
        EXPECT_EQ(row.scoreLabel()->text(), text(c.shown)) << c.score;
        EXPECT_EQ(row.scoreLabel()->ink().tone, c.tone) << c.score;
    }
}

TEST(ReportDimensionRow, CommentsOfEveryRowStartAtOnePlaceAndWrap)
{
    SpeechReport r = fullReport();
    // 160 characters cannot fit on one line of a panel 420 wide, so this row has to wrap while the
    // other four stay short.
    r.logic.comment = QString(text("这一段评语很长，")).repeated(20);
    ReportPanel panel(r);
    lay(panel, 420);
    const auto rows = panel.findChildren<ReportDimensionRow *>();
    ASSERT_EQ(rows.size(), 5);
    // Each label's position is relative to its own row, so it is mapped into the panel before the
    // rows are compared.
    const int x = rows[0]->commentLabel()->mapTo(&panel, QPoint()).x();
    for (const auto *row : rows)
        EXPECT_EQ(row->commentLabel()->mapTo(&panel, QPoint()).x(), x);
    // The title and score take a cell of fixed width, so the comments line up whatever those texts
    // measure. A change to the padding, the cell or the gap moves them all together.
    EXPECT_EQ(x, PanelCard::padding + ReportDimensionRow::cellWidth + ReportDimensionRow::gap);
    // The long comment wraps inside the panel instead of widening it.
    const InkLabel *longComment = rows[0]->commentLabel();
    // Maps the label's right edge into the panel: it has to end before the card's padding begins.
    EXPECT_LE(longComment->mapTo(&panel, QPoint(longComment->width(), 0)).x(), panel.width() - PanelCard::padding);
    EXPECT_GT(longComment->height(), 3 * QFontMetrics(larkBody()).height());
}

namespace {

BriefReport fullBrief()
{
    // Each optional part appears both filled and empty: one dimension lacks a comment, one has no
    // usable score, the second method has no example and the second sample no note. The section
    // tests count on these gaps.
    BriefReport r;
    r.core = {90, text("抓住了谁做了什么。")};
    r.accuracy = {72, QString()};
    r.concise = {60, text("还能再短。")};
    r.wording = {std::numeric_limits<double>::quiet_NaN(), text("动词有力。")};
    r.revision = BriefReport::Revision{text("央行宣布降息"), text("去掉了铺垫。")};
    r.thinking = {text("先找出谁做了什么"), text("再看结果"), text("最后压缩成一句")};
    r.methods = {{text("抓主干"), text("主语加谓语加宾语。"), text("央行降息")},
                 {text("删修饰"), text("去掉形容词。"), QString()}};
    r.samples = {{text("央行宣布下调贷款利率"), text("从事件本身")}, {text("利率下调减轻负担"), QString()}};
    r.focus = text("先说结果。");
    return r;
}

} // namespace

TEST(BriefReportPanel, ShowsEverySectionOfAFullReport)
{
    BriefReportPanel panel(fullBrief());
    lay(panel);
    EXPECT_EQ(labels(&panel, "heading"), QStringList{text("总结分析")});
    const auto rows = panel.findChildren<ReportDimensionRow *>();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->titleLabel()->text(), text("抓核心"));
    // An empty comment and a NaN score both fall back to the same dash, so the row keeps its place
    // in the list.
    EXPECT_EQ(rows[1]->commentLabel()->text(), text("—"));
    EXPECT_EQ(rows[3]->titleLabel()->text(), text("句式用词"));
    EXPECT_EQ(rows[3]->scoreLabel()->text(), text("—"));

    const QWidget *revision = panel.findChild<QWidget *>("revision");
    ASSERT_NE(revision, nullptr);
    EXPECT_EQ(labels(revision, "sectionTitle"), QStringList{text("这一句可以改成")});
    // The length after the sentence covers the text between the brackets, not the brackets: 央行宣布降息
    // is 6 characters.
    EXPECT_EQ(labels(revision, "sentenceText"), QStringList{text("「央行宣布降息」 6 字")});
    EXPECT_EQ(labels(revision, "note"), QStringList{text("去掉了铺垫。")});

    const QWidget *thinking = panel.findChild<QWidget *>("thinking");
    ASSERT_NE(thinking, nullptr);
    EXPECT_EQ(labels(thinking, "sectionTitle"), QStringList{text("总结思路")});
    // The panel adds the numbers, counting from 1; the steps in the report carry none.
    EXPECT_EQ(labels(thinking, "step"),
              (QStringList{text("1. 先找出谁做了什么"), text("2. 再看结果"), text("3. 最后压缩成一句")}));

    const auto methods = panel.findChild<QWidget *>("methods")->findChildren<QWidget *>("method");
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(labels(methods[0], "example"), QStringList{text("例：央行降息")});
    // Name, explanation and example make three labels. The second method has no example and gets
    // two, without a blank label or a bare 例： prefix.
    EXPECT_EQ(methods[0]->findChildren<InkLabel *>().size(), 3);
    EXPECT_EQ(methods[1]->findChildren<InkLabel *>().size(), 2);
    EXPECT_TRUE(methods[1]->findChild<InkLabel *>("name")->font().bold());

    const QWidget *samples = panel.findChild<QWidget *>("samples");
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(labels(samples, "sectionTitle"), QStringList{text("参考总结（≤ 20 字）")});
    EXPECT_EQ(labels(samples, "sentenceText"),
              (QStringList{text("「央行宣布下调贷款利率」 10 字"), text("「利率下调减轻负担」 8 字")}));
    // Two samples but one note, since the second sample's note is empty and gets no label.
    EXPECT_EQ(labels(samples, "note"), QStringList{text("从事件本身")});

    EXPECT_EQ(labels(&panel, "focusText"), QStringList{text("先说结果。")});
}

TEST(BriefReportPanel, AnEmptyReportShowsTheHeadingAndFourRowsOnly)
{
    // Starts from the full report and clears just the optional parts, so the four dimensions keep
    // their values and any section that remains must come from the panel itself.
    BriefReport r = fullBrief();
    r.revision.reset();
    r.thinking.clear();
    r.methods.clear();
    r.samples.clear();
    r.focus.clear();
    BriefReportPanel panel(r);
    for (const char *name : {"revision", "thinking", "methods", "samples", "focus"})
        EXPECT_EQ(panel.findChild<QWidget *>(name), nullptr) << name;
    EXPECT_EQ(panel.findChildren<ReportDimensionRow *>().size(), 4);
    EXPECT_EQ(panel.findChildren<InkLabel *>("heading").size(), 1);
}

TEST(BriefReportPanel, LengthsCountChineseCharactersOnly)
{
    // 18 Chinese characters (before the digits are added), two commas, four digits.
    const QString sentence = text("今年2024全国粮食产量，再创新高，达到历史水平");
    // The sentence is shown unchanged, digits and commas included; only the count leaves them out.
    EXPECT_EQ(BriefReportPanel::sentenceLine(sentence), text("「") + sentence + text("」 18 字"));
    EXPECT_EQ(BriefReportPanel::sentenceLine(QString()), text("「」 0 字"));
    // Latin letters, the digit and the percent sign add nothing, so 增长 alone gives 2.
    EXPECT_EQ(BriefReportPanel::sentenceLine(text("GDP增长5%")), text("「GDP增长5%」 2 字"));
    EXPECT_EQ(BriefReportPanel::samplesTitle(), text("参考总结（≤ 20 字）"));
}

namespace {

QString styledPlain(const StyledRuns &runs)
{
    return styledRuns::plainText(runs);
}

} // namespace

TEST(LexiconPanel, ACleanAnalysisShowsTheHeaderAndTheCleanSentence)
{
    // The three word groups stay empty, and that is what brings up the clean sentence.
    LexiconAnalysis a;
    a.charCount = 40;
    a.density = 100;
    LexiconPanel panel(a);
    EXPECT_EQ(labels(&panel, "heading"), QStringList{text("词库分析")});
    EXPECT_EQ(labels(&panel, "density"), QStringList{text("表达密度 100%")});
    EXPECT_EQ(labels(&panel, "clean"), QStringList{text("没有检测到填充词、犹豫词或笼统词，很干净。")});
    for (const char *name : {"fillers", "hedges", "vague"})
        EXPECT_EQ(panel.findChild<QWidget *>(name), nullptr) << name;
}

TEST(LexiconPanel, WordGroupsAppearOnlyForTheirWords)
{
    LexiconAnalysis a;
    a.fillers = {{text("然后"), 3}, {text("就是"), 3}, {text("嗯"), 5}};
    a.density = 87;
    LexiconPanel panel(a);
    // One word in any group is enough to drop the clean sentence; here the hedges and vague words
    // are still empty.
    EXPECT_TRUE(labels(&panel, "clean").isEmpty());
    EXPECT_EQ(panel.findChild<QWidget *>("hedges"), nullptr);
    const QWidget *fillers = panel.findChild<QWidget *>("fillers");
    ASSERT_NE(fillers, nullptr);
    EXPECT_EQ(labels(fillers, "caption"), QStringList{text("填充词（试试用停顿代替）")});
    // The initialiser starts with 然后, yet 嗯 is shown first and 就是 comes before 然后 with the same
    // count of 3, so the order does not follow insertion. Three spaces separate the entries, and
    // the parser in the transcript test below splits on them.
    EXPECT_EQ(labels(fillers, "words"), QStringList{text("嗯×5   就是×3   然后×3")});
    EXPECT_EQ(labels(&panel, "density"), QStringList{text("表达密度 87%")});

    a.fillers.clear();
    a.hedges = {{text("我觉得"), 1}};
    LexiconPanel hedgesOnly(a);
    EXPECT_EQ(hedgesOnly.findChild<QWidget *>("fillers"), nullptr);
    EXPECT_EQ(labels(hedgesOnly.findChild<QWidget *>("hedges"), "caption"),
              QStringList{text("犹豫词（试试直接陈述）")});
}

TEST(LexiconPanel, VagueLines)
{
    const QStringList five = {text("许多"), text("大量"), text("众多"), text("无数"), text("成堆")};
    struct Case {
        qint64 count;
        QStringList alternatives;
        const char *line;
    };
    // At most three alternatives are listed, so 无数 and 成堆 are dropped. The count appears from 2
    // upwards and is left out for a single hit. Without alternatives the arrow and its trailing
    // spaces remain.
    const Case cases[] = {
        {4, five, "「很多」 ×4  →  许多 / 大量 / 众多"},
        {1, five, "「很多」  →  许多 / 大量 / 众多"},
        {2, {text("许多")}, "「很多」 ×2  →  许多"},
        {1, {}, "「很多」  →  "},
    };
    for (const Case &c : cases) {
        const StyledRuns runs = LexiconPanel::vagueLine({text("很多"), c.count, c.alternatives});
        EXPECT_EQ(styledPlain(runs), text(c.line));
        ASSERT_FALSE(runs.isEmpty());
        // The word in its brackets is a run of its own, so the strong style ends before the count
        // and the arrow.
        EXPECT_TRUE(runs.first().strong);
        EXPECT_EQ(runs.first().text, text("「很多」"));
    }
}

TEST(LexiconPanel, ShowsTheCoreAnalysisOfATranscript)
{
    // This text goes through the real analyser instead of hand-made counts, so the panel is
    // checked against whatever the lexicon finds, and changes to the word lists do not need new
    // numbers here.
    const QString transcript = text("嗯，我觉得今天很开心。然后然后我们去了公园，嗯，就是就是很多人，"
                                    "大概有很多很多吧，我觉得挺好的，很开心。");
    const LexiconAnalysis analysis = Lexicon::analyze(transcript);
    // The sections exist only for groups with words, and the lookups below use them without a null
    // check, so each group must have a hit.
    ASSERT_FALSE(analysis.fillers.isEmpty());
    ASSERT_FALSE(analysis.hedges.isEmpty());
    ASSERT_FALSE(analysis.vague.isEmpty());
    LexiconPanel panel(analysis, false);
    lay(panel);

    // Read the shown word lists back into counts: they must be the analysis'.
    const auto parse = [](const QString &line) {
        QMap<QString, qint64> counts;
        for (const QString &entry : line.split(QStringLiteral("   "))) {
            // Splits at the last multiplication sign, so a word that contained one would stay
            // whole: 嗯×5 gives the key 嗯 and the count 5.
            const auto at = entry.lastIndexOf(QChar(u'×'));
            counts.insert(entry.left(at), entry.mid(at + 1).toLongLong());
        }
        return counts;
    };
    EXPECT_EQ(parse(labels(panel.findChild<QWidget *>("fillers"), "words").value(0)), analysis.fillers);
    EXPECT_EQ(parse(labels(panel.findChild<QWidget *>("hedges"), "words").value(0)), analysis.hedges);
    EXPECT_EQ(labels(&panel, "density"), QStringList{LexiconPanel::densityText(analysis.density)});

    const auto lines = panel.findChild<QWidget *>("vague")->findChildren<StyledRunsView *>("vagueLine");
    ASSERT_EQ(lines.size(), analysis.vague.size());
    for (int i = 0; i < lines.size(); ++i) {
        const auto &hit = analysis.vague[i];
        EXPECT_TRUE(lines[i]->plainText().startsWith(text("「") + hit.word + text("」"))) << i;
        // Applies the limit of three alternatives from the vague-line test to the analyser's own
        // lists, which may be longer.
        EXPECT_TRUE(lines[i]->plainText().endsWith(hit.alternatives.mid(0, 3).join(QStringLiteral(" / ")))) << i;
    }
}

TEST(LexiconPanel, BoxedHasPaddingAndUnboxedHasNone)
{
    LexiconAnalysis a;
    LexiconPanel boxed(a, true);
    LexiconPanel bare(a, false);
    EXPECT_EQ(boxed.stack()->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_EQ(bare.stack()->contentsMargins(), QMargins(0, 0, 0, 0));

    // Unboxed draws nothing of its own: the parent's colour shows through.
    for (const bool isBoxed : {true, false}) {
        QWidget host;
        // The host paints itself white, so a white pixel in the grabbed image means that the panel
        // left that spot unpainted.
        host.setAutoFillBackground(true);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, Qt::white);
        host.setPalette(p);
        // The host is the parent and deletes the panel at the end of each round.
        auto *panel = new LexiconPanel(a, isBoxed, &host);
        host.resize(400, 120);
        panel->setGeometry(0, 0, 400, 120);
        const QImage image = host.grab().toImage();
        // Samples near the bottom edge, inside the boxed panel's 12 of padding, so that no text is
        // hit. The position comes from the image's own size because a grab can have more pixels
        // than the 400 by 120 widget on a scaled display.
        const QColor corner = image.pixelColor(image.width() / 2, image.height() - 4);
        EXPECT_EQ(corner == QColor(Qt::white), !isBoxed) << isBoxed;
    }
}

TEST(ReportPendingPanel, StatusAndDraftFollowTheStream)
{
    ReportPendingPanel panel;
    lay(panel);
    EXPECT_EQ(labels(&panel, "status"), QStringList{text("正在等待 LLM 返回…")});
    auto *draft = panel.findChild<QTextEdit *>("draft");
    ASSERT_NE(draft, nullptr);
    // The draft field exists from the start and is merely hidden, so the pointer taken here stays
    // good for the rest of the test.
    EXPECT_FALSE(draft->isVisible());
    EXPECT_NE(panel.findChild<BusySpinner *>(), nullptr);

    panel.setDraft(text("{\"logic\":"));
    // Draws the pending draft at once; without it the new text would wait for the panel's next
    // refresh.
    panel.flush();
    EXPECT_EQ(labels(&panel, "status"), QStringList{text("LLM 正在生成，完成后会整理成报告…")});
    EXPECT_TRUE(draft->isVisible());
    EXPECT_EQ(draft->toPlainText(), text("{\"logic\":"));
    EXPECT_EQ(draft->font().pixelSize(), 12);
    EXPECT_TRUE(draft->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A draft that does not extend the shown one replaces it.
    panel.setDraft(text("<b>不是标记</b>"));
    panel.flush();
    // The tags must survive as characters. If the draft were read as rich text, they would be
    // missing from the plain text.
    EXPECT_EQ(draft->toPlainText(), text("<b>不是标记</b>"));
    // An empty draft returns the panel to its first state: the field is hidden again and the
    // waiting status comes back.
    panel.setDraft(QString());
    panel.flush();
    EXPECT_FALSE(draft->isVisible());
    EXPECT_EQ(labels(&panel, "status"), QStringList{text("正在等待 LLM 返回…")});
}

TEST(ReportPendingPanel, ABurstOfPartsIsDrawnOnce)
{
    ReportPendingPanel panel;
    lay(panel);
    // Laying the panel out may already have drawn it, so renders are counted from here and not
    // from zero.
    const int before = panel.renderCount();
    QString streamed;
    for (int i = 0; i < 200; ++i) {
        streamed += text("字");
        panel.setDraft(streamed);
    }
    // Nothing is laid out per token: the burst waits for the next refresh.
    EXPECT_EQ(panel.renderCount(), before);
    // The 200 calls ran without returning to the event loop, so the shown draft is still the empty
    // one.
    EXPECT_TRUE(panel.shownDraft().isEmpty());
    // Waits for the panel's own refresh instead of calling flush, because the scheduled drawing is
    // what is tested.
    ASSERT_EVENTUALLY_EQ(panel.shownDraft(), streamed);
    // One render for 200 calls, and it shows the latest draft, so the intermediate ones were never
    // drawn.
    EXPECT_EQ(panel.renderCount(), before + 1);
    EXPECT_EQ(panel.findChild<QTextEdit *>("draft")->toPlainText(), streamed);
}

TEST(ReportPendingPanel, AnEndlessDraftShowsOnlyItsNewestCharacters)
{
    ReportPendingPanel panel;
    lay(panel, 400);
    auto *draft = panel.findChild<QTextEdit *>("draft");
    // One line without a break, the way a runaway stream writes it.
    QString endless;
    for (int round = 0; round < 5; ++round) {
        // Each round adds 200,000 equal characters and then the round's digit. The digit makes
        // every tail different, so a panel still showing the previous round's text would fail,
        // although the rest looks the same. The draft ends at 1,000,005 characters.
        endless += QString(200'000, QChar(0x5B57)) + QString::number(round);
        panel.setDraft(endless);
        panel.flush();
        // The extra character is the leading ellipsis that marks the cut; it comes on top of the
        // limit and is removed below before the rest is compared with the end of the draft.
        EXPECT_EQ(panel.shownDraft().size(), ReportPendingPanel::maxShownDraft + 1);
        EXPECT_TRUE(panel.shownDraft().startsWith(text("…")));
        EXPECT_TRUE(endless.endsWith(panel.shownDraft().sliced(1)));
        EXPECT_EQ(draft->toPlainText(), panel.shownDraft());
    }
    // A draft that fits is shown whole again.
    panel.setDraft(text("短"));
    panel.flush();
    EXPECT_EQ(draft->toPlainText(), text("短"));
}

TEST(ReportPendingPanel, ALongDraftStopsGrowingAndKeepsItsNewestLineInView)
{
    ReportPendingPanel panel;
    lay(panel, 400);
    auto *draft = panel.findChild<QTextEdit *>("draft");
    panel.setDraft(text("一行\n"));
    panel.flush();
    // The height for a single short line, against which the growth is measured.
    const int small = draft->height();
    QString longDraft;
    for (int i = 0; i < 80; ++i)
        longDraft += text("第 %1 行\n").arg(i);
    panel.setDraft(longDraft);
    panel.flush();
    // The scroll range is only final once pending layout events have run, so they are handled
    // before the position is read.
    QCoreApplication::processEvents();
    EXPECT_GT(draft->height(), small);
    EXPECT_LE(draft->height(), ReportPendingPanel::maxDraftHeight);
    // With 80 lines in a field of limited height, the bar has to stand at its end for the newest
    // line to be visible.
    EXPECT_EQ(draft->verticalScrollBar()->value(), draft->verticalScrollBar()->maximum());
}
