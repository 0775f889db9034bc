/*
 * Tests pronunciation scoring from the inside out: the mapping of a character's measurements to
 * score and status, the measuring itself on small posterior grids, the combined score of a
 * passage, and finally whole takes run through a generated tone model. The grid tests use a
 * five-token table and values chosen so that the best path can be followed by hand. The take tests
 * share a model and a recording made once for the suite, in which a low tone plays 你 and a high
 * tone 好. The last test pins exact results for a fixed signal.
 */
#include "scoring/GOPScorer.h"
#include "audio/ASRModelDetector.h"
#include "audio/AudioFileWriter.h"
#include "scoring/GOPError.h"
#include "scoring/OrtError.h"
#include "support/CoroTest.h"
#include "support/FakeModels.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace lark;
using namespace lark::test;

namespace {

// blank, 你, 好, ▁, 谢
const CTCTokens &tokens()
{
    // Parsed once and then handed out by reference, so callers may keep the reference for the rest
    // of the run.
    static const CTCTokens t = CTCTokens::parse(utf8("<blk> 0\n你 1\n好 2\n▁ 3\n谢 4\n"));
    return t;
}

// The first row sets the width, and the rows are joined into one flat array, so they must be
// equally long. Without rows the width is 5, as in tokens().
LogPosteriors posteriorGrid(const std::vector<std::vector<float>> &rows, double frameSeconds = 0.04)
{
    LogPosteriors lp;
    lp.frames = static_cast<int>(rows.size());
    lp.vocab = rows.empty() ? 5 : static_cast<int>(rows[0].size());
    lp.frameSeconds = frameSeconds;
    for (const auto &r : rows)
        lp.data.insert(lp.data.end(), r.begin(), r.end());
    return lp;
}

// Builds a measurement by hand, so that the calibration can be tested without an alignment. The
// fixed times 1.0 and 1.2 let the test see that they are passed on unchanged.
CharGOP measured(double lpp, double margin)
{
    CharGOP g;
    g.character = utf8("你");
    g.inVocab = true;
    g.lpp = lpp;
    g.margin = margin;
    g.startSec = 1.0;
    g.endSec = 1.2;
    return g;
}

// 16 kHz tones (or silence, at 0 Hz) one after the other.
std::vector<float> tones(const std::vector<std::pair<double, double>> &hzSeconds)
{
    std::vector<float> out;
    for (const auto &[hz, seconds] : hzSeconds) {
        // The length is cut down to whole samples: 0.0249 s gives 398, not 399.
        const auto n = static_cast<size_t>(seconds * 16000);
        for (size_t i = 0; i < n; ++i)
            out.push_back(hz > 0 ? static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / 16000.0)) : 0.0f);
    }
    return out;
}

// The folder is created first, and the writer is closed before the path is returned, so the caller
// gets a finished file.
QString writeTake(const QString &path, const std::vector<float> &samples)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    AudioFileWriter w(path);
    w.write(samples);
    w.close();
    return path;
}

} // namespace

TEST(GOPScorerCalibration, LogPosteriorAndMarginMapToScoreAndStatus)
{
    // With a margin of 0 or more the score is 100 * (1 + lpp / 12): -3 gives 75, -4.8 gives 60,
    // -12 and below give 0. A negative margin lowers it further: at lpp -3, a margin of -5 leaves
    // 52.5 and one of -20 leaves 37.5. A score of 60 is still ok, 50 is not, even where the text
    // alignment found the character.
    const struct {
        double lpp;
        double margin;
        CharStatus text;
        double score;
        CharStatus status;
    } cases[] = {
        {0, 0, CharStatus::ok, 100, CharStatus::ok},
        {0, 4, CharStatus::ok, 100, CharStatus::ok},
        {-3, 1, CharStatus::ok, 75, CharStatus::ok},
        {-4.8, 0, CharStatus::ok, 60, CharStatus::ok},
        {-6, 0, CharStatus::ok, 50, CharStatus::substituted},
        {-12, 0, CharStatus::ok, 0, CharStatus::substituted},
        {-30, 0, CharStatus::missed, 0, CharStatus::missed},
        {-3, -5, CharStatus::ok, 52.5, CharStatus::substituted},
        {-3, -20, CharStatus::ok, 37.5, CharStatus::substituted},
        // A score of 10 is missed (and 0) only when the text alignment
        // missed the character too.
        {-10.8, 0, CharStatus::missed, 0, CharStatus::missed},
        {-10.8, 0, CharStatus::substituted, 10, CharStatus::substituted},
        {-10.8, 0, CharStatus::ok, 10, CharStatus::substituted},
        // At 18 and above a skipped character is not missed.
        {-9.6, 0, CharStatus::missed, 20, CharStatus::substituted},
    };
    const GOPScorer::Calibration calibration;
    for (const auto &c : cases) {
        const CharScore s = GOPScorer::charScore(measured(c.lpp, c.margin), c.text, calibration);
        EXPECT_NEAR(s.score, c.score, 1e-9) << c.lpp << " " << c.margin;
        EXPECT_EQ(s.status, c.status) << c.lpp << " " << c.margin;
        EXPECT_EQ(s.startSec, 1.0);
        EXPECT_EQ(s.endSec, 1.2);
        EXPECT_EQ(s.character, utf8("你"));
    }
    // Without a token the measurements mean nothing: the -1 is ignored, and the result equals a
    // skipped score built without times.
    CharGOP oov = measured(-1, 0);
    oov.inVocab = false;
    EXPECT_EQ(GOPScorer::charScore(oov, CharStatus::ok, calibration), CharScore(utf8("你"), 100, CharStatus::skipped));
}

TEST(GOPScorerMeasure, ProbabilityWhereAlignedAndMarginOverItsWindow)
{
    // Rows: blank, 你, 好, ▁, 谢. The best path is blank, 你, 你, blank,
    // 好, blank.
    const LogPosteriors lp = posteriorGrid({
        {-0.1f, -4, -6, -9, -9},
        {-3, -0.2f, -5, -9, -9},
        {-3, -0.5f, -2, -9, -9},
        {-0.1f, -7, -8, -1.5f, -9},
        {-4, -6, -0.3f, -9, -9},
        {-0.2f, -3.5f, -5, -9, -9},
    });
    // The comma and the A are left out of the result, whereas 世 stays in although it has no token.
    // That makes three entries, and their index still counts positions in the whole text: 0, 2 and
    // 3.
    const auto m = GOPScorer::measure(utf8("你，世好A"), lp, tokens());
    ASSERT_TRUE(m);
    // The sum along the path: -0.1 - 0.2 - 0.5 - 0.1 - 0.3 - 0.2. This path takes the largest
    // value of each frame, so the unconstrained likelihood is the same.
    EXPECT_NEAR(m->forcedLL, -1.4, 1e-5);
    EXPECT_NEAR(m->freeLL, -1.4, 1e-5);
    ASSERT_EQ(m->chars.size(), 3);

    // 你 on frames 1–2, window 0–3: its own token is the best non-blank
    // on frames 0–2, so the second best counts there; ▁ at −1.5 wins.
    const CharGOP &ni = m->chars[0];
    EXPECT_EQ(ni.character, utf8("你"));
    EXPECT_EQ(ni.index, 0);
    EXPECT_TRUE(ni.inVocab);
    // The better of the two aligned frames counts, -0.2 against -0.5, not their mean.
    EXPECT_NEAR(ni.lpp, -0.2, 1e-6);
    // -0.2 - (-1.5), the distance to the strongest rival in the window.
    EXPECT_NEAR(ni.margin, 1.3, 1e-6);
    EXPECT_NEAR(ni.startSec, 0.04, 1e-12);
    EXPECT_NEAR(ni.endSec, 0.16, 1e-12); // where 好 begins

    // 世 has no token.
    EXPECT_EQ(m->chars[1], (CharGOP{utf8("世"), 2, false, 0, 0, 0, 0}));

    // 好 on frame 4, window 4–5: 你 at −3.5 on frame 5.
    const CharGOP &hao = m->chars[2];
    EXPECT_EQ(hao.index, 3);
    EXPECT_NEAR(hao.lpp, -0.3, 1e-6);
    // -0.3 - (-3.5); the rival comes from the frame after the character's own.
    EXPECT_NEAR(hao.margin, 3.2, 1e-6);
    EXPECT_NEAR(hao.startSec, 0.16, 1e-12);
    EXPECT_NEAR(hao.endSec, 0.2, 1e-12); // one frame past its last
}

TEST(GOPScorerMeasure, EndIsNeverSoonerThanFortyMillisecondsAfterTheStart)
{
    // 10 ms frames, 你 and 好 on neighbouring frames.
    const LogPosteriors lp = posteriorGrid({{-5, -0.1f, -5, -9, -9}, {-5, -5, -0.1f, -9, -9}}, 0.01);
    // The characters start at 0 and 0.01 s, so the minimum length carries the end of 你 (0.04 s)
    // past the start of 好. Ends are not cut back to the next start here.
    const auto m = GOPScorer::measure(utf8("你好"), lp, tokens());
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->chars[0].endSec - m->chars[0].startSec, 0.04, 1e-12);
    EXPECT_NEAR(m->chars[1].endSec - m->chars[1].startSec, 0.04, 1e-12);
}

TEST(GOPScorerMeasure, NothingWithoutAnAlignment)
{
    // Both frames clearly favour 谢, so only the missing room for a blank can prevent the
    // alignment. The three-frame grid below has that blank and succeeds.
    const LogPosteriors two = posteriorGrid({{-5, -5, -5, -9, -0.1f}, {-5, -5, -5, -9, -0.1f}});
    // 谢谢 needs a blank frame between the two.
    EXPECT_FALSE(GOPScorer::measure(utf8("谢谢"), two, tokens()));
    EXPECT_TRUE(GOPScorer::measure(
        utf8("谢谢"), posteriorGrid({{-5, -5, -5, -9, -0.1f}, {-0.1f, -5, -5, -9, -5}, {-5, -5, -5, -9, -0.1f}}),
        tokens()));
    // No character with a token: nothing to align.
    EXPECT_FALSE(GOPScorer::measure(utf8("世界 hello"), two, tokens()));
    EXPECT_FALSE(GOPScorer::measure(QString(), two, tokens()));
}

TEST(GOPScorerScore, StatusesComeFromPosteriorsAndTheGreedyText)
{
    // 你 clear on frame 1. On frame 3 好 is weak (−10.8, score 10): heard by
    // the greedy path when the other tokens are weaker still, not heard when
    // the blank dominates.
    const auto posteriors = [](bool haoHeard) {
        // Only the blank on frame 3 changes between the two grids. At -11 it loses to 好 at -10.8;
        // at -0.1 it wins, and 好 vanishes from the greedy text while its own value, and so its raw
        // score of 10, stays the same.
        return posteriorGrid({
            {-0.1f, -5, -20, -20, -20},
            {-5, -0.05f, -20, -20, -20},
            {-0.1f, -5, -20, -20, -20},
            {haoHeard ? -11.0f : -0.1f, -11, -10.8f, -20, -20},
            {-0.1f, -20, -20, -20, -20},
        });
    };
    const auto heard = GOPScorer::score(utf8("你好。"), posteriors(true), tokens());
    ASSERT_TRUE(heard);
    ASSERT_EQ(heard->chars.size(), 3);
    EXPECT_EQ(heard->chars[0].status, CharStatus::ok);
    // The value -0.05 of frame 1 on the scale of 12, about 99.58.
    EXPECT_NEAR(heard->chars[0].score, 100 * (1 - 0.05 / 12), 1e-5);
    EXPECT_EQ(heard->chars[1].status, CharStatus::substituted);
    EXPECT_NEAR(heard->chars[1].score, 10, 1e-4);
    EXPECT_EQ(heard->chars[2], CharScore(utf8("。"), 100, CharStatus::skipped));
    EXPECT_EQ(heard->extraCount, 0);

    const auto skipped = GOPScorer::score(utf8("你好。"), posteriors(false), tokens());
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->chars[1].status, CharStatus::missed);
    EXPECT_EQ(skipped->chars[1].score, 0);
    // A missed character keeps the time where the alignment placed it: frame 3 × 0.04 s.
    EXPECT_NEAR(*skipped->chars[1].startSec, 0.12, 1e-9);
    // One of the two characters that count was found; the full stop is left out. The missed one
    // enters the total as 0, which halves the score of 你.
    EXPECT_DOUBLE_EQ(skipped->completeness, 50);
    EXPECT_NEAR(skipped->total, skipped->chars[0].score / 2, 1e-9);
}

TEST(GOPScorerScore, OtherCharactersAreSkippedAndLeftOutOfTheSummary)
{
    // "A", "，" and 世 (no token) are skipped with 100; only 你 counts.
    const LogPosteriors lp = posteriorGrid({{-0.1f, -5, -9, -9, -9}, {-5, -0.1f, -9, -9, -9}, {-0.1f, -5, -9, -9, -9}});
    // The result has one entry for each character of the passage, so positions in chars match
    // positions in the text, skipped ones included.
    const auto r = GOPScorer::score(utf8("A你，世"), lp, tokens());
    ASSERT_TRUE(r);
    const QList<CharStatus> statuses{CharStatus::skipped, CharStatus::ok, CharStatus::skipped, CharStatus::skipped};
    for (qsizetype i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(r->chars[i].status, statuses[i]) << i;
    EXPECT_EQ(r->chars[3], CharScore(utf8("世"), 100, CharStatus::skipped));
    // The 100 points of the skipped characters do not enter the total, which is therefore the
    // score of 你 alone.
    EXPECT_NEAR(r->total, r->chars[1].score, 1e-9);
    EXPECT_DOUBLE_EQ(r->completeness, 100);
}

// Model and recording are made once, since the tests only read them; a test that needs another
// recording writes it to its own subfolder. s_root has to be set first because model(), take() and
// the set-up itself build their paths from it.
class GOPScorerTake : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir;
        makeFakeFireRedCtc(s_root->filePath("fake-fire-red-tones"), {"--tones"});
        // Silence, a low tone ("你") at 0.3–0.7 s, silence, a high tone
        // ("好") at 0.9–1.3 s, silence.
        writeTake(s_root->filePath("take/audio.m4a"), tones({{0, 0.3}, {300, 0.4}, {0, 0.2}, {5000, 0.4}, {0, 0.3}}));
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    static ASRModel model() { return ASRModelDetector::detect(s_root->filePath("fake-fire-red-tones")); }
    static QString take() { return s_root->filePath("take/audio.m4a"); }
    static QTemporaryDir *s_root;
};
QTemporaryDir *GOPScorerTake::s_root = nullptr;

TEST_F(GOPScorerTake, ScoresEachCharacterOfARecordingWithItsTimes)
{
    const ReadAloudResult r = GOPScorer::score(utf8("你好"), take(), model());
    ASSERT_EQ(r.chars.size(), 2);
    const double starts[] = {0.3, 0.9};
    for (int i = 0; i < 2; ++i) {
        const CharScore &c = r.chars[i];
        EXPECT_EQ(c.status, CharStatus::ok) << i;
        EXPECT_GT(c.score, 95) << i;
        ASSERT_TRUE(c.startSec && c.endSec) << i;
        // Output frames come every 0.04 s, and a tone may begin between two of them, so the start
        // is checked to 0.1 s only.
        EXPECT_NEAR(*c.startSec, starts[i], 0.1) << i;
        EXPECT_GE(*c.endSec, *c.startSec + 0.04) << i;
    }
    // The small allowance covers rounding, as an end may coincide with the next start.
    EXPECT_LE(*r.chars[0].endSec, *r.chars[1].startSec + 1e-9);
    EXPECT_DOUBLE_EQ(r.completeness, 100);
    EXPECT_EQ(r.extraCount, 0);
    EXPECT_GT(r.total, 95);

    // Read against 好你, the recording has no 好 before its 你.
    const ReadAloudResult wrong = GOPScorer::score(utf8("好你"), take(), model());
    // The alignment keeps the order of the passage, so 好 is forced in before the low tone, where
    // nothing resembles it, while 你 still finds its tone at 0.3 s.
    EXPECT_NE(wrong.chars[0].status, CharStatus::ok);
    EXPECT_LT(wrong.chars[0].score, 60);
    EXPECT_EQ(wrong.chars[1].status, CharStatus::ok);
    EXPECT_NEAR(*wrong.chars[1].startSec, 0.3, 0.1);
}

TEST_F(GOPScorerTake, ARecordingTooShortForThePassageFails)
{
    // 3200 samples give 18 feature frames and 5 output frames, too few for ten characters. The
    // second passage has no character with a token, so there is nothing to align, and that ends in
    // the same error.
    const QString shortTake = writeTake(s_root->filePath("short/audio.m4a"), tones({{300, 0.2}}));
    for (const char *passage : {"你好你好你好你好你好", "hello，世界"}) {
        try {
            GOPScorer::score(utf8(passage), shortTake, model());
            ADD_FAILURE() << passage;
        } catch (const GOPError &e) {
            EXPECT_EQ(e.kind(), GOPError::Kind::tooShort);
            EXPECT_EQ(e.message(), utf8("录音太短，放不下整篇原稿"));
        }
    }
    // Less than one feature frame of audio is the model's own error.
    try {
        // 398 samples, less than the 400 of one window, so the model refuses before scoring starts
        // and no GOPError arises.
        GOPScorer::scoreSamples(utf8("你"), tones({{300, 0.0249}}), model());
        ADD_FAILURE();
    } catch (const OrtError &e) {
        EXPECT_EQ(e.message(), utf8("不支持的模型：音频太短"));
    }
}

TEST_F(GOPScorerTake, InTheBackgroundResultsAndErrorsArriveWithTheirTypes)
{
    const ReadAloudResult r = runTask(GOPScorer::scoreInBackground(utf8("你好"), take(), model()));
    EXPECT_EQ(r.chars.size(), 2);
    EXPECT_EQ(r.chars[1].status, CharStatus::ok);

    // Only the kind is changed; the files are still those of the working model, so the refusal
    // must come from the kind.
    ASRModel other = model();
    other.kind = ASRModelKind::fireRedAsr;
    try {
        runTask(GOPScorer::scoreInBackground(utf8("你好"), take(), other));
        ADD_FAILURE();
    } catch (const OrtError &e) {
        EXPECT_EQ(e.kind(), OrtError::Kind::unsupported);
    }
    EXPECT_THROW(runTask(GOPScorer::scoreInBackground(utf8("你好"), s_root->filePath("none/audio.m4a"), model())),
                 FileError);
    try {
        // The take gives 158 feature frames and 40 output frames, fewer than the 60 characters,
        // each of which needs a frame.
        const QString passage = utf8("你好").repeated(30); // 60 characters, 1.6 s of take
        runTask(GOPScorer::scoreInBackground(passage, take(), model()));
        ADD_FAILURE();
    } catch (const GOPError &e) {
        EXPECT_EQ(e.message(), utf8("录音太短，放不下整篇原稿"));
    }
}

// The scores of a take are a stored record: how the posteriors are held in
// memory must not move a single one of them. The figures were taken from the
// scorer while the posteriors were still copied out of the inference's output.
TEST_F(GOPScorerTake, ScoresOfAFixedTakeStayExactlyAsRecorded)
{
    struct Char {
        const char *character;
        double score;
        CharStatus status;
        double start; // −1: no times
        double end;
    };
    // The literals carry enough digits to give back the same double, as the comparisons are exact.
    // 好 in the second case is substituted, not missed, so completeness stays 100. 谢 has no token
    // in this model, is skipped and leaves the total of the first case unchanged. Starts fall on
    // output frames: a tone from 0.3 s is first seen at 0.32 s.
    const struct {
        const char *passage;
        double total;
        double accuracy;
        double completeness;
        std::vector<Char> chars;
    } cases[] = {
        {"你好",
         99.932930163489189,
         99.932930163489189,
         100,
         {{"你", 99.999691054987721, CharStatus::ok, 0.32000000000000001, 0.88},
          {"好", 99.866169271990657, CharStatus::ok, 0.88, 1.3200000000000001}}},
        {"好你",
         66.663718723142054,
         66.663718723142054,
         100,
         {{"好", 33.327746391296387, CharStatus::substituted, 0, 0.32000000000000001},
          {"你", 99.999691054987721, CharStatus::ok, 0.32000000000000001, 0.68000000000000005}}},
        {"你好谢",
         99.932930163489189,
         99.932930163489189,
         100,
         {{"你", 99.999691054987721, CharStatus::ok, 0.32000000000000001, 0.88},
          {"好", 99.866169271990657, CharStatus::ok, 0.88, 1.3200000000000001},
          {"谢", 100, CharStatus::skipped, -1, -1}}},
    };
    // The same layout as the recording of the suite, but passed on as samples, so that writing and
    // reading an audio file cannot alter the figures.
    const std::vector<float> samples = tones({{0, 0.3}, {300, 0.4}, {0, 0.2}, {5000, 0.4}, {0, 0.3}});
    for (const auto &c : cases) {
        const ReadAloudResult r = GOPScorer::scoreSamples(utf8(c.passage), samples, model());
        EXPECT_EQ(r.total, c.total) << c.passage;
        EXPECT_EQ(r.accuracy, c.accuracy) << c.passage;
        EXPECT_EQ(r.completeness, c.completeness) << c.passage;
        EXPECT_EQ(r.extraCount, 0) << c.passage;
        // Stops the test on a wrong count, as the loop below indexes both lists with the same i.
        ASSERT_EQ(r.chars.size(), qsizetype(c.chars.size())) << c.passage;
        for (size_t i = 0; i < c.chars.size(); ++i) {
            const CharScore &got = r.chars[qsizetype(i)];
            const Char &want = c.chars[i];
            EXPECT_EQ(got.character, utf8(want.character)) << c.passage << i;
            EXPECT_EQ(got.score, want.score) << c.passage << i;
            EXPECT_EQ(got.status, want.status) << c.passage << i;
            // Absent times turn into -1, the mark used in the table; a real time is never
            // negative.
            EXPECT_EQ(got.startSec.value_or(-1), want.start) << c.passage << i;
            EXPECT_EQ(got.endSec.value_or(-1), want.end) << c.passage << i;
        }
    }
}
