/*
 * Converts character scores and their status names to and from JSON, one at a time or as a list
 * that keeps its order. Statuses travel as text, and the reverse lookup searches the list of cases
 * with the same naming function that writing uses. Invalid input stops the conversion with an
 * exception, so a list is converted completely or not at all.
 */
#include "config/CharScore.h"

#include "util/JsonEncode.h"
#include "util/RawValueEnum.h"

namespace lark {

namespace charStatus {

// A new status must be added here as well as in rawValue(); one missing from this list could be
// written but not found again when read.
const QList<CharStatus> &allCases()
{
    static const QList<CharStatus> all{CharStatus::ok, CharStatus::substituted, CharStatus::missed, CharStatus::skipped,
                                       CharStatus::pending};
    return all;
}

QString rawValue(CharStatus status)
{
    switch (status) {
    case CharStatus::ok: return QStringLiteral("ok");
    case CharStatus::substituted: return QStringLiteral("substituted");
    case CharStatus::missed: return QStringLiteral("missed");
    case CharStatus::skipped: return QStringLiteral("skipped");
    case CharStatus::pending: return QStringLiteral("pending");
    }
    return {};
}

std::optional<CharStatus> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QJsonValue toJson(CharStatus status)
{
    return rawValue(status);
}

CharStatus fromJson(const QJsonValue &v, QStringView key)
{
    return rawvalue::decode<CharStatus>(v, key, fromRawValue);
}

} // namespace charStatus

QJsonObject CharScore::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("char"), character);
    // JSON has no form for NaN or infinity, so such a score is refused here instead of being
    // written as something else.
    o.insert(QStringLiteral("score"), json::finiteNumber(score, u"score"));
    o.insert(QStringLiteral("status"), charStatus::toJson(status));
    // Leaving the key out, rather than writing 0, keeps "no time known" apart from the very start
    // of the recording.
    if (startSec)
        o.insert(QStringLiteral("startSec"), json::finiteNumber(*startSec, u"startSec"));
    if (endSec)
        o.insert(QStringLiteral("endSec"), json::finiteNumber(*endSec, u"endSec"));
    return o;
}

CharScore CharScore::fromJson(const QJsonValue &v)
{
    const QJsonObject o = json::toObject(v, u"CharScore");
    CharScore s;
    s.character = json::readString(o, u"char");
    s.score = json::readDouble(o, u"score");
    s.status = rawvalue::decodeRequired<CharStatus>(o, u"status", charStatus::fromRawValue);
    s.startSec = json::readOptionalDouble(o, u"startSec");
    s.endSec = json::readOptionalDouble(o, u"endSec");
    return s;
}

QJsonArray CharScore::listToJson(const QList<CharScore> &scores)
{
    QJsonArray a;
    for (const CharScore &s : scores)
        a.append(s.toJson());
    return a;
}

QList<CharScore> CharScore::listFromJson(const QJsonValue &v)
{
    const QJsonArray a = json::toArray(v, u"scores");
    QList<CharScore> out;
    out.reserve(a.size());
    for (const QJsonValue &e : a)
        out.append(fromJson(e));
    return out;
}

// The flags separate an absent time from a time of 0, which value_or(0) alone would merge.
size_t qHash(const CharScore &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.character, s.score, static_cast<int>(s.status), s.startSec.has_value(),
                      s.startSec.value_or(0), s.endSec.has_value(), s.endSec.value_or(0));
}

} // namespace lark
