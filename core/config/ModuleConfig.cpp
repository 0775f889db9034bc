/*
 * Converts a practice module's settings to and from JSON and hashes them. Two keys are mandatory
 * when decoding; the rest stay unset if absent, and encoding omits whatever is unset, so "not
 * chosen" survives a round trip. Nested values are handed to the conversions of their own types.
 */
#include "config/ModuleConfig.h"

#include "util/Json.h"

namespace lark {

ModuleConfig ModuleConfig::fromJson(const QJsonObject &o)
{
    // The duration comes first because the type has no default constructor; an object without it
    // fails before anything else is read.
    ModuleConfig m(json::readInt(o, u"durationMinutes"));
    m.asrModel = json::readOptionalString(o, u"asrModel");
    m.asrOptions = RecognizerOptions::fromJson(json::readObject(o, u"asrOptions"));
    m.llmProfileID = json::readOptionalString(o, u"llmProfileID");
    if (auto prompt = json::readOptionalObject(o, u"prompt"))
        m.prompt = PromptTemplate::fromJson(*prompt);
    if (json::has(o, u"scoring"))
        m.scoring = scoringEngine::fromJson(o.value(u"scoring"));
    m.gopModel = json::readOptionalString(o, u"gopModel");
    return m;
}

QJsonObject ModuleConfig::toJson() const
{
    QJsonObject o;
    json::putOptional(o, QStringLiteral("asrModel"), asrModel);
    o.insert(QStringLiteral("asrOptions"), asrOptions.toJson());
    json::putOptional(o, QStringLiteral("llmProfileID"), llmProfileID);
    // Writing nothing for an unset prompt keeps the module on its built-in one, instead of fixing
    // a copy of that text in the file.
    if (prompt)
        o.insert(QStringLiteral("prompt"), prompt->toJson());
    o.insert(QStringLiteral("durationMinutes"), durationMinutes);
    if (scoring)
        o.insert(QStringLiteral("scoring"), scoringEngine::toJson(*scoring));
    json::putOptional(o, QStringLiteral("gopModel"), gopModel);
    return o;
}

// An unset scoring engine enters as -1, which stays distinct as long as no enumerator has that
// value.
size_t qHash(const ModuleConfig &m, size_t seed) noexcept
{
    // An absent optional hashes apart from a present empty one.
    return qHashMulti(seed, m.asrModel.has_value(), m.asrModel.value_or(QString()), m.asrOptions,
                      m.llmProfileID.has_value(), m.llmProfileID.value_or(QString()), m.prompt.has_value(),
                      m.prompt.value_or(PromptTemplate()), m.durationMinutes,
                      m.scoring ? static_cast<int>(*m.scoring) : -1, m.gopModel.has_value(),
                      m.gopModel.value_or(QString()));
}

} // namespace lark
