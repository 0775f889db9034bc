#pragma once
// Settings of the two LLM tasks that belong to no single module's grading:
// transcript polishing and the deep-analysis reports.
#include "config/PromptTemplate.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace lark {

struct PolishConfig {
    std::optional<QString> llmProfileID; // none: the first profile
    PromptTemplate prompt;               // the built-in polish template unless edited

    PolishConfig();

    // Lenient: missing or null keys take their defaults; a present template
    // must be complete.
    static PolishConfig fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    friend bool operator==(const PolishConfig &, const PolishConfig &) = default;
};

size_t qHash(const PolishConfig &c, size_t seed = 0) noexcept;

struct ReportConfig {
    std::optional<QString> llmProfileID; // none: the first profile
    PromptTemplate prompt;               // the six-dimension speech report
    PromptTemplate briefPrompt;          // the report on a brief retelling

    ReportConfig();

    static ReportConfig fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    friend bool operator==(const ReportConfig &, const ReportConfig &) = default;
};

size_t qHash(const ReportConfig &c, size_t seed = 0) noexcept;

} // namespace lark
