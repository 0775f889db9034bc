/*
 * Checks how Chinese text is cut into filler, hedge, vague and plain runs, and how the word
 * counts, density score, prompt text and JSON form come out of it. One sample sentence, kExample,
 * goes through the segmentation, analysis and JSON tests, so changing a character in it means
 * working out the expectations of all three again. Expected runs are compared as whole lists, so a
 * wrong boundary fails just as a wrong kind does. The JSON test first proves a round trip, then
 * tries objects that must be refused.
 */
#include "scoring/Lexicon.h"
#include "util/LarkError.h"

#include "support/QtPrinters.h"
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace lark;
using Lexicon::Kind;
using LexRun = Lexicon::Run;

namespace {

// Holds 19 counted characters once punctuation is left out. 就是 occurs twice across a comma and so
// counts as a filler, while the single 然后 before it stays plain.
const QString kExample = QStringLiteral("嗯，我觉得今天很开心，然后就是，就是去了公园。");

LexRun plain(const char16_t *t)
{
    return LexRun{QString::fromUtf16(t), std::nullopt};
}
LexRun tagged(const char16_t *t, Kind k)
{
    return LexRun{QString::fromUtf16(t), k};
}

std::string describeRuns(const QList<LexRun> &runs)
{
    QString out;
    for (const LexRun &r : runs) {
        // The empty kind has to be tested first because the later branches dereference the
        // optional. Whatever is neither filler nor hedge is labelled vague.
        const char *kind = !r.kind                 ? "plain"
                         : *r.kind == Kind::filler ? "filler"
                         : *r.kind == Kind::hedge  ? "hedge"
                                                   : "vague";
        out += u'[' + r.text + u':' + QLatin1String(kind) + u']';
    }
    return out.toStdString();
}

} // namespace

TEST(Lexicon, TablesHoldTheirWords)
{
    EXPECT_EQ(Lexicon::fillerWords().size(), 16);
    EXPECT_EQ(Lexicon::hedgeWords().size(), 14);
    ASSERT_EQ(Lexicon::vagueToPrecise().size(), 16);
    for (const auto &e : Lexicon::vagueToPrecise())
        EXPECT_EQ(e.alternatives.size(), 6) << e.word.toStdString();
    // Checking the fifth entry pins the order inside a list, not just its length. A word outside
    // the table gives an empty list, not an error.
    EXPECT_EQ(Lexicon::alternatives(QStringLiteral("很小")).at(4), QStringLiteral("微不足道"));
    EXPECT_TRUE(Lexicon::alternatives(QStringLiteral("公园")).isEmpty());
}

// The word that starts first wins: 很好看 gives 很好 and a plain 看, although 好看 is a word too. 嗯 is a
// filler on its own, but 就是 and 然后 become fillers only when the same word comes again with
// nothing, punctuation or spaces between. A Chinese character, digit or letter in the gap leaves
// both plain. Neighbouring plain text merges into one run, while 很好很好 stays two.
TEST(Lexicon, SegmentsMatchLongestWordsAndRepeatedFillers)
{
    struct Case {
        QString text;
        QList<LexRun> runs;
    };
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("abc 123"), {plain(u"abc 123")}},
        {kExample,
         {tagged(u"嗯", Kind::filler), plain(u"，"), tagged(u"我觉得", Kind::hedge), plain(u"今天很"),
          tagged(u"开心", Kind::vague), plain(u"，然后"), tagged(u"就是", Kind::filler), plain(u"，"),
          tagged(u"就是", Kind::filler), plain(u"去了公园。")}},
        {QStringLiteral("嗯嗯"), {tagged(u"嗯", Kind::filler), tagged(u"嗯", Kind::filler)}},
        {QStringLiteral("然后然后"), {tagged(u"然后", Kind::filler), tagged(u"然后", Kind::filler)}},
        {QStringLiteral("然后，然后"), {tagged(u"然后", Kind::filler), plain(u"，"), tagged(u"然后", Kind::filler)}},
        {QStringLiteral("就是 就是"), {tagged(u"就是", Kind::filler), plain(u" "), tagged(u"就是", Kind::filler)}},
        // The gap sits before the repeat: the later word finds its partner
        // two runs back.
        {QStringLiteral("好就是！？就是"),
         {plain(u"好"), tagged(u"就是", Kind::filler), plain(u"！？"), tagged(u"就是", Kind::filler)}},
        {QStringLiteral("然后我们然后"), {plain(u"然后我们然后")}},
        {QStringLiteral("然后1然后"), {plain(u"然后1然后")}},
        {QStringLiteral("就是 a 就是"), {plain(u"就是 a 就是")}},
        {QStringLiteral("就是"), {plain(u"就是")}},
        // Different repeat-only fillers side by side are no repetition.
        {QStringLiteral("就是然后"), {plain(u"就是然后")}},
        {QStringLiteral("我觉得"), {tagged(u"我觉得", Kind::hedge)}},
        {QStringLiteral("很开心"), {plain(u"很"), tagged(u"开心", Kind::vague)}},
        {QStringLiteral("很好看"), {tagged(u"很好", Kind::vague), plain(u"看")}},
        {QStringLiteral("某种程度上说很好很好"),
         {tagged(u"某种程度上", Kind::hedge), plain(u"说"), tagged(u"很好", Kind::vague),
          tagged(u"很好", Kind::vague)}},
        // A compatibility ideograph is canonically the same as 不; the run
        // carries the word as the dictionary writes it.
        {QString(QChar(0xF967)) + QStringLiteral("好"), {tagged(u"不好", Kind::vague)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<LexRun> runs = Lexicon::segments(c.text);
        EXPECT_EQ(runs, c.runs) << describeRuns(runs);
    }
}

// Density is the rounded percentage of counted characters left once fillers and hedges are taken
// out. In kExample 嗯 takes 1, the two 就是 take 4 and 我觉得 takes 3, which leaves 11 of 19, or 57.9,
// hence 58. Vague words do not lower it; subtracting 开心 as well would give 47.
TEST(Lexicon, AnalysisCountsWordsAndDensity)
{
    const LexiconAnalysis a = Lexicon::analyze(kExample);
    EXPECT_EQ(a.charCount, 19);
    EXPECT_EQ(a.fillers, (QMap<QString, qint64>{{QStringLiteral("嗯"), 1}, {QStringLiteral("就是"), 2}}));
    EXPECT_EQ(a.hedges, (QMap<QString, qint64>{{QStringLiteral("我觉得"), 1}}));
    // Ends the test here if the list has the wrong size, because the next checks index its first
    // element.
    ASSERT_EQ(a.vague.size(), 1);
    EXPECT_EQ(a.vague[0],
              (LexiconAnalysis::VagueHit{QStringLiteral("开心"), 1, Lexicon::alternatives(QStringLiteral("开心"))}));
    EXPECT_EQ(a.vague[0].alternatives.first(), QStringLiteral("欣喜"));
    EXPECT_EQ(a.density, 58);
    // Adds up occurrences, 1 for 嗯 and 2 for 就是, rather than counting the two distinct words.
    EXPECT_EQ(a.fillerCount(), 3);
    EXPECT_FALSE(a.isClean());
    // The higher count puts 就是 first, although the QMap holds 嗯 (U+55EF) ahead of 就 (U+5C31).
    EXPECT_EQ(a.promptDescription(), QStringLiteral("表达密度 58%\n"
                                                    "填充词 3 次：就是×2、嗯×1\n"
                                                    "犹豫词 1 次：我觉得×1\n"
                                                    "笼统词：开心×1"));

    struct Case {
        QString text;
        qint64 density;
    };
    // With no counted characters the score is 100, so the empty text must not end in a division by
    // zero. 某种程度上说很好很好 keeps 5 of 10 because only the hedge is taken out, and 嗯好好 keeps 2 of 3,
    // 66.7, which rounds to 67.
    const Case densities[] = {
        {QString(), 100},
        {QStringLiteral("abc 123"), 100},
        {QStringLiteral("然后然后"), 0},
        {QStringLiteral("某种程度上说很好很好"), 50},
        {QStringLiteral("嗯嗯嗯嗯嗯嗯嗯好"), 13}, // 12.5 rounds up
        {QStringLiteral("嗯好好"), 67},
    };
    for (const Case &c : densities) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Lexicon::analyze(c.text).density, c.density);
    }
}

TEST(Lexicon, EmptyTextIsClean)
{
    const LexiconAnalysis a = Lexicon::analyze(QString());
    EXPECT_EQ(a, (LexiconAnalysis{0, {}, {}, {}, 100}));
    EXPECT_TRUE(a.isClean());
    // An empty category turns its line into a fixed phrase without a count, and the last line ends
    // without a line break.
    EXPECT_EQ(a.promptDescription(),
              QStringLiteral("表达密度 100%\n填充词：几乎没有\n犹豫词：几乎没有\n笼统词：几乎没有"));
}

TEST(Lexicon, HitsAreOrderedByCountThenWord)
{
    // 好看 twice; 很多 and 开心 once each, 开 (U+5F00) before 很 (U+5F88).
    const LexiconAnalysis a = Lexicon::analyze(QStringLiteral("很多好看开心好看，可能也许也许"));
    ASSERT_EQ(a.vague.size(), 3);
    EXPECT_EQ(a.vague[0].word, QStringLiteral("好看"));
    EXPECT_EQ(a.vague[0].count, 2);
    EXPECT_EQ(a.vague[1].word, QStringLiteral("开心"));
    EXPECT_EQ(a.vague[2].word, QStringLiteral("很多"));
    // The vague words cover 8 of the 14 counted characters and the three hedges the other 6. Only
    // the hedges are subtracted, so 8/14 gives 57.1, shown as 57.
    EXPECT_EQ(a.promptDescription(), QStringLiteral("表达密度 57%\n"
                                                    "填充词：几乎没有\n"
                                                    "犹豫词 3 次：也许×2、可能×1\n"
                                                    "笼统词：好看×2、开心×1、很多×1"));
}

// One word list for the report's sentences and the panel's rows: by count,
// then by code point (an astral word after every BMP word), only the gap
// between entries differs.
TEST(Lexicon, CountListsSortOnceAndJoinWithTheGapAsked)
{
    // The word given as four UTF-8 bytes lies outside the BMP, so UTF-16 stores it as surrogates,
    // which are smaller than 0xFFFD. Comparing QString code units would therefore put it before
    // U+FFFD; the expected order needs a comparison of whole code points.
    const QMap<QString, qint64> counts{{QStringLiteral("然后"), 3},
                                       {QStringLiteral("就是"), 3},
                                       {QStringLiteral("嗯"), 5},
                                       {QString::fromUtf8("\xF0\xA0\x80\x80"), 3},
                                       {QStringLiteral("\uFFFD"), 3}};
    const QString astral = QString::fromUtf8("\xF0\xA0\x80\x80");
    EXPECT_EQ(lexicon::countList(counts),
              QStringLiteral("嗯×5、就是×3、然后×3、\uFFFD×3、") + astral + QStringLiteral("×3"));
    EXPECT_EQ(lexicon::countList(counts, QStringLiteral("   ")),
              QStringLiteral("嗯×5   就是×3   然后×3   \uFFFD×3   ") + astral + QStringLiteral("×3"));
    // QString() equals any empty string, so this asks for no text and no stray gap, not for a null
    // string.
    EXPECT_EQ(lexicon::countList({}), QString());
}

TEST(Lexicon, AnalysisJsonIsStrict)
{
    const LexiconAnalysis a = Lexicon::analyze(kExample);
    const QJsonObject o = a.toJson();
    // The names come back sorted, so this pins the exact set: an extra member fails as well as a
    // missing one.
    EXPECT_EQ(o.keys(), (QStringList{"charCount", "density", "fillers", "hedges", "vague"}));
    EXPECT_EQ(o.value("fillers").toObject().value(QStringLiteral("就是")).toInt(), 2);
    const QJsonObject hit = o.value("vague").toArray().at(0).toObject();
    EXPECT_EQ(hit.keys(), (QStringList{"alternatives", "count", "word"}));
    // Shows that the unaltered object decodes, so a refusal of an altered copy below is due to the
    // alteration.
    EXPECT_EQ(LexiconAnalysis::fromJson(o), a);

    // Edits a copy, which detaches on write, so o stays whole for the next case.
    auto without = [&o](const QString &key) {
        QJsonObject c = o;
        c.remove(key);
        return c;
    };
    auto with = [&o](const QString &key, const QJsonValue &v) {
        QJsonObject c = o;
        c.insert(key, v);
        return c;
    };
    QJsonObject hitWithoutAlternatives = hit;
    hitWithoutAlternatives.remove("alternatives");

    // Each top-level member is required, and its JSON type counts: a fraction or a numeric string
    // is no integer, null is not zero, and an array is no object. The checks also reach inside, to
    // the count of one filler and the alternatives of one vague hit.
    const QJsonObject bad[] = {
        without("density"),
        without("charCount"),
        without("fillers"),
        without("hedges"),
        without("vague"),
        with("density", 5.5),
        with("density", QStringLiteral("58")),
        with("charCount", QJsonValue::Null),
        with("fillers", QJsonArray{}),
        with("fillers", QJsonObject{{QStringLiteral("嗯"), QStringLiteral("1")}}),
        with("vague", QJsonArray{hitWithoutAlternatives}),
        with("vague", QJsonArray{1}),
        QJsonObject{},
    };
    for (const QJsonObject &b : bad) {
        SCOPED_TRACE(QJsonDocument(b).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_THROW(LexiconAnalysis::fromJson(b), DecodeError);
    }
}
