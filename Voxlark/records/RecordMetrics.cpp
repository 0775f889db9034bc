/*
 * Works out the figures that compare attempts: signed differences, speaking speed and filler
 * count. scoreDelta() and countDelta() both end in fromDifference(), which chooses the sign and
 * the ink, while cpm() and fillerCount() work on content that Files::load() reads through the
 * store. Nothing is kept between calls.
 */
#include "records/RecordMetrics.h"

#include "records/HistoryText.h"
#include "scoring/Lexicon.h"
#include "storage/HistoryStore.h"
#include "util/Chars.h"
#include "widgets/ScoreText.h"

#include <cmath>

namespace lark::RecordMetrics {

namespace {
Delta fromDifference(qint64 d, bool higherIsBetter)
{
    if (d == 0)
        return {QStringLiteral("±0"), {Tone::secondary}};
    // True for a rise when higher is better and for a fall when lower is better: d = -2 with
    // higherIsBetter false counts as better.
    const bool better = (d > 0) == higherIsBetter;
    const Ink ink = better ? ScorePalette::excellent.ink() : ScorePalette::poor.ink();
    return {d > 0 ? QStringLiteral("+%1").arg(d) : QString::number(d), ink};
}
} // namespace

std::optional<Delta> scoreDelta(std::optional<double> base, double value, bool higherIsBetter)
{
    if (!base)
        return std::nullopt;
    // Rounding before subtracting makes the difference agree with the whole scores: 84.4 and 84.6
    // become 84 and 85, so the result is +1, not ±0.
    const auto b = HistoryText::rounded(*base);
    const auto v = HistoryText::rounded(value);
    if (!b || !v)
        return Delta{QStringLiteral("—"), {Tone::secondary}};
    return fromDifference(*v - *b, higherIsBetter);
}

std::optional<Delta> countDelta(std::optional<qint64> base, qint64 value, bool higherIsBetter)
{
    if (!base)
        return std::nullopt;
    return fromDifference(value - *base, higherIsBetter);
}

std::optional<double> cpm(const QList<CharScore> &chars, const QString &transcript, double durationSeconds)
{
    qint64 count = 0;
    // The transcript is used only when the list is empty. A list in which every character was
    // skipped counts 0 and gives no speed.
    if (!chars.isEmpty()) {
        for (const CharScore &c : chars)
            if (c.status != CharStatus::skipped)
                ++count;
    } else {
        count = Chars::countCJK(transcript);
    }
    if (!ScoreText::isShowable(durationSeconds) || durationSeconds < 3 || count < 1)
        return std::nullopt;
    // 50 characters in 20 seconds give 150 per minute.
    return static_cast<double>(count) / durationSeconds * 60.0;
}

QString cpmText(double value)
{
    if (!ScoreText::isShowable(value) || value < 0)
        return QStringLiteral("—");
    // The cap comes before the cast, so a huge value still fits the integer.
    return QString::number(static_cast<qint64>(std::min(value, 1.0e12)));
}

qint64 fillerCount(const QString &transcript)
{
    return Lexicon::analyze(transcript).fillerCount();
}

Files Files::load(const RecordEntry &entry, const QString &userFolder, const QTimeZone &zone)
{
    const HistoryStore store(userFolder, zone);
    Files f;
    f.chars = store.load(QStringLiteral("scores.json"), entry, &CharScore::listFromJson).value_or(QList<CharScore>());
    f.transcript = store.loadText(QStringLiteral("transcript.txt"), entry).value_or(QString());
    return f;
}

} // namespace lark::RecordMetrics
