#pragma once
// The settings of one practice module: speech model and recogniser options,
// LLM profile and prompt, target length, and for read aloud the scoring engine.
#include "audio/RecognizerOptions.h"
#include "config/PromptTemplate.h"
#include "config/ScoringEngine.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace lark {

struct ModuleConfig {
    std::optional<QString> asrModel; // none: the first installed model the module supports
    RecognizerOptions asrOptions;
    std::optional<QString> llmProfileID;  // none: the first profile
    std::optional<PromptTemplate> prompt; // none: the module's built-in prompt
    qint64 durationMinutes = 0;
    std::optional<ScoringEngine> scoring; // none counts as alignment
    std::optional<QString> gopModel;      // none: the first installed CTC model

    // Every other field at its default: no speech model, default recogniser
    // options, no profile, no scoring engine, no CTC model.
    explicit ModuleConfig(qint64 durationMinutes) : durationMinutes(durationMinutes) {}
    ModuleConfig(qint64 durationMinutes, const std::optional<PromptTemplate> &prompt)
        : prompt(prompt), durationMinutes(durationMinutes)
    {}

    // "asrOptions" and "durationMinutes" are required; the optional fields are
    // read when present and not null; a wrong type anywhere is a DecodeError.
    static ModuleConfig fromJson(const QJsonObject &o);
    // Optional fields only when they hold a value.
    QJsonObject toJson() const;

    friend bool operator==(const ModuleConfig &, const ModuleConfig &) = default;
};

size_t qHash(const ModuleConfig &m, size_t seed = 0) noexcept;

} // namespace lark
