/*
 * Reads single JSON values into plain types, turning malformed ones into absent or empty.
 * filledScores() then closes the gaps that score() left, and is the one place here that throws on
 * its own account.
 */
#include "evaluation/LenientFields.h"

#include "llm/LLMJSON.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace lark::lenient {

std::optional<double> score(const QJsonValue &v)
{
    const std::optional<double> value = LenientDouble::fromJson(v).value;
    // NaN has to go before the clamp, which would pass it through and spoil the mean.
    if (!value || std::isnan(*value))
        return std::nullopt;
    return std::clamp(*value, 0.0, 100.0);
}

QString text(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString();
}

QStringList texts(const QJsonValue &v)
{
    if (!v.isArray())
        return {};
    const QJsonArray array = v.toArray();
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isString())
            return {};
        // One item of another type discards the whole list: ["a", 3] gives an empty one.
        out.append(item.toString());
    }
    return out;
}

QList<double> filledScores(const QList<std::optional<double>> &scores, const QString &missingMessage)
{
    double sum = 0;
    int present = 0;
    for (const auto &s : scores) {
        if (s) {
            sum += *s;
            ++present;
        }
    }
    if (present == 0)
        throw LLMJSONError::invalid(missingMessage);
    // Scores of 80, absent and 90 give a mean of 85 for the gap.
    const double mean = sum / present;
    QList<double> out;
    out.reserve(scores.size());
    for (const auto &s : scores)
        out.append(s.value_or(mean));
    return out;
}

} // namespace lark::lenient
