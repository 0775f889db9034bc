/*
 * Derives character count, filler words and speaking rate from a transcript and its duration,
 * words them in Chinese for a prompt, and converts them to and from JSON. The constructor does the
 * measuring; promptDescription, toJson and qHash only read the stored fields. charsPerMinute may
 * be empty, and it is then left out of both the text and the JSON.
 */
#include "scoring/SpeechMetrics.h"

#include "scoring/Lexicon.h"
#include "util/Chars.h"
#include "util/Json.h"
#include "util/JsonEncode.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace lark {

namespace {

// Truncates toward zero. Callers pass finite durations; anything else still
// gives a defined number (NaN gives 0, infinities the largest integers).
qint64 truncated(double v)
{
    // A NaN has no place in an ordering, so std::clamp could not bound it, and converting it to an
    // integer is undefined.
    if (std::isnan(v))
        return 0;
    // A little under the largest qint64, about 9.22e18, so the conversion stays in range.
    constexpr double limit = 9.0e18;
    return static_cast<qint64>(std::trunc(std::clamp(v, -limit, limit)));
}

} // namespace

// 20 Chinese characters in 5 seconds give a rate of 240; below 3 seconds there is no rate.
SpeechMetrics::SpeechMetrics(const QString &transcript, double duration)
    : charCount(Chars::countCJK(transcript)), durationSeconds(duration)
{
    const LexiconAnalysis analysis = Lexicon::analyze(transcript);
    fillers = analysis.fillers;
    fillerCount = analysis.fillerCount();
    // A NaN duration fails this test too.
    if (duration >= 3)
        charsPerMinute = static_cast<double>(charCount) / duration * 60.0;
}

QString SpeechMetrics::promptDescription() const
{
    QStringList parts;
    // Seconds and rate lose their fraction instead of being rounded: 12.9 is written as 12.
    parts.append(QStringLiteral("说了 %1 个字，用时 %2 秒").arg(charCount).arg(truncated(durationSeconds)));
    if (charsPerMinute)
        parts.append(QStringLiteral("语速约 %1 字/分钟（正常朗读约 250–300）").arg(truncated(*charsPerMinute)));
    if (fillerCount < 1) {
        parts.append(QStringLiteral("几乎没有填充词"));
    } else {
        // Largest count first; equal counts in word order, so the text is stable.
        parts.append(QStringLiteral("填充/口头禅词 %1 个（").arg(fillerCount) + lexicon::countList(fillers)
                     + QStringLiteral("）"));
    }
    return parts.join(QStringLiteral("；"));
}

QJsonObject SpeechMetrics::toJson() const
{
    QJsonObject counts;
    for (auto it = fillers.cbegin(); it != fillers.cend(); ++it)
        counts.insert(it.key(), it.value());
    QJsonObject o{
        {QStringLiteral("charCount"), charCount},
        {QStringLiteral("durationSeconds"), json::finiteNumber(durationSeconds, u"durationSeconds")},
        {QStringLiteral("fillerCount"), fillerCount},
        {QStringLiteral("fillers"), counts},
    };
    if (charsPerMinute)
        o.insert(QStringLiteral("charsPerMinute"), json::finiteNumber(*charsPerMinute, u"charsPerMinute"));
    return o;
}

// Takes the stored values as they are: neither the rate nor fillerCount is worked out again from
// the other fields.
SpeechMetrics SpeechMetrics::fromJson(const QJsonObject &o)
{
    SpeechMetrics m;
    m.charCount = json::readInt(o, u"charCount");
    m.durationSeconds = json::readDouble(o, u"durationSeconds");
    m.charsPerMinute = json::readOptionalDouble(o, u"charsPerMinute");
    m.fillerCount = json::readInt(o, u"fillerCount");
    const QJsonObject counts = json::readObject(o, u"fillers");
    for (auto it = counts.begin(); it != counts.end(); ++it)
        m.fillers.insert(it.key(), json::toInt(it.value(), u"fillers"));
    return m;
}

size_t qHash(const SpeechMetrics &m, size_t seed) noexcept
{
    // Hashing has_value as well keeps an absent rate and a rate of 0 apart in the hash input.
    seed = qHashMulti(seed, m.charCount, m.durationSeconds, m.charsPerMinute.has_value(), m.charsPerMinute.value_or(0),
                      m.fillerCount);
    for (auto it = m.fillers.cbegin(); it != m.fillers.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

} // namespace lark
