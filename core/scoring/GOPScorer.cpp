/*
 * Turns a recording and its passage into per-character scores. One inference gives log posteriors;
 * measure() aligns them with the passage and takes two numbers per character, charScore() maps
 * these to 0–100, and score() adds a text alignment of the greedy reading to tell skipped
 * characters from misread ones. Positions in the passage's grapheme list tie the steps together,
 * so measure() and score() must split the passage the same way. A missing alignment travels as
 * nullopt up to scoreHeardTake(), which turns it into an exception.
 */
#include "scoring/GOPScorer.h"

#include "audio/AudioFileReader.h"
#include "scoring/CTCAlign.h"
#include "scoring/GOPError.h"
#include "scoring/HypChar.h"
#include "scoring/ReadAloudScorer.h"
#include "util/Chars.h"
#include "util/Text.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QThread>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lark::GOPScorer {

namespace {

constexpr int kBlank = 0;
constexpr double kDoubleNegInf = -std::numeric_limits<double>::infinity();

// The text the posteriors spell on their best path, as heard characters
// timed by the frame where each token starts.
QList<HypChar> greedyHypothesis(const LogPosteriors &lp, const CTCTokens &tokens)
{
    QList<HypChar> hyp;
    int previous = -1;
    for (int t = 0; t < lp.frames; ++t) {
        const int k = lp.argmax(t);
        // A token counts only where it differs from the frame before: the frames a, a, blank, a, b
        // spell a, a, b.
        if (k != previous && k != kBlank && k < tokens.size()) {
            for (const QString &c : text::graphemes(tokens.list()[k]))
                if (Chars::isCJK(c))
                    hyp.append(HypChar{c, t * lp.frameSeconds});
        }
        // Updated on blank frames too, so that a blank between two equal tokens lets the second
        // one count.
        previous = k;
    }
    return hyp;
}

} // namespace

int inferenceThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

std::optional<Measurement> measure(const QString &reference, const LogPosteriors &lp, const CTCTokens &tokens)
{
    const QStringList chars = text::graphemes(reference);
    std::vector<int> targets;
    // Runs parallel to targets and holds each target's passage position, since characters without
    // a token leave gaps.
    std::vector<qsizetype> targetIndex;
    QList<CharGOP> out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!Chars::isCJK(chars[i]))
            continue;
        if (const auto id = tokens.id(chars[i])) {
            targets.push_back(*id);
            targetIndex.push_back(i);
        } else {
            // Keeps inVocab false and takes no part in the alignment; charScore() later reports it
            // as skipped.
            CharGOP oov;
            oov.character = chars[i];
            oov.index = i;
            out.append(oov);
        }
    }
    const auto alignment = CTCAlign::forcedAlign(lp, targets, kBlank);
    if (!alignment)
        return std::nullopt;

    // Per frame over the non-blank tokens: the best value, its token (the
    // first among equals) and the second best value.
    const int T = lp.frames;
    // Found once for the whole take, so that the search for competitors below needs no scan over
    // the vocabulary. The second best is kept because the best may be the very character being
    // judged.
    std::vector<float> best(T, -INFINITY);
    std::vector<float> second(T, -INFINITY);
    std::vector<int> bestToken(T, -1);
    for (int t = 0; t < T; ++t) {
        const float *row = lp.row(t);
        float b = -INFINITY;
        float s = -INFINITY;
        int bt = -1;
        for (int k = kBlank + 1; k < lp.vocab; ++k) {
            const float v = row[k];
            // The strict comparison keeps the first of equal values and sends the later one to
            // second: −3, −1, −1 gives best −1 and second −1, so a tie costs no margin.
            if (v > b) {
                s = b;
                b = v;
                bt = k;
            } else if (v > s) {
                s = v;
            }
        }
        best[t] = b;
        second[t] = s;
        bestToken[t] = bt;
    }

    const std::vector<TokenSpan> &spans = alignment->spans;
    const size_t L = spans.size();
    for (size_t j = 0; j < L; ++j) {
        const int k = spans[j].token;
        const std::vector<int> &frames = spans[j].frames;
        const int first = frames.front();
        const int last = frames.back();
        // Windows of neighbouring targets meet halfway between them.
        const int from = j == 0 ? 0 : (spans[j - 1].frames.back() + first) / 2 + 1;
        // If the previous target ends at frame 10 and this one starts at 15, that window ends at
        // 12 and this one starts at 13, with no overlap or gap. The outer windows reach the ends
        // of the take.
        const int to = j + 1 == L ? T - 1 : (last + spans[j + 1].frames.front()) / 2;

        // The best single frame counts rather than a mean, so weak frames at a character's edges
        // do not lower it.
        double lpp = kDoubleNegInf;
        for (int t : frames)
            lpp = std::max(lpp, static_cast<double>(lp.at(t, k)));
        // Where the target itself leads a frame, the runner-up stands in, so a character never
        // competes with itself. The blank was left out above and does not compete either. The
        // window is wider than the aligned frames, so the margin can be negative even where the
        // target led its own frames.
        double competitor = kDoubleNegInf;
        for (int t = from; t <= to; ++t)
            competitor = std::max(competitor, static_cast<double>(bestToken[t] == k ? second[t] : best[t]));

        CharGOP g;
        g.character = chars[targetIndex[j]];
        g.index = targetIndex[j];
        g.inVocab = true;
        g.lpp = lpp;
        g.margin = lpp - competitor;
        g.startSec = first * lp.frameSeconds;
        // A character lasts until the next target starts, so a pause belongs to the character
        // before it; the last one ends one frame after its last aligned frame.
        const int endFrame = j + 1 == L ? last + 1 : spans[j + 1].frames.front();
        g.endSec = std::max(g.startSec + 0.04, lp.frameSeconds * endFrame);
        out.append(g);
    }
    // Characters without a token were appended before the aligned ones, so passage order has to be
    // restored.
    std::sort(out.begin(), out.end(), [](const CharGOP &a, const CharGOP &b) { return a.index < b.index; });

    Measurement m;
    m.chars = std::move(out);
    m.forcedLL = alignment->logLikelihood;
    m.freeLL = CTCAlign::freeLogLikelihood(lp);
    return m;
}

std::optional<Measurement> measure(const QString &reference, const LogPosteriors &lp, const CTCModel &ctc)
{
    return measure(reference, lp, ctc.vocabulary());
}

CharScore charScore(const CharGOP &gop, CharStatus textStatus, const Calibration &calibration)
{
    if (!gop.inVocab)
        return CharScore(gop.character, 100, CharStatus::skipped);
    // Linear in the log posterior: with a floor of −12, 0 gives 1, −3 gives 0.75 and −12 gives 0.
    // An infinite or undefined quotient counts as 0, since clamping would let NaN through.
    double w = 1 - gop.lpp / calibration.floorLPP;
    w = std::isfinite(w) ? std::clamp(w, 0.0, 1.0) : 0.0;
    // A margin of −5 takes off 30 %, so a weight of 0.75 scores 52.5 instead of 75 and falls below
    // the default okScore. The cap of one half is reached near −8.3.
    const double penalty = gop.margin < 0 ? std::min(0.06 * -gop.margin, 0.5) : 0.0;
    double score = 100 * w * (1 - penalty);
    CharStatus status = CharStatus::substituted;
    if (score >= calibration.okScore) {
        // Missed needs both signs, a very low score and a gap in the text alignment. A score of 10
        // for a character the text alignment did find stays substituted and keeps its 10.
        status = CharStatus::ok;
    } else if (score < calibration.missedScore && textStatus == CharStatus::missed) {
        status = CharStatus::missed;
        score = 0;
    }
    return CharScore(gop.character, score, status, gop.startSec, gop.endSec);
}

std::optional<ReadAloudResult> score(const QString &reference, const LogPosteriors &lp, const CTCTokens &tokens,
                                     const Calibration &calibration)
{
    const std::optional<Measurement> m = measure(reference, lp, tokens);
    if (!m)
        return std::nullopt;
    const ReadAloudAlignment text = ReadAloudScorer::align(reference, greedyHypothesis(lp, tokens), false);

    const QStringList chars = text::graphemes(reference);
    // Points into the characters of m, which must stay alive and unchanged until the loop below is
    // done. Entries for punctuation and other non-Chinese characters stay null and come out as
    // skipped.
    std::vector<const CharGOP *> byIndex(static_cast<size_t>(chars.size()), nullptr);
    for (const CharGOP &g : m->chars)
        byIndex[static_cast<size_t>(g.index)] = &g;
    QList<CharScore> scores;
    scores.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const CharGOP *g = byIndex[static_cast<size_t>(i)];
        if (!g || !g->inVocab) {
            scores.append(CharScore(chars[i], 100, CharStatus::skipped));
            continue;
        }
        // A position past the end of the text alignment counts as missed there, which leaves the
        // decision to the acoustic score.
        const CharStatus textStatus = i < text.chars.size() ? text.chars[i].status : CharStatus::missed;
        scores.append(charScore(*g, textStatus, calibration));
    }
    return ReadAloudScorer::summarize(scores, text.extra);
}

std::optional<ReadAloudResult> score(const QString &reference, const LogPosteriors &lp, const CTCModel &ctc,
                                     const Calibration &calibration)
{
    return score(reference, lp, ctc.vocabulary(), calibration);
}

namespace {

// What the model heard in one take. The model is dropped as soon as its one
// inference is done, so its session's memory is gone before the scoring adds
// its own.
struct GOPHeardTake {
    // Held as members rather than references, because scoring runs after hearTake() has destroyed
    // the model.
    LogPosteriors lp;
    CTCTokens tokens;
};

GOPHeardTake hearTake(std::span<const float> samples, const ASRModel &model)
{
    CTCModel ctc(model, inferenceThreads());
    GOPHeardTake heard{ctc.logPosteriors(samples), ctc.vocabulary()};
    return heard;
}

ReadAloudResult scoreHeardTake(const QString &reference, const GOPHeardTake &heard, const Calibration &calibration)
{
    std::optional<ReadAloudResult> result = score(reference, heard.lp, heard.tokens, calibration);
    if (!result)
        throw GOPError::tooShort();
    return std::move(*result);
}

} // namespace

ReadAloudResult scoreSamples(const QString &reference, std::span<const float> samples, const ASRModel &model,
                             const Calibration &calibration)
{
    // The temporary take lives until the full expression ends, so passing it by reference is fine
    // here.
    return scoreHeardTake(reference, hearTake(samples, model), calibration);
}

ReadAloudResult score(const QString &reference, const QString &audioPath, const ASRModel &model,
                      const Calibration &calibration)
{
    // Optional so that it can be filled inside the block below and still be there after the
    // samples are freed.
    std::optional<GOPHeardTake> heard;
    {
        // The decoded take is needed only by the inference; a long one is
        // tens of megabytes, so it goes before the posteriors are scored.
        std::vector<float> samples;
        AudioFileReader::read(audioPath, 0.1, [&samples](std::vector<float> chunk) {
            samples.insert(samples.end(), chunk.begin(), chunk.end());
        });
        heard = hearTake(samples, model);
    }
    return scoreHeardTake(reference, *heard, calibration);
}

QCoro::Task<ReadAloudResult> scoreInBackground(QString reference, QString audioPath, ASRModel model,
                                               Calibration calibration)
{
    // The task captures its own copies, so it does not depend on the coroutine's frame while it
    // runs on the pool.
    QFuture<ReadAloudResult> work = QtConcurrent::run(pools::background(), [reference, audioPath, model, calibration] {
        return score(reference, audioPath, model, calibration);
    });
    ReadAloudResult result = co_await work;
    co_return result;
}

} // namespace lark::GOPScorer
