#pragma once
// Field readers shared by the records decoded from model replies (and from the
// files they are saved in). They never fail on a malformed field: a score
// that is not a number is absent, a text that is not a string is empty, a
// list that is not a list of strings is empty. Only a record with no score at
// all is rejected, by filledScores().
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::lenient {

// A number or a numeric text, clamped to 0…100; absent for anything else
// (missing, null, "很好", true, a list…). Never NaN.
std::optional<double> score(const QJsonValue &v);

// The string, or "" when the value is missing or of another JSON type.
QString text(const QJsonValue &v);

// The list when the value is an array of strings only; otherwise empty.
QStringList texts(const QJsonValue &v);

// The scores with each absent one replaced by the mean of those present.
// Throws LLMJSONError::invalid(missingMessage) when none is present.
QList<double> filledScores(const QList<std::optional<double>> &scores, const QString &missingMessage);

} // namespace lark::lenient
