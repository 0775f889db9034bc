// The aligner keeps its table between calls; here it is checked against a
// plain, independent transcription of the alignment that rebuilds the whole
// table on every call, over many generated passages and live hearings.
#include "scoring/ReadAloudAligner.h"
#include "scoring/Pinyin.h"
#include "scoring/ReadAloudScorer.h"
#include "util/Chars.h"
#include "util/Text.h"

#include "support/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace lark;

namespace {

double substitution(const QString &r, const QString &h)
{
    if (r == h)
        return 0;
    const QString a = Pinyin::toneless(r);
    const QString b = Pinyin::toneless(h);
    if (a == b)
        return 0.35;
    if (Pinyin::similarity(a, b) >= 0.5)
        return 0.8;
    return 1;
}

ReadAloudAlignment plainAlign(const QString &reference, const QList<HypChar> &hyp, bool openEnd)
{
    const QStringList all = text::graphemes(reference);
    QStringList R{QString()};
    for (const QString &c : all)
        if (Chars::isCJK(c))
            R.append(c);
    const qsizetype n = R.size() - 1;
    const qsizetype m = hyp.size();
    auto H = [&hyp](qsizetype j) { return hyp[j - 1].character; };

    std::vector<std::vector<double>> D(n + 1, std::vector<double>(m + 1));
    for (qsizetype i = 0; i <= n; ++i)
        D[i][0] = double(i);
    for (qsizetype j = 0; j <= m; ++j)
        D[0][j] = double(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j)
            D[i][j] = std::min({D[i - 1][j - 1] + substitution(R[i], H(j)), D[i][j - 1] + 1, D[i - 1][j] + 1});

    qsizetype E = n;
    if (openEnd) {
        E = 0;
        for (qsizetype i = 0; i <= n; ++i)
            if (D[i][m] <= D[E][m])
                E = i;
    }

    std::vector<CharScore> scored(n + 1);
    for (qsizetype i = 1; i <= n; ++i)
        scored[i] = CharScore(R[i], 0, i <= E ? CharStatus::missed : CharStatus::pending);
    qint64 extra = 0;
    qsizetype i = E;
    qsizetype j = m;
    while (i > 0) {
        if (j > 0 && std::fabs(D[i][j] - (D[i - 1][j - 1] + substitution(R[i], H(j)))) < 1e-9) {
            CharScore &c = scored[i];
            if (R[i] == H(j)) {
                c.status = CharStatus::ok;
                c.score = 100;
            } else {
                c.status = CharStatus::substituted;
                const QString a = Pinyin::toneless(R[i]);
                const QString b = Pinyin::toneless(H(j));
                c.score = a == b ? 70 : 25 + 35 * Pinyin::similarity(a, b);
            }
            if (const auto t = hyp[j - 1].time) {
                c.startSec = *t;
                c.endSec = *t + 0.25;
                for (qsizetype k = j; k < m; ++k) {
                    if (hyp[k].time) {
                        c.endSec = *hyp[k].time;
                        break;
                    }
                }
            }
            --i;
            --j;
        } else if (std::fabs(D[i][j] - (D[i - 1][j] + 1)) < 1e-9) {
            --i;
        } else {
            ++extra;
            --j;
        }
    }
    extra += j;

    ReadAloudAlignment out;
    out.extra = extra;
    qsizetype row = 0;
    for (const QString &c : all)
        out.chars.append(Chars::isCJK(c) ? scored[++row] : CharScore(c, 100, CharStatus::skipped));
    return out;
}

// Characters chosen so that equal syllables (你/尼/泥, 好/号/浩, 是/十/事,
// 马/吗/妈), near syllables (中/总, 八/马) and unrelated ones all occur.
const QStringList kAlphabet =
    QStringLiteral("你尼泥好号浩中钟总种是十四事马吗妈八吧爸大打天田我").split(QString(), Qt::SkipEmptyParts);

QString randomPassage(std::mt19937 &rng, int length)
{
    std::uniform_int_distribution<int> pick(0, int(kAlphabet.size()) - 1);
    std::uniform_int_distribution<int> kind(0, 9);
    QString s;
    for (int k = 0; k < length; ++k) {
        const int x = kind(rng);
        s += x == 0 ? QStringLiteral("，") : x == 1 ? QStringLiteral("a") : kAlphabet[pick(rng)];
    }
    return s;
}

// A reading of the passage with misreadings, omissions and additions.
QList<HypChar> randomReading(std::mt19937 &rng, const QString &passage)
{
    std::uniform_int_distribution<int> pick(0, int(kAlphabet.size()) - 1);
    std::uniform_int_distribution<int> op(0, 19);
    std::uniform_real_distribution<double> step(0.05, 1.6);
    QList<HypChar> out;
    double t = 0;
    auto add = [&](const QString &c) {
        t += step(rng);
        out.append(HypChar{c, op(rng) < 3 ? std::nullopt : std::optional<double>(t)});
    };
    for (const QString &c : text::graphemes(passage)) {
        if (!Chars::isCJK(c))
            continue;
        const int x = op(rng);
        if (x < 3)
            continue; // left out
        if (x < 6)
            add(kAlphabet[pick(rng)]); // misread
        else
            add(c);
        if (x == 19)
            add(kAlphabet[pick(rng)]); // something extra
    }
    return out;
}

void expectSame(ReadAloudAligner &aligner, const QString &passage, const QList<HypChar> &hyp, bool openEnd)
{
    const ReadAloudAlignment expected = plainAlign(passage, hyp, openEnd);
    const ReadAloudAlignment &live = aligner.align(hyp, openEnd);
    ASSERT_EQ(live, expected) << "passage " << passage.toStdString() << ", heard " << hyp.size() << ", open "
                              << openEnd;
}

// Feeds a growing hearing the way a recogniser does: mostly a character or
// two more, sometimes the last few revised, sometimes a repeat of the same
// update, now and then a jump back far behind the end.
void replayLive(std::mt19937 &rng, const QString &passage, int steps)
{
    ReadAloudAligner aligner(passage);
    const QList<HypChar> target = randomReading(rng, passage);
    std::uniform_int_distribution<int> op(0, 19);
    std::uniform_int_distribution<int> pick(0, int(kAlphabet.size()) - 1);
    QList<HypChar> hyp;
    for (int s = 0; s < steps; ++s) {
        const int x = op(rng);
        if (x < 10) {
            const int grow = 1 + op(rng) % 3;
            for (int k = 0; k < grow && hyp.size() < target.size(); ++k)
                hyp.append(target[hyp.size()]);
        } else if (x < 14 && !hyp.isEmpty()) {
            const qsizetype back = std::min<qsizetype>(hyp.size(), 1 + op(rng) % 4);
            hyp.resize(hyp.size() - back);
            for (qsizetype k = 0; k < back; ++k)
                hyp.append(HypChar{kAlphabet[pick(rng)], std::nullopt});
        } else if (x < 16 && !hyp.isEmpty()) {
            hyp.resize(std::uniform_int_distribution<qsizetype>(0, hyp.size() - 1)(rng));
        } else if (x < 17 && !hyp.isEmpty()) {
            hyp.last().time = hyp.last().time.value_or(0) + 0.5; // same characters, new time
        }
        // x ≥ 17: the same update again.
        expectSame(aligner, passage, hyp, op(rng) != 0);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    expectSame(aligner, passage, target, false);
}

} // namespace

TEST(ReadAloudAligner, LiveAlignmentEqualsAFreshTableOnEveryUpdate)
{
    std::mt19937 rng(20240501);
    for (int round = 0; round < 150; ++round) {
        const int length = std::uniform_int_distribution<int>(0, 40)(rng);
        replayLive(rng, randomPassage(rng, length), 40);
        if (HasFatalFailure())
            return;
    }
}

TEST(ReadAloudAligner, LongTakesRestartFromKeptColumns)
{
    // Long hearings cut back far behind their end, so that the table
    // restarts from its kept columns rather than from the recent ones.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> chunk(5, 40);
    for (int round = 0; round < 2; ++round) {
        const QString passage = randomPassage(rng, 300);
        const QList<HypChar> target = randomReading(rng, passage);
        ReadAloudAligner aligner(passage);
        QList<HypChar> hyp;
        for (int cut = 0; cut < 4; ++cut) {
            while (hyp.size() < target.size()) {
                hyp = target.mid(0, std::min<qsizetype>(target.size(), hyp.size() + chunk(rng)));
                expectSame(aligner, passage, hyp, true);
                if (HasFatalFailure())
                    return;
            }
            hyp.resize(std::uniform_int_distribution<qsizetype>(0, hyp.size() - 80)(rng));
            expectSame(aligner, passage, hyp, cut % 2 == 0);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(ReadAloudAligner, FreshAlignmentsEqualThePlainTable)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        const QString passage = randomPassage(rng, std::uniform_int_distribution<int>(0, 30)(rng));
        const QList<HypChar> hyp = randomReading(rng, passage);
        for (bool openEnd : {false, true}) {
            EXPECT_EQ(ReadAloudScorer::align(passage, hyp, openEnd), plainAlign(passage, hyp, openEnd))
                << passage.toStdString() << " open " << openEnd;
        }
    }
}

TEST(ReadAloudAligner, ReusesTheTableForTheSharedPrefix)
{
    const QString passage = QStringLiteral("我们今天去公园散步，天气很好。").repeated(20);
    QList<HypChar> heard;
    for (const QString &c : text::graphemes(passage))
        if (Chars::isCJK(c))
            heard.append(HypChar{c, std::nullopt});
    ReadAloudAligner aligner(passage);
    auto upTo = [&heard](qsizetype k) { return heard.mid(0, k); };

    aligner.align(upTo(10), true);
    EXPECT_EQ(aligner.columnsComputed(), 10u);
    aligner.align(upTo(10), true); // the same update again
    EXPECT_EQ(aligner.columnsComputed(), 10u);
    aligner.align(upTo(12), true); // grown by two
    EXPECT_EQ(aligner.columnsComputed(), 12u);

    QList<HypChar> revised = upTo(12);
    revised[10].character = QStringLiteral("号");
    aligner.align(revised, true); // the last two revised
    EXPECT_EQ(aligner.columnsComputed(), 14u);

    revised[11].time = 3.0; // new time only: no column, but new times
    const ReadAloudAlignment &timed = aligner.align(revised, true);
    EXPECT_EQ(aligner.columnsComputed(), 14u);
    EXPECT_EQ(timed.chars[12].startSec, 3.0); // 气, after the comma
    aligner.align(revised, false);            // the end closed: no column either
    EXPECT_EQ(aligner.columnsComputed(), 14u);

    aligner.align(upTo(200), true);
    EXPECT_EQ(aligner.columnsComputed(), 14u + 190u);
    // A revision within the recent columns recomputes only what changed.
    aligner.align(upTo(180), true);
    EXPECT_EQ(aligner.columnsComputed(), 204u);
    // Far behind them, the table restarts from the checkpoint at 64.
    aligner.align(upTo(70), true);
    EXPECT_EQ(aligner.columnsComputed(), 204u + 6u);
    EXPECT_EQ(aligner.align(upTo(70), false), plainAlign(passage, upTo(70), false));
}
