/*
 * Runs the read-aloud scorer over made-up hearings and pins each result. A table row goes through
 * align(), whose characters and extra count then feed summarize(). For a finished take, score()
 * must give the same result in one call. Two helpers keep the rows short: one builds timed
 * hearings, the other turns scored characters into one line of text. The later tests cover the
 * colour band picked for a character, and how recogniser updates become the timed characters the
 * scorer takes in.
 */
#include "scoring/ReadAloudScorer.h"
#include "scoring/ScoreBand.h"

#include "support/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Makes one heard character per UTF-16 unit, which is enough for the common Chinese characters
// used here. Times pair up by position. A character past the end of the list, or one whose time is
// NaN, stays untimed, so {0, NaN} for two characters times the first alone.
QList<HypChar> heard(const QString &chars, const QList<double> &times = {})
{
    QList<HypChar> out;
    qsizetype k = 0;
    for (const QChar c : chars) {
        std::optional<double> t;
        if (k < times.size() && !std::isnan(times[k]))
            t = times[k];
        out.append(HypChar{QString(c), t});
        ++k;
    }
    return out;
}

// "你=ok100 好=substituted70@0.5-1" : character, status, score and times.
QString describeScores(const QList<CharScore> &chars)
{
    QStringList parts;
    for (const CharScore &c : chars) {
        QString s = c.character + u'=' + charStatus::rawValue(c.status) + QString::number(c.score);
        // Tests whether a time is present, not whether it is nonzero, so a span starting at 0 is
        // still printed. If just one end were set, the other would show as -1 and fail the
        // comparison.
        if (c.startSec || c.endSec)
            s += u'@' + QString::number(c.startSec.value_or(-1)) + u'-' + QString::number(c.endSec.value_or(-1));
        parts.append(s);
    }
    return parts.join(u' ');
}

// Marks a gap in a list of times, since QList<double> has no empty element.
const double NaN = std::nan("");

} // namespace

TEST(ReadAloudScorer, AlignsAndSummarisesTakes)
{
    struct Case {
        const char *name;
        QString reference;
        QList<HypChar> hyp;
        // True while the reader may still go on: the unheard tail is then pending instead of
        // missed.
        bool openEnd;
        QString chars;
        // Heard characters that were matched to no character of the passage.
        qint64 extra;
        // Mean score over the Chinese characters, less a penalty for extras. Where fluency is
        // known, that makes up 85% and fluency the other 15%.
        double total;
        // Percentage of the Chinese characters that were not missed. Three of four read gives 75.
        double completeness;
        // Mean score of the characters that were not missed, so an omission lowers completeness
        // and leaves this alone: 你世界 for 你好世界 keeps 100. It is 0 when nothing was read.
        double accuracy;
        // Empty unless at least five characters carry times and those times cover more than an
        // instant.
        std::optional<double> fluency;
        // Counts the steps between characters, not the characters: five characters from 0 to 2 s
        // are 4 / 2 × 60 = 120.
        std::optional<double> perMinute;
    };
    // Ten characters, so one extra is a rate of one in ten and costs 5 points. Four extras would
    // cost 20 at that rate but stop at the cap of 15, which one extra in two characters reaches as
    // well.
    const QString poem = QStringLiteral("春眠不觉晓处处闻啼鸟");
    // A misread character earns points by sound: 70 for the same syllable, 25 for an unlike one,
    // values between for partial likeness. Punctuation, Latin letters and digits are skipped and
    // stay out of the averages. A span runs to the next timed character, and the last one gets
    // 0.25 s. For fluency, "too fast" reads 8 steps in 1 s and gets 80, so its total is 85 + 0.15
    // × 80 = 97.
    const Case cases[] = {
        {"read exactly", u"你好"_qs, heard(u"你好"_qs), false, u"你=ok100 好=ok100"_qs, 0, 100, 100, 100, {}, {}},
        {"same syllable, other character",
         u"你好"_qs,
         heard(u"你号"_qs),
         false,
         u"你=ok100 好=substituted70"_qs,
         0,
         85,
         100,
         85,
         {},
         {}},
        {"similar syllable", u"中"_qs, heard(u"总"_qs), false, u"中=substituted53"_qs, 0, 53, 100, 53, {}, {}},
        {"half-similar syllable",
         u"八"_qs,
         heard(u"马"_qs),
         false,
         u"八=substituted42.5"_qs,
         0,
         42.5,
         100,
         42.5,
         {},
         {}},
        {"unlike syllable", u"中"_qs, heard(u"四"_qs), false, u"中=substituted25"_qs, 0, 25, 100, 25, {}, {}},
        {"extra character", u"你好"_qs, heard(u"你啊好"_qs), false, u"你=ok100 好=ok100"_qs, 1, 85, 100, 100, {}, {}},
        {"dropped character",
         u"你好世界"_qs,
         heard(u"你世界"_qs),
         false,
         u"你=ok100 好=missed0 世=ok100 界=ok100"_qs,
         0,
         75,
         75,
         100,
         {},
         {}},
        {"nothing heard, closed",
         u"你好，世界"_qs,
         {},
         false,
         u"你=missed0 好=missed0 ，=skipped100 世=missed0 界=missed0"_qs,
         0,
         0,
         0,
         0,
         {},
         {}},
        // Pending characters count as read (score 0) in the summary.
        {"nothing heard, open",
         u"你好，世界"_qs,
         {},
         true,
         u"你=pending0 好=pending0 ，=skipped100 世=pending0 界=pending0"_qs,
         0,
         0,
         100,
         0,
         {},
         {}},
        {"half read, open",
         u"你好，世界"_qs,
         heard(u"你好"_qs),
         true,
         u"你=ok100 好=ok100 ，=skipped100 世=pending0 界=pending0"_qs,
         0,
         50,
         100,
         50,
         {},
         {}},
        {"half read, closed",
         u"你好，世界"_qs,
         heard(u"你好"_qs),
         false,
         u"你=ok100 好=ok100 ，=skipped100 世=missed0 界=missed0"_qs,
         0,
         50,
         50,
         100,
         {},
         {}},
        {"live misreading, open",
         u"你好，世界"_qs,
         heard(u"你好是"_qs),
         true,
         u"你=ok100 好=ok100 ，=skipped100 世=substituted70 界=pending0"_qs,
         0,
         67.5,
         100,
         67.5,
         {},
         {}},
        // Rows 0 and 1 end equally well; the open end takes the further one.
        {"open end prefers the further row",
         u"你好"_qs,
         heard(u"号"_qs),
         true,
         u"你=substituted25 好=pending0"_qs,
         0,
         12.5,
         100,
         12.5,
         {},
         {}},
        {"same hearing, closed",
         u"你好"_qs,
         heard(u"号"_qs),
         false,
         u"你=missed0 好=substituted70"_qs,
         0,
         35,
         50,
         70,
         {},
         {}},
        {"no Chinese in the passage",
         u"ab, 1"_qs,
         heard(u"你好"_qs),
         false,
         u"a=skipped100 b=skipped100 ,=skipped100  =skipped100 1=skipped100"_qs,
         2,
         0,
         0,
         0,
         {},
         {}},
        {"one extra in ten",
         poem,
         heard(poem + u"啊"_qs),
         false,
         u"春=ok100 眠=ok100 不=ok100 觉=ok100 晓=ok100 处=ok100 处=ok100 闻=ok100 啼=ok100 鸟=ok100"_qs,
         1,
         95,
         100,
         100,
         {},
         {}},
        {"extra penalty is capped",
         poem,
         heard(poem + u"啊啊啊啊"_qs),
         false,
         u"春=ok100 眠=ok100 不=ok100 觉=ok100 晓=ok100 处=ok100 处=ok100 闻=ok100 啼=ok100 鸟=ok100"_qs,
         4,
         85,
         100,
         100,
         {},
         {}},
        {"five timed characters over two seconds", u"床前明月光"_qs, heard(u"床前明月光"_qs, {0, 0.5, 1, 1.5, 2}),
         false, u"床=ok100@0-0.5 前=ok100@0.5-1 明=ok100@1-1.5 月=ok100@1.5-2 光=ok100@2-2.25"_qs, 0, 100, 100, 100,
         100.0, 120.0},
        {"four timed characters give no fluency",
         u"床前明月"_qs,
         heard(u"床前明月"_qs, {0, 0.5, 1, 1.5}),
         false,
         u"床=ok100@0-0.5 前=ok100@0.5-1 明=ok100@1-1.5 月=ok100@1.5-1.75"_qs,
         0,
         100,
         100,
         100,
         {},
         {}},
        {"all at one instant give no fluency",
         u"床前明月光"_qs,
         heard(u"床前明月光"_qs, {1, 1, 1, 1, 1}),
         false,
         u"床=ok100@1-1 前=ok100@1-1 明=ok100@1-1 月=ok100@1-1 光=ok100@1-1.25"_qs,
         0,
         100,
         100,
         100,
         {},
         {}},
        // Two pauses (−16) and 5 characters in 4.5 s (−15 × (2 − 10/9)).
        {"pauses and a slow pace", u"一二三四五六"_qs, heard(u"一二三四五六"_qs, {0, 0.5, 2, 2.5, 4, 4.5}), false,
         u"一=ok100@0-0.5 二=ok100@0.5-2 三=ok100@2-2.5 四=ok100@2.5-4 五=ok100@4-4.5 六=ok100@4.5-4.75"_qs, 0,
         85 + 0.15 * (84 - 15 * (2 - 5 / 4.5)), 100, 100, 84 - 15 * (2 - 5 / 4.5), 5 / 4.5 * 60},
        {"too fast", u"一二三四五六七八九"_qs,
         heard(u"一二三四五六七八九"_qs, {0, .125, .25, .375, .5, .625, .75, .875, 1}), false,
         u"一=ok100@0-0.125 二=ok100@0.125-0.25 三=ok100@0.25-0.375 四=ok100@0.375-0.5 五=ok100@0.5-0.625 "
         u"六=ok100@0.625-0.75 七=ok100@0.75-0.875 八=ok100@0.875-1 九=ok100@1-1.25"_qs,
         0, 97, 100, 100, 80.0, 480.0},
        // Six pauses floor the base at 60; 0.5 characters a second take 22.5 more.
        {"many pauses", u"一二三四五六七"_qs, heard(u"一二三四五六七"_qs, {0, 2, 4, 6, 8, 10, 12}), false,
         u"一=ok100@0-2 二=ok100@2-4 三=ok100@4-6 四=ok100@6-8 五=ok100@8-10 六=ok100@10-12 七=ok100@12-12.25"_qs, 0,
         85 + 0.15 * 37.5, 100, 100, 37.5, 30.0},
        // An extra heard character still ends the span before it; an untimed
        // one does not.
        {"spans end at the next timed character",
         u"你好"_qs,
         heard(u"你啊好"_qs, {0, 0.4, 0.8}),
         false,
         u"你=ok100@0-0.4 好=ok100@0.8-1.05"_qs,
         1,
         85,
         100,
         100,
         {},
         {}},
        {"untimed neighbours",
         u"你好"_qs,
         heard(u"你好"_qs, {0, NaN}),
         false,
         u"你=ok100@0-0.25 好=ok100"_qs,
         0,
         100,
         100,
         100,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The alignment is checked before it is summarised, so a failure in the text or the extra
        // count points to align() and a failure in the numbers alone to summarize().
        const ReadAloudAlignment a = ReadAloudScorer::align(c.reference, c.hyp, c.openEnd);
        EXPECT_EQ(describeScores(a.chars), c.chars);
        EXPECT_EQ(a.extra, c.extra);

        const ReadAloudResult r = ReadAloudScorer::summarize(a.chars, a.extra);
        EXPECT_EQ(r.chars, a.chars);
        EXPECT_EQ(r.extraCount, c.extra);
        // The slow-pace rows compute their expected values with fractions such as 5 / 4.5, so the
        // numbers are compared with a tolerance.
        EXPECT_NEAR(r.total, c.total, 1e-9);
        EXPECT_NEAR(r.completeness, c.completeness, 1e-9);
        EXPECT_NEAR(r.accuracy, c.accuracy, 1e-9);
        EXPECT_EQ(r.fluency.has_value(), c.fluency.has_value());
        // Presence is compared first without stopping the test. This guard keeps a mismatch there
        // from dereferencing an empty optional.
        if (r.fluency && c.fluency) {
            EXPECT_NEAR(*r.fluency, *c.fluency, 1e-9);
        }
        EXPECT_EQ(r.charsPerMinute.has_value(), c.perMinute.has_value());
        if (r.charsPerMinute && c.perMinute) {
            EXPECT_NEAR(*r.charsPerMinute, *c.perMinute, 1e-9);
        }
        // An unmeasured fluency has to be left out of the sub-scores altogether, since a 0 would
        // read as a very poor result.
        EXPECT_EQ(r.subScores().contains(u"流利度"_qs), c.fluency.has_value());
        EXPECT_EQ(r.subScores().value(u"完整度"_qs), r.completeness);
        EXPECT_EQ(r.subScores().value(u"准确度"_qs), r.accuracy);

        // score() takes no open-end flag and treats the take as finished, so the open rows have no
        // counterpart to compare with.
        if (!c.openEnd) {
            EXPECT_EQ(ReadAloudScorer::score(c.reference, c.hyp), r);
        }
    }
}

// With punctuation alone there is no character to divide by. The averages must come out as 0, not
// NaN, and the three extras must not push the total below 0.
TEST(ReadAloudScorer, SummaryOfNothingScoredIsZero)
{
    const ReadAloudResult r = ReadAloudScorer::summarize({CharScore(u"，"_qs, 100, CharStatus::skipped)}, 3);
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.completeness, 0);
    EXPECT_EQ(r.accuracy, 0);
    EXPECT_FALSE(r.fluency.has_value());
    EXPECT_FALSE(r.charsPerMinute.has_value());
    EXPECT_EQ(r.extraCount, 3);
    // Fluency is absent here too. The two names are listed in code point order, 准 (U+51C6) before
    // 完 (U+5B8C).
    EXPECT_EQ(r.subScores().keys(), (QStringList{u"准确度"_qs, u"完整度"_qs}));
}

// The lower bounds 85, 70 and 55 belong to the better band, so 84.9 is good while 85 is excellent.
// Status comes before score: a missed character stays missed even at 100, and skipped or pending
// ones are neutral whatever they scored.
TEST(ScoreBand, BandsFollowStatusAndScore)
{
    struct Case {
        CharStatus status;
        double score;
        ScoreBand band;
    };
    const Case cases[] = {
        {CharStatus::ok, 100, ScoreBand::excellent},       {CharStatus::ok, 85, ScoreBand::excellent},
        {CharStatus::ok, 84.9, ScoreBand::good},           {CharStatus::substituted, 70, ScoreBand::good},
        {CharStatus::substituted, 69.99, ScoreBand::fair}, {CharStatus::substituted, 55, ScoreBand::fair},
        {CharStatus::substituted, 54.9, ScoreBand::poor},  {CharStatus::substituted, 25, ScoreBand::poor},
        {CharStatus::missed, 0, ScoreBand::missed},        {CharStatus::missed, 100, ScoreBand::missed},
        {CharStatus::skipped, 100, ScoreBand::neutral},    {CharStatus::pending, 0, ScoreBand::neutral},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(charStatus::rawValue(c.status).toStdString() + " " + std::to_string(c.score));
        EXPECT_EQ(scoreBand::of(CharScore(u"中"_qs, c.score, c.status)), c.band);
    }
}

// The text decides which characters exist, and tokens can only add times. Once the tokens' Chinese
// characters differ from the text's, all times of that update are dropped, even for the characters
// that agree, because the positions can no longer be relied on.
TEST(HypChar, TakesTimesOnlyFromTokensThatSpellTheText)
{
    struct Case {
        const char *name;
        ASRUpdate update;
        QList<HypChar> chars;
    };
    // Both sides are reduced to Chinese characters before they are compared, so punctuation, Latin
    // words, digits and the ▁ mark cannot cause a mismatch. A token with several characters gives
    // each of them its own time: 世 and 界 both get 0.6.
    const Case cases[] = {
        {"tokens spell the text",
         {u"你好，世界!"_qs, false, {{u"你"_qs, 0.1}, {u"好"_qs, 0.3}, {u"▁世界"_qs, 0.6}}},
         {{u"你"_qs, 0.1}, {u"好"_qs, 0.3}, {u"世"_qs, 0.6}, {u"界"_qs, 0.6}}},
        {"tokens spell something else",
         {u"你好"_qs, true, {{u"你"_qs, 0.1}, {u"号"_qs, 0.3}}},
         {{u"你"_qs, {}}, {u"好"_qs, {}}}},
        {"tokens missing a character", {u"你好"_qs, true, {{u"你"_qs, 0.1}}}, {{u"你"_qs, {}}, {u"好"_qs, {}}}},
        {"no tokens", {u"ok 你 2"_qs, false, {}}, {{u"你"_qs, {}}}},
        {"Latin tokens do not disturb", {u"OK你"_qs, false, {{u"▁OK"_qs, 0.2}, {u"你"_qs, 0.5}}}, {{u"你"_qs, 0.5}}},
        {"empty final update", {QString(), true, {}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HypChar::chars(c.update), c.chars);
    }

    // Updates are joined in order but matched one by one, so the second, which has no tokens, does
    // not cost the first its times.
    const QList<ASRUpdate> updates{{u"你好"_qs, true, {{u"你"_qs, 0.1}, {u"好"_qs, 0.3}}}, {u"世界"_qs, false, {}}};
    EXPECT_EQ(HypChar::chars(updates),
              (QList<HypChar>{{u"你"_qs, 0.1}, {u"好"_qs, 0.3}, {u"世"_qs, {}}, {u"界"_qs, {}}}));
}
