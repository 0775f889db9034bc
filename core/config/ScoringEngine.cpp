/*
 * Maps each scoring engine to its stored name and its title, and reads it back from JSON. The
 * lookup in fromRawValue runs over allCases, so a new engine belongs in that list and in both
 * switches, and changing a raw value makes JSON written with the old one unreadable.
 */
#include "config/ScoringEngine.h"

#include "util/RawValueEnum.h"

namespace lark::scoringEngine {

const QList<ScoringEngine> &allCases()
{
    static const QList<ScoringEngine> all{ScoringEngine::alignment, ScoringEngine::ctcGOP};
    return all;
}

QString rawValue(ScoringEngine engine)
{
    switch (engine) {
    case ScoringEngine::alignment: return QStringLiteral("alignment");
    case ScoringEngine::ctcGOP: return QStringLiteral("ctcGOP");
    }
    return {};
}

std::optional<ScoringEngine> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QString title(ScoringEngine engine)
{
    switch (engine) {
    case ScoringEngine::alignment: return QStringLiteral("识别对齐（快）");
    case ScoringEngine::ctcGOP: return QStringLiteral("CTC 后验 GOP（更准，评分较慢）");
    }
    return {};
}

QJsonValue toJson(ScoringEngine engine)
{
    return rawValue(engine);
}

ScoringEngine fromJson(const QJsonValue &v, QStringView key)
{
    return rawvalue::decode<ScoringEngine>(v, key, fromRawValue);
}

} // namespace lark::scoringEngine
