/*
 * Stateless helpers that decide whether a take is kept, word its scoring progress and carry its
 * scores into and out of a record's metadata. reopenedResult finds sub-scores by literal key, so
 * those keys must match the ones ReadAloudResult::subScores() gives scoredMeta.
 */
#include "sessions/ReadAloudTake.h"

#include <cmath>

namespace lark::ReadAloudTake {

std::optional<QString> refusal(double durationSeconds, qsizetype heardCharacters)
{
    // The comparison is strict, so a take of exactly 3 seconds passes.
    if (durationSeconds < minimumSeconds)
        return tooShortMessage;
    if (heardCharacters < minimumCharacters)
        return tooLittleSpeechMessage;
    return std::nullopt;
}

QString ctcHint(double durationSeconds)
{
    // Converting NaN or infinity to an integer is undefined, so a non-finite duration counts as
    // zero.
    const double sixth = std::isfinite(durationSeconds) ? std::trunc(durationSeconds / 6.0) : 0.0;
    // The minimum applies below 24 seconds: 20 gives 3, while 45 gives 7.
    const qint64 seconds = std::max<qint64>(3, static_cast<qint64>(std::max(0.0, sixth)));
    return QStringLiteral("正在用 CTC 后验精确打分，约需 %1 秒…").arg(seconds);
}

QString transcript(const QList<ASRUpdate> &finals)
{
    QStringList texts;
    texts.reserve(finals.size());
    for (const ASRUpdate &update : finals)
        texts.append(update.text);
    return texts.join(QLatin1Char('\n'));
}

NewsSource source(const PassageCandidate &passage)
{
    return NewsSource(passage.item.title, passage.item.link, passage.passage, passage.audioURL);
}

RecordMeta scoredMeta(RecordMeta meta, const ReadAloudResult &result, double durationSeconds,
                      const PassageCandidate &passage, const std::optional<QString> &asrModel, ScoringEngine engine,
                      const std::optional<QString> &gopModel)
{
    meta.durationSeconds = durationSeconds;
    meta.totalScore = result.total;
    meta.subScores = result.subScores();
    meta.source = source(passage);
    meta.asrModel = asrModel;
    meta.scoringEngine = scoringEngine::rawValue(engine);
    // Any other engine clears a posterior model the incoming metadata already held.
    meta.gopModel = engine == ScoringEngine::ctcGOP ? gopModel : std::nullopt;
    return meta;
}

ReadAloudResult reopenedResult(const RecordMeta &meta, const QList<CharScore> &chars)
{
    ReadAloudResult result;
    result.chars = chars;
    result.total = meta.totalScore.value_or(0);
    result.completeness = meta.subScores.value(QStringLiteral("完整度"), 0);
    result.accuracy = meta.subScores.value(QStringLiteral("准确度"), 0);
    // Unlike the two scores above, a missing fluency is not turned into zero.
    if (const auto it = meta.subScores.constFind(QStringLiteral("流利度")); it != meta.subScores.cend())
        result.fluency = *it;
    result.extraCount = 0;
    qsizetype read = 0;
    for (const CharScore &c : chars)
        if (c.status != CharStatus::skipped)
            ++read;
    // Every status but skipped counts as read: 50 such characters in 30 seconds give 100 per
    // minute.
    if (meta.durationSeconds >= minimumSeconds && read > 0)
        result.charsPerMinute = double(read) / meta.durationSeconds * 60.0;
    return result;
}

} // namespace lark::ReadAloudTake
