/*
 * Builds LLM profiles with usable defaults and converts them to and from JSON. Decoding starts
 * from a default profile, whose new id survives unless the object brings its own, and then sets
 * the other fields one by one. Encoding is deliberately not the mirror of decoding, because the
 * API key is read but not written.
 */
#include "config/LLMProfile.h"

#include "util/Ids.h"
#include "util/Json.h"

namespace lark {

namespace {
QString defaultName()
{
    return QStringLiteral("新档案");
}
} // namespace

LLMProfile::LLMProfile() : id(ids::newUUID()), name(defaultName()) {}

LLMProfile::LLMProfile(QString id, QString name, QString baseURL, QString apiKey, QString model)
    : id(std::move(id)), name(std::move(name)), baseURL(std::move(baseURL)), apiKey(std::move(apiKey)),
      model(std::move(model))
{}

LLMProfile LLMProfile::fromJson(const QJsonObject &o)
{
    LLMProfile p; // a fresh id unless the object names one
    if (auto id = json::readOptionalString(o, u"id"))
        p.id = *id;
    p.name = json::readString(o, u"name", defaultName());
    p.baseURL = json::readString(o, u"baseURL", QString());
    p.apiKey = json::readString(o, u"apiKey", QString());
    p.model = json::readString(o, u"model", QString());
    // These three fallbacks repeat the member initialisers in the header, so a changed default has
    // to be changed in both places.
    p.stream = json::readBool(o, u"stream", true);
    p.local = json::readBool(o, u"local", false);
    p.thinking = json::readBool(o, u"thinking", false);
    return p;
}

QJsonObject LLMProfile::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("baseURL"), baseURL},
        {QStringLiteral("model"), model},
        {QStringLiteral("stream"), stream},
        {QStringLiteral("local"), local},
        {QStringLiteral("thinking"), thinking},
    };
}

size_t qHash(const LLMProfile &p, size_t seed) noexcept
{
    // The key counts here as in the equality, so a profile read back without its key differs from
    // the original.
    return qHashMulti(seed, p.id, p.name, p.baseURL, p.apiKey, p.model, p.stream, p.local, p.thinking);
}

} // namespace lark
