/*
 * Encodes and decodes one scored, commented dimension, and builds a whole set of them from a
 * loosely written reply. ReportDimension::fromJson() is strict, while RawDimension::read() accepts
 * several shapes and leaves gaps, which readScoredDimensions() fills across the set.
 */
#include "evaluation/ReportDimension.h"

#include "evaluation/LenientFields.h"
#include "util/Json.h"
#include "util/JsonEncode.h"

#include <QHashFunctions>

namespace lark {

QJsonObject ReportDimension::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("score"), json::finiteNumber(score, u"score"));
    o.insert(QStringLiteral("comment"), comment);
    return o;
}

ReportDimension ReportDimension::fromJson(const QJsonObject &o)
{
    // Braces evaluate left to right, so when both fields are bad it is the score's error that is
    // thrown.
    return {json::readDouble(o, u"score"), json::readString(o, u"comment")};
}

size_t qHash(const ReportDimension &d, size_t seed) noexcept
{
    return qHashMulti(seed, d.score, d.comment);
}

std::optional<RawDimension> RawDimension::read(const QJsonValue &v)
{
    if (v.isString())
        return RawDimension{std::nullopt, v.toString()};
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    return RawDimension{lenient::score(o.value(u"score")), lenient::text(o.value(u"comment"))};
}

QList<ReportDimension> readScoredDimensions(const QJsonObject &o, const QStringList &keys,
                                            const QString &missingMessage)
{
    QList<std::optional<RawDimension>> raws;
    QList<std::optional<double>> scores;
    for (const QString &key : keys) {
        raws.append(RawDimension::read(o.value(key)));
        // Both lists gain one entry per key, even for a missing dimension, so that index i means
        // the same key in each.
        scores.append(raws.back() ? raws.back()->score : std::nullopt);
    }
    // Filling has to wait until every key is read: {"score": 80} beside a bare "good" gives the
    // second dimension 80 and keeps its comment.
    const QList<double> filled = lenient::filledScores(scores, missingMessage);
    QList<ReportDimension> out;
    for (qsizetype i = 0; i < keys.size(); ++i)
        out.append({filled.at(i), raws.at(i) ? raws.at(i)->comment : QString()});
    return out;
}

} // namespace lark
