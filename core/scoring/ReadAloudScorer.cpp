/*
 * Turns aligned characters into the figures of one take. score runs align with the closed end and
 * hands the result to summarize, which averages the scores, takes fluency and speed from pace and
 * combines them into the total. Skipped characters stay out of the averages, and pace works only
 * from start times found on read characters.
 */
#include "scoring/ReadAloudScorer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lark::ReadAloudScorer {

namespace {

struct Pace {
    double fluency;
    double charsPerMinute;
};

// Fluency from the start times of the read characters: pauses longer than a
// second and a pace outside 2–6 characters a second cost points.
std::optional<Pace> pace(std::vector<double> starts)
{
    std::sort(starts.begin(), starts.end());
    // Five starts are the least that is judged, and the span must be above zero because the rate
    // divides by it.
    if (starts.size() <= 4 || !(starts.front() < starts.back()))
        return std::nullopt;
    int pauses = 0;
    for (size_t k = 1; k < starts.size(); ++k)
        if (starts[k] - starts[k - 1] > 1)
            ++pauses;
    // Each pause costs 8 points, up to 40 in all: four leave 68, five or more leave 60.
    double base = 8 * pauses < 40 ? 100.0 - 8 * pauses : 60.0;
    // Starts at 0, 1, 2, 3 and 4 are 4 steps in 4 seconds: a rate of 1, a fluency of 85 and 60
    // characters a minute.
    const double rate = static_cast<double>(starts.size() - 1) / (starts.back() - starts.front());
    if (rate < 2)
        base -= 15 * (2 - rate);
    else if (rate > 6)
        base -= 10 * (rate - 6);
    return Pace{std::clamp(base, 0.0, 100.0), rate * 60};
}

} // namespace

ReadAloudAlignment align(const QString &reference, const QList<HypChar> &hyp, bool openEnd)
{
    ReadAloudAligner aligner(reference);
    return aligner.align(hyp, openEnd);
}

ReadAloudResult summarize(const QList<CharScore> &chars, qint64 extra)
{
    ReadAloudResult r;
    r.chars = chars;
    r.extraCount = extra;

    qsizetype scored = 0;
    qsizetype missed = 0;
    qsizetype read = 0;
    double scoreSum = 0;
    double readSum = 0;
    std::vector<double> starts;
    for (const CharScore &c : chars) {
        if (c.status == CharStatus::skipped)
            continue;
        ++scored;
        scoreSum += c.score;
        if (c.status == CharStatus::missed) {
            ++missed;
            continue;
        }
        // Pending characters count as read here, as the live view has them.
        ++read;
        readSum += c.score;
        // Only real times count (a non-finite one would break the sort).
        if (c.startSec && std::isfinite(*c.startSec))
            starts.push_back(*c.startSec);
    }
    // Without a scored character the averages would divide by zero, so only chars and extraCount
    // are set.
    if (scored == 0)
        return r;

    const double n = static_cast<double>(scored);
    r.accuracy = read > 0 ? readSum / static_cast<double>(read) : 0;
    r.completeness = static_cast<double>(scored - missed) * 100 / n;
    if (const auto p = pace(std::move(starts))) {
        r.fluency = p->fluency;
        r.charsPerMinute = p->charsPerMinute;
    }
    const double factor = r.fluency ? 0.85 + 0.15 * *r.fluency / 100 : 1.0;
    // With 20 scored characters, 2 extra ones cost 5 points and 6 or more cost the full 15.
    const double penalty = std::min(50.0 * static_cast<double>(extra) / n, 15.0);
    r.total = std::clamp(scoreSum / n * factor - penalty, 0.0, 100.0);
    return r;
}

ReadAloudResult score(const QString &reference, const QList<HypChar> &hyp)
{
    const ReadAloudAlignment a = align(reference, hyp, false);
    return summarize(a.chars, a.extra);
}

} // namespace lark::ReadAloudScorer
