/*
 * Checks how the scores of a passage's characters become styled runs, and how StyledRunsView puts
 * runs into a text document. There are three colourings: the final one, the live one during a
 * take, and the reciting one, which hides what is still pending. Small passages are compared with
 * exact run lists, longer ones with a reference that makes one run per character and is then
 * merged. The view tests read formats back through a text cursor, which reports the character
 * before it, so cursor positions are one higher than character indexes.
 */
#include "widgets/PassageColoring.h"
#include "support/ui/WidgetTestSupport.h"
#include "util/Chars.h"
#include "util/Text.h"
#include "widgets/StyledRunsView.h"

#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace lark;

namespace {

// Takes the status before the score, the other way round from CharScore, so the score can be left
// out where it plays no part.
CharScore colouredChar(const QString &c, CharStatus status, double score = 0)
{
    return CharScore(c, score, status);
}

const CharStatus ok = CharStatus::ok;
const CharStatus sub = CharStatus::substituted;
const CharStatus missed = CharStatus::missed;
const CharStatus skipped = CharStatus::skipped;
const CharStatus pending = CharStatus::pending;

const Ink primary{Tone::primary};
const Ink secondary{Tone::secondary};
const Ink gray{Tone::gray};
// The opacity is written as a number here, while the reference colouring further down uses
// currentHighlightOpacity. A change of that constant would therefore make the two disagree.
const Ink highlight = ScorePalette::accent.ink(0.25);

StyledRun run(const QString &text, Ink fg, Underline u = Underline::none, bool strike = false,
              std::optional<Ink> bg = std::nullopt)
{
    // StyledRun is filled by position, and its background comes third although it is the last
    // parameter here, since few runs need one.
    return StyledRun{text, fg, bg, strike, u};
}

// A passage at the start of a take: every Chinese character pending, the rest skipped.
QList<CharScore> startOfTake()
{
    // Indexes 1, 2, 4 and 5 are the Chinese characters; 0, 3 and 6 are punctuation. The tests
    // below change scores by these indexes.
    return {colouredChar("“", skipped),  colouredChar("春", pending), colouredChar("天", pending),
            colouredChar("，", skipped), colouredChar("来", pending), colouredChar("了", pending),
            colouredChar("”", skipped)};
}

} // namespace

TEST(ColoredPassage, FinalColoursFollowStatusThenScoreBand)
{
    // The scores sit on both sides of each limit: 85 and 84.9, 70 and 69.9, 55 and 54.9, and the
    // limit itself belongs to the higher band. A missed character ignores its 90 and is struck
    // through, while a substituted one is coloured by its score like a right one.
    const QList<CharScore> chars = {
        colouredChar("春", ok, 85),     colouredChar("天", ok, 84.9),   colouredChar("来", ok, 70),
        colouredChar("了", ok, 69.9),   colouredChar("花", ok, 55),     colouredChar("开", ok, 54.9),
        colouredChar("，", skipped, 0), colouredChar("鸟", missed, 90), colouredChar("叫", sub, 90),
        colouredChar("声", pending, 0),
    };
    const StyledRuns expected = {
        run("春", ScorePalette::excellent.ink()),
        // Neighbours of one look share a run.
        run("天来", ScorePalette::good.ink()),
        run("了花", ScorePalette::fair.ink(), Underline::dot),
        run("开", ScorePalette::poor.ink(), Underline::single),
        run("，", secondary),
        run("鸟", gray, Underline::none, true),
        run("叫", ScorePalette::excellent.ink()),
        // Not live: nothing is highlighted even though a character is pending.
        run("声", secondary),
    };
    EXPECT_EQ(coloredPassage(chars, false), expected);
}

TEST(ColoredPassage, LiveMarksTheReadingPosition)
{
    // Start of a take: the opening quote before the first character reads as
    // passed text, the first character is highlighted, the rest is dimmed.
    EXPECT_EQ(coloredPassage(startOfTake(), true),
              (StyledRuns{run("“", primary), run("春", secondary, Underline::none, false, highlight),
                          run("天，来了”", secondary)}));

    // Half way: passed punctuation is normal text, punctuation ahead is dimmed.
    QList<CharScore> half = startOfTake();
    // With the first two characters scored, the reading position moves to index 4. The comma at 3
    // now lies behind it and turns normal, while the closing quote at 6 is still ahead and shares
    // a dimmed run with the pending character before it.
    half[1] = colouredChar("春", ok, 95);
    half[2] = colouredChar("天", ok, 60);
    EXPECT_EQ(coloredPassage(half, true),
              (StyledRuns{run("“", primary), run("春", ScorePalette::excellent.ink()),
                          run("天", ScorePalette::fair.ink(), Underline::dot), run("，", primary),
                          run("来", secondary, Underline::none, false, highlight), run("了”", secondary)}));

    // Every character reached: no highlight, all punctuation normal.
    QList<CharScore> done = half;
    // Nothing is pending after these two, so there is no reading position and the closing quote
    // counts as passed.
    done[4] = colouredChar("来", ok, 90);
    done[5] = colouredChar("了", missed, 0);
    const StyledRuns finished = coloredPassage(done, true);
    for (const StyledRun &r : finished)
        EXPECT_FALSE(r.background.has_value());
    // No two neighbours look alike in this passage, so the seven characters give seven runs and a
    // run's index equals its character's index.
    EXPECT_EQ(finished[6], run("”", primary));
    EXPECT_EQ(finished[5], run("了", gray, Underline::none, true));
    // The same scores after the take: the punctuation is dimmed again.
    EXPECT_EQ(coloredPassage(done, false)[6], run("”", secondary));
}

TEST(ColoredPassage, EmptyPassageGivesNoRuns)
{
    EXPECT_TRUE(coloredPassage({}, true).isEmpty());
    EXPECT_TRUE(recitePassage({}).isEmpty());
    // An empty passage has no position at all, which is not the same as position 0.
    EXPECT_FALSE(currentPosition({}).has_value());
}

TEST(RecitePassage, HidesWhatIsNotYetRecited)
{
    const StyledRuns fresh = recitePassage(startOfTake());
    // The lower opacity sets hidden characters apart from dimmed punctuation, which has the same
    // tone, so the two never share a run here.
    const Ink hidden{Tone::secondary, 0.6};
    const QString ph{QChar(recitePlaceholder)};
    // Seven characters give six runs: the highlight keeps the first placeholder apart from the
    // second, and the two after the comma join.
    EXPECT_EQ(fresh, (StyledRuns{run("“", secondary), run(ph, hidden, Underline::none, false, highlight),
                                 run(ph, hidden), run("，", secondary), run(ph + ph, hidden), run("”", secondary)}));
    EXPECT_EQ(styledRuns::plainText(fresh), QString::fromUtf16(u"“＿＿，＿＿”"));

    // Right characters are plain text, wrong and missed ones in the record
    // colour; no score colours, no underlines.
    QList<CharScore> recited = startOfTake();
    // The scores are chosen to mislead: 40 for a right character and 95 for a wrong and a missed
    // one. Reciting must go by status alone.
    recited[1] = colouredChar("春", ok, 40);
    recited[2] = colouredChar("天", sub, 95);
    recited[4] = colouredChar("来", missed, 95);
    const StyledRuns r = recitePassage(recited);
    EXPECT_EQ(r[1], run("春", primary));
    EXPECT_EQ(r[2], run("天", ScorePalette::record.ink()));
    EXPECT_EQ(r[4], run("来", ScorePalette::record.ink()));
    EXPECT_EQ(r[5], run(ph, hidden, Underline::none, false, highlight));
    // The same missed character reads differently when coloured for reading.
    EXPECT_EQ(coloredPassage(recited, false)[4], run("来", gray, Underline::none, true));
}

namespace {

// The colouring as it was drawn one run per character, kept here as the
// reference the joined runs must draw exactly like.
StyledRuns perCharacter(const QList<CharScore> &chars, bool live, bool recite)
{
    // A value of -1 means either that this form shows no position or that nothing is pending. No
    // index equals it, so no character gets the highlight in either case.
    const qsizetype current = live || recite ? currentPosition(chars).value_or(-1) : -1;
    StyledRuns out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const CharScore &c = chars[i];
        StyledRun r{c.character};
        if (recite) {
            // Reciting is settled before the other branches, because missed and substituted
            // characters look alike here and pending ones lose their text.
            switch (c.status) {
            case CharStatus::ok: r.foreground = primary; break;
            case CharStatus::substituted:
            case CharStatus::missed: r.foreground = ScorePalette::record.ink(); break;
            case CharStatus::skipped: r.foreground = secondary; break;
            case CharStatus::pending:
                r.text = QString(QChar(recitePlaceholder));
                r.foreground = Ink{Tone::secondary, 0.6};
                break;
            }
        } else if (c.status == CharStatus::missed) {
            r.foreground = gray;
            r.strikethrough = true;
        } else if (c.status == CharStatus::skipped) {
            // Punctuation is normal text when live and either behind the reading position or with
            // nothing left pending. With the position at 4, index 3 is normal and index 6 is
            // dimmed.
            r.foreground = live && (current < 0 || i < current) ? primary : secondary;
        } else if (c.status == CharStatus::pending) {
            r.foreground = secondary;
        } else if (c.score >= 85) {
            // The statuses without a score colour are dealt with above, so right and substituted
            // characters arrive here. The limits are tested from the highest down, so each branch
            // needs just its lower bound.
            r.foreground = ScorePalette::excellent.ink();
        } else if (c.score >= 70) {
            r.foreground = ScorePalette::good.ink();
        } else if (c.score >= 55) {
            r.foreground = ScorePalette::fair.ink();
            r.underline = Underline::dot;
        } else {
            r.foreground = ScorePalette::poor.ink();
            r.underline = Underline::single;
        }
        // The highlight adds a background and leaves the foreground chosen above as it is.
        if (i == current)
            r.background = ScorePalette::accent.ink(currentHighlightOpacity);
        out.append(r);
    }
    return out;
}

// The look of every UTF-16 unit of the text, the text left out.
QList<StyledRun> looksByUnit(const StyledRuns &runs)
{
    // A run of three units becomes three equal entries with empty text. Run borders disappear this
    // way, so joined runs and single-character runs can be compared. An emoji counts once for each
    // UTF-16 unit, not once as a whole.
    QList<StyledRun> out;
    for (const StyledRun &r : runs) {
        StyledRun look = r;
        look.text.clear();
        for (qsizetype i = 0; i < r.text.size(); ++i)
            out.append(look);
    }
    return out;
}

QList<CharScore> scoresOf(const QString &text, std::function<CharScore(qsizetype, const QString &)> make)
{
    // The text is cut into graphemes, so an emoji with its skin tone or a letter with its accent
    // gets a single score. The index passed to make counts graphemes, punctuation and line breaks
    // included.
    QList<CharScore> out;
    const QStringList characters = text::graphemes(text);
    for (qsizetype i = 0; i < characters.size(); ++i)
        out.append(make(i, characters[i]));
    return out;
}

} // namespace

TEST(ColoredPassage, JoinedRunsDrawExactlyLikeOneRunPerCharacter)
{
    const QString poem = QStringLiteral("“春眠不觉晓，处处闻啼鸟。”\n夜来风雨声，花落知多少 ABC 123！");
    // Besides the emoji and the combining accent, the text holds a real low line, the same
    // character the reciting form uses as its placeholder, and an empty line.
    const QString emoji = QStringLiteral("春👍🏽天＿e\u0301来\n\n了");
    const auto unread = [](qsizetype, const QString &c) {
        return Chars::isCJK(c) ? CharScore(c, 0, pending) : CharScore(c, 100, skipped);
    };
    // Scores in every band, some missed and substituted, the tail pending.
    const auto halfRead = [](qsizetype i, const QString &c) {
        if (!Chars::isCJK(c))
            return CharScore(c, 100, skipped);
        // In the poem index 14 is the line break, so the first line is scored and the second is
        // still pending. The emoji text is shorter than that and has nothing pending.
        if (i > 14)
            return CharScore(c, 0, pending);
        // Multiples of 5 are missed and other multiples of 7 substituted. The score is the index
        // times 37, modulo 101: index 3 gives 10, index 7 gives 57 and index 8 gives 94, so
        // neighbours fall into different bands.
        const CharStatus s = i % 5 == 0 ? missed : i % 7 == 0 ? sub : ok;
        return CharScore(c, std::fmod(i * 37.0, 101), s);
    };
    // No character is pending, which covers the live form without a reading position.
    const auto allGood = [](qsizetype, const QString &c) {
        return Chars::isCJK(c) ? CharScore(c, 90, ok) : CharScore(c, 100, skipped);
    };
    const struct {
        const char *name;
        QList<CharScore> chars;
    } cases[] = {
        {"unread poem", scoresOf(poem, unread)},
        {"half read poem", scoresOf(poem, halfRead)},
        {"fully read poem", scoresOf(poem, allGood)},
        {"unread with emoji, combining marks and a placeholder", scoresOf(emoji, unread)},
        {"half read with emoji", scoresOf(emoji, halfRead)},
        {"one character", scoresOf(QStringLiteral("春"), unread)},
        {"nothing", {}},
    };
    for (const auto &c : cases) {
        for (const int form : {0, 1, 2}) { // final, live, recite
            SCOPED_TRACE(testing::Message() << c.name << " form " << form);
            const StyledRuns reference = perCharacter(c.chars, form == 1, form == 2);
            const StyledRuns joined = form == 2 ? recitePassage(c.chars) : coloredPassage(c.chars, form == 1);
            // The checks grow stricter: the same text, then the same look for each unit, then the
            // same run borders as merging the reference gives. The first one to fail shows what
            // kind of difference it is.
            EXPECT_EQ(styledRuns::plainText(joined), styledRuns::plainText(reference));
            EXPECT_EQ(looksByUnit(joined), looksByUnit(reference));
            EXPECT_EQ(joined, styledRuns::merged(reference));
            // Nothing left to join: neighbours always differ.
            EXPECT_EQ(styledRuns::merged(joined), joined);
        }
    }
}

TEST(ColoredPassage, LongUnreadPassageIsAFewRuns)
{
    // A long line before a take: pending characters and dimmed punctuation
    // look the same, so the whole passage is a handful of runs however long.
    const QString sentence = QStringLiteral("这是一篇长文章，中间没有换行，夹着 English 和 2026。");
    QString text;
    for (int k = 0; k < 2000; ++k)
        text += sentence;
    QList<CharScore> chars;
    for (const QString &c : text::graphemes(text))
        chars.append(Chars::isCJK(c) ? CharScore(c, 0, pending) : CharScore(c, 100, skipped));
    // Pending characters and skipped ones both get the dimmed ink with no other mark, so 2000
    // sentences fold into one run.
    EXPECT_EQ(coloredPassage(chars, false), (StyledRuns{run(text, secondary)}));
    const StyledRuns live = coloredPassage(chars, true);
    // The passage opens with a Chinese character, so no passed punctuation comes before the
    // highlight: one highlighted run, then the rest.
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[0], run("这", secondary, Underline::none, false, highlight));
    EXPECT_EQ(styledRuns::plainText(live), text);
}

TEST(StyledRunsView, RendersRunsAsCharacterFormatsInThePalette)
{
    StyledRunsView view;
    // One character for each look, with a line break at index 4. The break takes one position in
    // the document too, so character indexes and document positions stay in step and the
    // highlighted last character is at 5.
    view.setStyledRuns(
        coloredPassage({colouredChar("春", ok, 90), colouredChar("天", ok, 60), colouredChar("来", ok, 30),
                        colouredChar("了", missed), colouredChar("\n", skipped), colouredChar("花", pending)},
                       true));
    const QTextDocument &doc = view.document();
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf16(u"春天来了\n花"));
    EXPECT_EQ(doc.blockCount(), 2);

    // A cursor reports the format of the character before it, hence the step of one. The cast is
    // there because QTextCursor takes a non-const document; the cursor is used for reading only.
    auto formatAt = [&doc](int pos) {
        QTextCursor c(const_cast<QTextDocument *>(&doc));
        c.setPosition(pos + 1);
        return c.charFormat();
    };
    EXPECT_EQ(formatAt(0).foreground().color().name(), "#0b7a55");
    EXPECT_EQ(formatAt(0).underlineStyle(), QTextCharFormat::NoUnderline);
    EXPECT_EQ(formatAt(1).underlineStyle(), QTextCharFormat::DotLine);
    EXPECT_EQ(formatAt(2).underlineStyle(), QTextCharFormat::SingleUnderline);
    // With no underline colour set, Qt draws the line in the colour of the text, so it follows the
    // score colour.
    EXPECT_FALSE(formatAt(2).hasProperty(QTextFormat::TextUnderlineColor));
    EXPECT_TRUE(formatAt(3).fontStrikeOut());
    const QColor bg = formatAt(5).background().color();
    // rgb() leaves the opacity out, so the colour is compared here and the opacity on the next
    // line, with a tolerance because colour channels are stored as whole numbers.
    EXPECT_EQ(bg.rgb(), QColor("#0369a1").rgb());
    EXPECT_NEAR(bg.alphaF(), 0.25, 0.01);

    // A palette change recolours the document without new runs.
    {
        // The dark palette holds for this block alone. The check after it expects the light colour
        // back, again without setting the runs anew.
        test::PaletteScope dark(test::darkPalette());
        EXPECT_EQ(formatAt(0).foreground().color().name(), "#34d399");
        EXPECT_EQ(formatAt(5).background().color().rgb(), QColor("#22d3ee").rgb());
    }
    EXPECT_EQ(formatAt(0).foreground().color().name(), "#0b7a55");
}

TEST(StyledRunsView, OutsideTextIsNeverMarkup)
{
    StyledRunsView view;
    const QString hostile = QStringLiteral("<b>粗</b> &amp; <img src=\"file:///etc/passwd\"> <a href=\"x\">链</a>");
    view.setStyledRuns({StyledRun{hostile}});
    // Equal text shows that no tag was taken in and that "&amp;" was not turned into a plain
    // ampersand.
    EXPECT_EQ(view.plainText(), hostile);
    QTextCursor c(const_cast<QTextDocument *>(&view.document()));
    c.setPosition(3);
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(c.charFormat().isAnchor());
    EXPECT_FALSE(view.document().toHtml().contains("<img"));
}

TEST(StyledRunsView, LiveUpdateReformatsOnlyTheChangedCharacter)
{
    QList<CharScore> chars = startOfTake();
    StyledRunsView view;
    view.resize(300, 100);
    view.setStyledRuns(coloredPassage(chars, true));
    // The address is kept to show that the update works on the same document and does not put a
    // new one in its place.
    const QTextDocument *before = &view.document();
    const int blocksBefore = view.document().blockCount();
    // Scoring the first character changes two looks: its own, and that of the next one, which
    // takes over the highlight.
    chars[1] = colouredChar("春", ok, 99);
    view.setStyledRuns(coloredPassage(chars, true));
    EXPECT_EQ(&view.document(), before);
    EXPECT_EQ(view.document().blockCount(), blocksBefore);
    EXPECT_EQ(view.plainText(), styledRuns::plainText(coloredPassage(chars, true)));
    QTextCursor c(const_cast<QTextDocument *>(&view.document()));
    // Position 2 is just after index 1, the character scored above; position 3 is just after the
    // one that is highlighted now.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color().name(), "#0b7a55");
    c.setPosition(3);
    EXPECT_NEAR(c.charFormat().background().color().alphaF(), 0.25, 0.01);
    // A new passage replaces the text.
    view.setStyledRuns(recitePassage(chars));
    // The scored character stays readable and the three pending ones become placeholders. The text
    // itself changes here, not just its formats.
    EXPECT_EQ(view.plainText(), QString::fromUtf16(u"“春＿，＿＿”"));
}

TEST(StyledRuns, MergesNeighboursThatLookTheSame)
{
    // The placeholder character. Its runs join with each other but not with text beside them, even
    // where the look is the same, as the row on hidden rows shows.
    const QString low = QString(QChar(0xFF3F));
    StyledRun linked{"链"};
    linked.link = QStringLiteral("https://example.com/");
    StyledRun bold{"粗"};
    bold.strong = true;
    // An empty run is dropped before neighbours are compared: in its row the grey empty run
    // between two normal ones does not keep them apart, and they become one.
    const struct {
        const char *name;
        StyledRuns runs;
        StyledRuns expected;
    } cases[] = {
        {"same colour joins", {run("春", primary), run("天", primary), run("来", primary)}, {run("春天来", primary)}},
        {"colour change splits",
         {run("春", primary), run("天", gray), run("来", gray)},
         {run("春", primary), run("天来", gray)}},
        {"underline and strike split",
         {run("春", primary), run("天", primary, Underline::dot), run("来", primary, Underline::none, true)},
         {run("春", primary), run("天", primary, Underline::dot), run("来", primary, Underline::none, true)}},
        {"background splits",
         {run("春", primary), run("天", primary, Underline::none, false, highlight)},
         {run("春", primary), run("天", primary, Underline::none, false, highlight)}},
        {"empty runs vanish", {run("春", primary), run("", gray), run("天", primary)}, {run("春天", primary)}},
        {"hidden rows stay apart from text",
         {run("春", secondary), run(low, secondary), run(low, secondary), run("，", secondary)},
         {run("春", secondary), run(low + low, secondary), run("，", secondary)}},
        {"links and weight split",
         {StyledRun{"文"}, linked, bold, StyledRun{"字"}},
         {StyledRun{"文"}, linked, bold, StyledRun{"字"}}},
        {"nothing in, nothing out", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StyledRuns out = styledRuns::merged(c.runs);
        EXPECT_EQ(out, c.expected);
        // Merging may move run borders but must not lose, add or reorder text.
        EXPECT_EQ(styledRuns::plainText(out), styledRuns::plainText(c.runs));
    }
}

TEST(StyledRunsView, LongPassageShowsEveryCharacterInItsOwnFormat)
{
    QList<CharScore> chars;
    const QString text = QStringLiteral("春天来了，公园里的花都开了。");
    // Each character is one UTF-16 unit. One in 23 is missed, starting with the first, and the
    // others take scores from 0 to 99 in steps of 37, so the look changes often and there are many
    // short runs.
    for (int k = 0; k < 400; ++k)
        chars.append(colouredChar(text.mid(k % text.size(), 1), k % 23 == 0 ? missed : ok, (k * 37) % 100));
    const StyledRuns runs = coloredPassage(chars, false);
    StyledRunsView view;
    view.resize(300, 100);
    view.setStyledRuns(runs);
    EXPECT_EQ(view.plainText(), styledRuns::plainText(runs));
    // The narrow width wraps the passage onto more lines than the wide one, so it has to be
    // taller.
    EXPECT_GT(view.heightForWidth(300), view.heightForWidth(3000));
    QTextCursor c(const_cast<QTextDocument *>(&view.document()));
    // A run's format is laid over a base format, so the base is built from the view's own font and
    // text colour before the two are compared.
    QTextCharFormat base;
    base.setFont(view.font());
    base.setForeground(view.palette().color(QPalette::WindowText));
    // Every character of every run, at its place in the document.
    int pos = 0;
    for (int k = 0; k < runs.size(); ++k) {
        const QTextCharFormat want = styledRuns::charFormat(runs[k], view.palette(), base);
        for (qsizetype i = 0; i < runs[k].text.size(); ++i) {
            // The position is raised first, so the cursor stands behind the character it checks.
            // It runs on across run borders, so a single lost or doubled character would shift the
            // checks that follow.
            c.setPosition(++pos);
            ASSERT_EQ(c.charFormat().foreground().color(), want.foreground().color()) << pos;
            ASSERT_EQ(c.charFormat().underlineStyle(), want.underlineStyle()) << pos;
            ASSERT_EQ(c.charFormat().fontStrikeOut(), want.fontStrikeOut()) << pos;
        }
    }
    // One unit per character makes the final position equal to the number of scores.
    EXPECT_EQ(pos, chars.size());
}

TEST(StyledRunsView, SizeHintIsTheLongestLineUpToItsMaximum)
{
    // Long enough to go past the maximum width, so the rows that use it test the limit and the
    // short ones test the natural width.
    const QString longLine = QStringLiteral("春天来了，公园里的花都开了，很多人出来散步。").repeated(6);
    const struct {
        const char *name;
        QString text;
        Qt::Alignment alignment;
    } cases[] = {
        {"short", QStringLiteral("春天来了"), Qt::AlignLeft},
        {"short centred", QStringLiteral("春天来了"), Qt::AlignHCenter},
        {"short right", QStringLiteral("春天"), Qt::AlignRight},
        {"long", longLine, Qt::AlignLeft},
        {"long centred", longLine, Qt::AlignHCenter},
        {"lines", QStringLiteral("春天\n来了，公园里的花都开了\n很"), Qt::AlignLeft},
        {"lines centred", QStringLiteral("春天\n来了，公园里的花都开了\n很"), Qt::AlignHCenter},
        {"empty", QString(), Qt::AlignLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StyledRunsView view;
        view.setAlignment(c.alignment);
        view.setStyledRuns({StyledRun{c.text}});
        // What a single unwrapped line measures, as a separate document.
        std::unique_ptr<QTextDocument> copy(view.document().clone());
        // A width of -1 turns wrapping off. It is set on a copy, so the measuring does not disturb
        // the layout of the view being tested.
        copy->setTextWidth(-1);
        // The limit of 640 is applied before rounding up. Rounding down could leave the width a
        // fraction too small and wrap the last character.
        const int ideal = int(std::ceil(std::min<qreal>(copy->idealWidth(), 640)));
        const QSize hint = view.sizeHint();
        EXPECT_EQ(hint.width(), ideal);
        // The hinted height must belong to the hinted width, so a long text gets room for its
        // wrapped lines.
        EXPECT_EQ(hint.height(), view.heightForWidth(ideal));
        const QSize minimum = view.minimumSizeHint();
        EXPECT_LE(minimum.width(), ideal);
        // The least height is one line of the font, or the height of the text at that width if
        // that is smaller.
        EXPECT_EQ(minimum.height(), std::min(view.heightForWidth(minimum.width()), view.fontMetrics().height()));
    }
}
