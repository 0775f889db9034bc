#include "config/ScoringEngine.h"

#include "util/Json.h"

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
    for (ScoringEngine engine : allCases())
        if (rawValue(engine) == raw)
            return engine;
    return std::nullopt;
}

QString title(ScoringEngine engine)
{
    switch (engine) {
    case ScoringEngine::alignment: return QStringLiteral("识别对齐（快）");
    case ScoringEngine::ctcGOP: return QStringLiteral("CTC 后验 GOP（更准，评分较慢）");
    }
    return {};
}

QJsonValue toJson(ScoringEngine engine) { return rawValue(engine); }

ScoringEngine fromJson(const QJsonValue &v, QStringView key)
{
    const auto engine = fromRawValue(json::toString(v, key));
    if (!engine)
        throw DecodeError(QStringLiteral("数据格式错误：字段“%1”的值“%2”无法识别").arg(key, v.toString()));
    return *engine;
}

} // namespace lark::scoringEngine
