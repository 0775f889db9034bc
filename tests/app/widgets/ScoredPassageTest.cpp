/*
 * Checks the scored passage from its parts up to the widget. passageUnits groups characters that
 * must stay on one line, cellStyle chooses the look of one entry from its status, score and place
 * in the reading, and ScoredPassage lays the units out, paints them and reports clicks. An index
 * is a position in the CharScore list throughout, for units, rectangles and clicks alike. The view
 * tests set the characters and a size, then ask for rectangles by index; the click test also shows
 * the view.
 */
#include "widgets/ScoredPassage.h"
#include "support/ui/WidgetTestSupport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Takes the status before the score, the other way round from CharScore's constructor. The end
// time is 0.2 s after the start, and without a start there is no end either.
CharScore scoredChar(const QString &c, CharStatus status, double score = 0, std::optional<double> start = std::nullopt)
{
    return CharScore(c, score, status, start, start ? std::optional<double>(*start + 0.2) : std::nullopt);
}

// Only characters from 0x4E00 to 0x9FFF get the given status, the score and a start time;
// punctuation, spaces and line breaks become skipped entries without a time. The clock moves on by
// 0.25 s for those too, so in "春，天" the first character starts at 0 and the last at 0.5.
QList<CharScore> scoredText(const QString &s, CharStatus status = CharStatus::ok, double score = 90)
{
    QList<CharScore> out;
    double t = 0;
    for (const QChar c : s) {
        const bool cjk = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
        out.append(cjk ? scoredChar(c, status, score, t) : scoredChar(c, CharStatus::skipped));
        t += 0.25;
    }
    return out;
}

// A break has no indices, so it is written as {-1}, which no real position can equal. A list with
// breaks can then be compared in one go.
QList<QList<qsizetype>> indicesOf(const QList<PassageUnit> &units)
{
    QList<QList<qsizetype>> out;
    for (const PassageUnit &u : units)
        out.append(u.isBreak ? QList<qsizetype>{-1} : u.indices);
    return out;
}

} // namespace

TEST(PassageUnits, PunctuationAndSpacesStayWithTheCharacterBefore)
{
    struct Case {
        QString passage;
        QList<QList<qsizetype>> units; // {-1} marks a break
    };
    const Case cases[] = {
        // The comma and the full stop never start a line.
        {"春天，来了。", {{0}, {1, 2}, {3}, {4, 5}}},
        // A space joins the character before it; a leading space is its own unit.
        {"春 天", {{0, 1}, {2}}},
        {" 春", {{0}, {1}}},
        // Punctuation right after a break starts its own unit.
        {"春\n，天", {{0}, {-1}, {2}, {3}}},
        // Opening marks start a unit; closing ones, ASCII included, join.
        {"“春”!)…", {{0}, {1, 2, 3, 4, 5}}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indicesOf(passageUnits(scoredText(c.passage))), c.units) << c.passage.toStdString();

    // Two breaks in a row stay two units, each with an empty index list, which is what makes a
    // blank line possible in the layout.
    const QList<PassageUnit> withBreaks = passageUnits(scoredText("甲\n\n乙"));
    ASSERT_EQ(withBreaks.size(), 4);
    EXPECT_EQ(withBreaks[1], (PassageUnit{1, {}, true}));
    EXPECT_EQ(withBreaks[2], (PassageUnit{2, {}, true}));
    EXPECT_EQ(withBreaks[3], (PassageUnit{3, {3}, false}));
}

TEST(PassageUnits, WhichEntriesJoinThePreviousUnit)
{
    EXPECT_EQ(closingPunctuation().size(), 21);
    // An entry may hold several characters and is judged as a whole: "，。" joins the unit before
    // it, "，a" does not. Blank and empty entries join; opening marks do not.
    const std::pair<QString, bool> cases[] = {
        {"，", true},  {"。", true}, {"…", true},    {"”", true},    {"’", true},  {"》", true}, {"」", true},
        {")", true},   {"?", true},  {"，。", true}, {" ", true},    {"\t", true}, {"", true},   {"“", false},
        {"（", false}, {"a", false}, {"春", false},  {"，a", false}, {"(", false},
    };
    for (const auto &[entry, joins] : cases)
        EXPECT_EQ(joinsPreviousUnit(entry), joins) << entry.toStdString();
}

TEST(PassageUnits, CellStyleByStatusAndLiveness)
{
    const Ink primary{Tone::primary}, secondary{Tone::secondary}, gray{Tone::gray};
    const Ink highlight = ScorePalette::accent.ink(0.25);
    // A case may list only the first members of its expected style; the rest keep their defaults.
    struct Case {
        CharScore c;
        qsizetype index;
        bool live;
        qsizetype current;
        CellStyle expected;
    };
    // While live, a pending entry is highlighted at the current index and secondary after it; when
    // not live it is primary. Skipped entries before the current index are primary and later ones
    // secondary, but with no current index (-1) they are primary. A missed entry is gray and not
    // clickable, even with a score of 90 and a start time. Otherwise the score sets the colour,
    // also for a substituted character: 55 is still fair with a dotted underline, 54.9 is poor
    // with a single one.
    const Case cases[] = {
        {scoredChar("甲", CharStatus::missed, 90, 1.0), 0, true, 5, {gray, std::nullopt, true, Underline::none, false}},
        {scoredChar("甲", CharStatus::pending), 5, false, -1, {primary}},
        {scoredChar("甲", CharStatus::pending), 5, true, 5, {secondary, highlight}},
        {scoredChar("甲", CharStatus::pending), 6, true, 5, {secondary}},
        {scoredChar("，", CharStatus::skipped), 4, false, -1, {primary}},
        {scoredChar("，", CharStatus::skipped), 4, true, 10, {primary}},
        {scoredChar("，", CharStatus::skipped), 12, true, 10, {secondary}},
        {scoredChar("，", CharStatus::skipped), 12, true, -1, {primary}},
        {scoredChar("甲", CharStatus::ok, 85, 1.0),
         0,
         false,
         -1,
         {ScorePalette::excellent.ink(), std::nullopt, false, Underline::none, true}},
        {scoredChar("甲", CharStatus::substituted, 70, 1.0),
         0,
         true,
         3,
         {ScorePalette::good.ink(), std::nullopt, false, Underline::none, true}},
        {scoredChar("甲", CharStatus::ok, 55, 1.0),
         0,
         false,
         -1,
         {ScorePalette::fair.ink(), std::nullopt, false, Underline::dot, true}},
        // A scored character without a start time is coloured but not clickable.
        {scoredChar("甲", CharStatus::ok, 54.9),
         0,
         false,
         -1,
         {ScorePalette::poor.ink(), std::nullopt, false, Underline::single, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cellStyle(c.c, c.index, c.live, c.current), c.expected) << "index " << c.index;
}

TEST(ScoredPassage, PinyinLineAndCellWidth)
{
    EXPECT_EQ(pinyinFontSize(20), 13);
    EXPECT_EQ(pinyinFontSize(30), 18);

    ScoredPassage view;
    view.setFontSize(30);
    const QList<CharScore> chars = scoredText("春天来了");
    // Four characters, so a pinyin list must have four entries to be used. An entry without a
    // reading is passed as std::nullopt and still counts.
    view.setChars(chars);
    // One entry short: no pinyin at all.
    view.setPinyin(PinyinList{QString("chūn"), QString("tiān"), QString("lái")});
    EXPECT_FALSE(view.showsPinyin());
    EXPECT_EQ(view.cellWidth(), 0);

    view.setPinyin(PinyinList{QString("chūn"), QString("tiān"), std::nullopt, QString("le")});
    ASSERT_TRUE(view.showsPinyin());
    // 18 is the pinyin size that belongs to the font size of 30 set above.
    const QFontMetricsF pm(Theme::sansFont(18));
    const double widest = std::max(pm.horizontalAdvance("chūn"), pm.horizontalAdvance("tiān"));
    // The cell is as wide as the widest reading or the font size, whichever is more, plus 4. With
    // a widest reading of 28 that is 30 + 4 = 34.
    EXPECT_DOUBLE_EQ(view.cellWidth(), std::max(widest, 30.0) + 4);
    view.resize(600, 200);
    // Cells with pinyin are at least the cell width; the one without has no minimum.
    EXPECT_GE(view.cellRect(0).width(), view.cellWidth());
    EXPECT_GE(view.cellRect(3).width(), view.cellWidth());
    EXPECT_LT(view.cellRect(2).width(), view.cellWidth());
    // The character sits below its pinyin, centred in the cell.
    EXPECT_GT(view.characterRect(0).top(), view.cellRect(0).top());
    EXPECT_NEAR(view.characterRect(0).center().x(), view.cellRect(0).center().x(), 0.01);
}

TEST(ScoredPassage, LaysOutAsTheFlowRulesSay)
{
    ScoredPassage view;
    view.setFontSize(20);
    view.setLineSpacing(14);
    // Without any text the view asks for no height.
    EXPECT_EQ(view.heightForWidth(300), 0);

    view.setChars(scoredText("甲\n\n乙"));
    view.resize(300, 200);
    const QRectF a = view.characterRect(0), b = view.characterRect(3);
    const double lineHeight = QFontMetricsF(Theme::serifFont(20)).height();
    EXPECT_EQ(a.topLeft(), QPointF(0, 0));
    EXPECT_EQ(b.left(), 0);
    // One text line, two gaps of 14 and 1 for the blank line between the breaks. With a line
    // height of 29 the second character starts at 14 + 29 + 14 + 1 = 58.
    EXPECT_NEAR(b.top(), 14 + lineHeight + 14 + 1, 0.001);
    // A break takes part in the layout but has no rectangle of its own.
    EXPECT_TRUE(view.characterRect(1).isNull());

    // A long passage wraps; punctuation never starts a line.
    QString passage;
    // Every fifth character is a comma (indices 4, 9, 14 and so on), so at this narrow width some
    // commas come close to the end of a line.
    for (int i = 0; i < 40; ++i)
        passage += (i % 5 == 4) ? QStringLiteral("，") : QStringLiteral("春");
    view.setChars(scoredText(passage));
    view.resize(170, 400);
    int lines = 1;
    for (qsizetype i = 1; i < view.chars().size(); ++i) {
        const QRectF r = view.characterRect(i);
        // A character that lies lower than the one before it has begun a new line, so it must
        // touch the left edge and must not be a comma.
        if (r.top() > view.characterRect(i - 1).top()) {
            ++lines;
            EXPECT_NE(view.chars()[i].character, "，") << "line starts at " << i;
            EXPECT_EQ(r.left(), 0);
        }
        EXPECT_LE(r.right(), 170.001);
    }
    // Makes sure that the text did wrap; on a single line the checks inside the loop would have
    // had nothing to test.
    EXPECT_GT(lines, 3);
    // Index 39 is the last character. The height is rounded up to whole pixels, so the last line
    // is not cut off.
    EXPECT_EQ(view.heightForWidth(170), int(std::ceil(view.characterRect(39).bottom())));

    // Centred: a short line starts half its free space in.
    view.setChars(scoredText("春天"));
    view.setCentered(true);
    view.resize(500, 100);
    // If the two characters take 40 of the 500 pixels, 460 are free and the line starts at 230.
    const double lineWidth = view.characterRect(1).right() - view.characterRect(0).left();
    EXPECT_NEAR(view.characterRect(0).left(), (500 - lineWidth) / 2, 0.01);
}

TEST(ScoredPassage, MeasuresOncePerPassage)
{
    ScoredPassage view;
    view.setChars(scoredText("春天来了，花开了。"));
    view.resize(400, 100);
    (void)view.heightForWidth(400);
    const int measured = view.measureCount();
    // Setting the characters, resizing and asking for a height cost one measurement between them.
    EXPECT_EQ(measured, 1);
    for (int w = 100; w < 600; w += 37) {
        view.resize(w, 100);
        (void)view.characterRect(3);
    }
    view.setLive(true);
    QList<CharScore> rescored = view.chars();
    // The characters stay the same and only a score differs, so the stored measurements still
    // hold. Other text, as set further down, needs a new one.
    rescored[0].score = 40;
    view.setChars(rescored);
    (void)view.heightForWidth(250);
    EXPECT_EQ(view.measureCount(), measured);
    view.setChars(scoredText("另一段文字"));
    (void)view.heightForWidth(250);
    EXPECT_EQ(view.measureCount(), measured + 1);
}

TEST(ScoredPassage, AScoreUpdateRepaintsOnlyWhatChanged)
{
    ScoredPassage view;
    QList<CharScore> chars = scoredText("春天来了，花开了。小鸟在唱歌。", CharStatus::pending);
    view.setChars(chars);
    // Live mode matters here: it gives the current character a highlight and the later ones a
    // paler ink, so reading on changes two cells.
    view.setLive(true);
    view.resize(200, 300);

    // The reader passes one character: it and the next (new current) change.
    chars[0] = scoredChar("春", CharStatus::ok, 95, 0.0);
    view.setChars(chars);
    // Character 0 takes its score colour and character 1 gets the highlight that 0 had. Characters
    // 3 and 12 were still to be read before and after, so their style is the same and they must
    // lie outside the area.
    const QRect dirty = view.lastUpdateRegion().boundingRect();
    EXPECT_TRUE(dirty.intersects(view.characterRect(0).toAlignedRect()));
    EXPECT_TRUE(dirty.intersects(view.characterRect(1).toAlignedRect()));
    EXPECT_FALSE(dirty.intersects(view.characterRect(3).toAlignedRect()));
    EXPECT_FALSE(dirty.intersects(view.characterRect(12).toAlignedRect()));

    // The same scores again: nothing to repaint.
    view.setChars(chars);
    EXPECT_TRUE(view.lastUpdateRegion().isEmpty());

    // Reading past a line break: the break changes style but draws nothing,
    // so it adds no area (the first character, top left, stays untouched).
    QList<CharScore> lines = scoredText("春天\n来了", CharStatus::pending);
    lines[0] = scoredChar("春", CharStatus::ok, 90, 0.0);
    lines[2] = scoredChar("\n", CharStatus::skipped);
    // This call sets the starting state; lastUpdateRegion() below tells only about the second one.
    // Between the two the current place moves from index 1 over the break at 2 to index 3.
    view.setChars(lines);
    lines[1] = scoredChar("天", CharStatus::ok, 90, 0.3);
    view.setChars(lines);
    const QRegion passed = view.lastUpdateRegion();
    EXPECT_FALSE(passed.contains(QPoint(1, 1)));
    EXPECT_TRUE(passed.intersects(view.characterRect(1).toAlignedRect()));
    EXPECT_TRUE(passed.intersects(view.characterRect(3).toAlignedRect()));
}

TEST(ScoredPassage, ClicksOnReadCharactersWithATimeReportTheirIndex)
{
    ScoredPassage view;
    // All four characters start out as read, with a time. The next two lines spoil the middle ones
    // in different ways, which leaves 0 and 3 clickable.
    QList<CharScore> chars = scoredText("春天来了");
    chars[1] = scoredChar("天", CharStatus::ok, 90); // no start time
    chars[2] = scoredChar("来", CharStatus::missed, 0, 1.0);
    view.setChars(chars);
    QList<qsizetype> taps;
    // A click is reported both to this callback and through the signal. Each keeps its own list,
    // so a missing or doubled report shows up when the lists are compared.
    view.setOnTap([&taps](qsizetype i) { taps.append(i); });
    QList<qsizetype> signalled;
    QObject::connect(&view, &ScoredPassage::characterTapped, [&signalled](qsizetype i) { signalled.append(i); });
    view.resize(300, 80);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Clicks the middle of each character, taking the place from the layout, so the test does not
    // depend on the font's widths.
    for (qsizetype i : {0, 1, 2, 3})
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.characterRect(i).center().toPoint());
    EXPECT_EQ(taps, (QList<qsizetype>{0, 3}));
    EXPECT_EQ(signalled, taps);
    EXPECT_TRUE(view.isClickable(0));
    EXPECT_FALSE(view.isClickable(1));
    EXPECT_FALSE(view.isClickable(2));
    // A click beside the text hits nothing.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(290, 70));
    EXPECT_EQ(taps.size(), 2);

    // The pointing hand over a clickable character only.
    QTest::mouseMove(&view, view.characterRect(0).center().toPoint());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&view, view.characterRect(1).center().toPoint());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&view, view.characterRect(3).center().toPoint());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&view, QPoint(290, 70));
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST(ScoredPassage, PaintsInThePaletteInUse)
{
    ScoredPassage view;
    view.setFontSize(40);
    view.setChars({scoredChar("国", CharStatus::ok, 95, 0.0)});
    view.resize(60, 80);
    // Counts only exact matches. The edges of a character are blended with the background, so it
    // is the inside of the strokes that counts, and a large font gives enough of it.
    auto countOf = [&view](const QColor &c) {
        const QImage img = view.grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y).rgb() == c.rgb();
        return n;
    };
    // A score of 95 takes the excellent colour. Its light and dark values are written out here, so
    // a change to the palette shows up in this test as well.
    EXPECT_GT(countOf(QColor("#0b7a55")), 20);
    test::PaletteScope dark(test::darkPalette());
    // countOf grabs the view again, so this sees the repainted character: no pixel of the light
    // colour may remain, although the scores were not set anew.
    EXPECT_EQ(countOf(QColor("#0b7a55")), 0);
    EXPECT_GT(countOf(QColor("#34d399")), 20);
}
