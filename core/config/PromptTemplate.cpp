/*
 * Turns the prompt pair into a JSON object under the keys "system" and "user" and back, and hashes
 * both texts, the same two that equality compares.
 */
#include "config/PromptTemplate.h"

#include "util/Json.h"

namespace lark {

PromptTemplate PromptTemplate::fromJson(const QJsonObject &o)
{
    return PromptTemplate(json::readString(o, u"system"), json::readString(o, u"user"));
}

QJsonObject PromptTemplate::toJson() const
{
    return QJsonObject{{QStringLiteral("system"), system}, {QStringLiteral("user"), user}};
}

size_t qHash(const PromptTemplate &t, size_t seed) noexcept
{
    return qHashMulti(seed, t.system, t.user);
}

} // namespace lark
