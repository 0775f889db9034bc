/*
 * Holds the settings for polishing and for the two reports, and converts them to and from JSON.
 * Each constructor fills in the built-in templates, and decoding then replaces those the object
 * provides, so a partial object still yields a complete configuration.
 */
#include "config/PolishConfig.h"

#include "config/DefaultPrompts.h"
#include "util/Json.h"

namespace lark {

namespace {

// Replaces a template whole or not at all; fields of a stored one are not merged with the
// fallback.
PromptTemplate templateOr(const QJsonObject &o, QStringView key, const PromptTemplate &fallback)
{
    if (auto t = json::readOptionalObject(o, key))
        return PromptTemplate::fromJson(*t);
    return fallback;
}

} // namespace

PolishConfig::PolishConfig() : prompt(DefaultPrompts::polish()) {}

PolishConfig PolishConfig::fromJson(const QJsonObject &o)
{
    PolishConfig c;
    c.llmProfileID = json::readOptionalString(o, u"llmProfileID");
    // The field already holds the built-in template, so it serves as its own fallback.
    c.prompt = templateOr(o, u"prompt", c.prompt);
    return c;
}

QJsonObject PolishConfig::toJson() const
{
    // The template is written even when unedited, so a saved configuration keeps this text if the
    // built-in one changes later.
    QJsonObject o{{QStringLiteral("prompt"), prompt.toJson()}};
    json::putOptional(o, QStringLiteral("llmProfileID"), llmProfileID);
    return o;
}

size_t qHash(const PolishConfig &c, size_t seed) noexcept
{
    return qHashMulti(seed, c.llmProfileID.has_value(), c.llmProfileID.value_or(QString()), c.prompt);
}

ReportConfig::ReportConfig() : prompt(DefaultPrompts::report()), briefPrompt(DefaultPrompts::reportBrief()) {}

ReportConfig ReportConfig::fromJson(const QJsonObject &o)
{
    ReportConfig c;
    c.llmProfileID = json::readOptionalString(o, u"llmProfileID");
    c.prompt = templateOr(o, u"prompt", c.prompt);
    // Read independently of "prompt", so an object with only one of them keeps the default for the
    // other.
    c.briefPrompt = templateOr(o, u"briefPrompt", c.briefPrompt);
    return c;
}

QJsonObject ReportConfig::toJson() const
{
    QJsonObject o{{QStringLiteral("prompt"), prompt.toJson()}, {QStringLiteral("briefPrompt"), briefPrompt.toJson()}};
    json::putOptional(o, QStringLiteral("llmProfileID"), llmProfileID);
    return o;
}

size_t qHash(const ReportConfig &c, size_t seed) noexcept
{
    return qHashMulti(seed, c.llmProfileID.has_value(), c.llmProfileID.value_or(QString()), c.prompt, c.briefPrompt);
}

} // namespace lark
