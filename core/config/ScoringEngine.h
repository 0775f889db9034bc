#pragma once
// The two ways a read-aloud take can be scored.
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class ScoringEngine {
    alignment, // the live recognition aligned with the passage
    ctcGOP,    // a CTC model force-aligns the passage and scores by posteriors
};

namespace scoringEngine {
const QList<ScoringEngine> &allCases();
QString rawValue(ScoringEngine engine);
// The case whose raw value is exactly the text (case-sensitive).
std::optional<ScoringEngine> fromRawValue(const QString &raw);
QString title(ScoringEngine engine);

// JSON: the raw value string; anything else is a DecodeError.
QJsonValue toJson(ScoringEngine engine);
ScoringEngine fromJson(const QJsonValue &v, QStringView key = u"scoring");
} // namespace scoringEngine

} // namespace lark
