#pragma once
// The pair of texts sent to a language model for one task. Both may hold
// "{{key}}" placeholders that the evaluators fill in before sending.
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace lark {

struct PromptTemplate {
    QString system;
    QString user;

    PromptTemplate() = default;
    PromptTemplate(QString system, QString user) : system(std::move(system)), user(std::move(user)) {}

    // Strict: both "system" and "user" must be present as strings.
    static PromptTemplate fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    friend bool operator==(const PromptTemplate &, const PromptTemplate &) = default;
};

size_t qHash(const PromptTemplate &t, size_t seed = 0) noexcept;

} // namespace lark
