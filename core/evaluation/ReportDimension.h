#pragma once
// One scored dimension of an analysis report (a score and a comment), and the
// lenient form in which the model writes it. Shared by the speech report and
// the brief report.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

struct ReportDimension {
    double score = 0; // 0–100
    QString comment;

    friend bool operator==(const ReportDimension &, const ReportDimension &) = default;

    // {"score", "comment"}; a score that is not finite is an EncodeError.
    QJsonObject toJson() const;
    // Strict: "score" a number and "comment" a string, both required. Throws
    // DecodeError.
    static ReportDimension fromJson(const QJsonObject &o);
};

size_t qHash(const ReportDimension &d, size_t seed = 0) noexcept;

// A dimension as the model may write it: a bare text is a comment without a
// score; an object gives "score" as a number or numeric text clamped to
// 0–100 (absent otherwise) and "comment" as a string ("" otherwise).
struct RawDimension {
    std::optional<double> score;
    QString comment;

    // Nothing for a missing value, null, or a value that is neither a text
    // nor an object (a number, a list, a flag).
    static std::optional<RawDimension> read(const QJsonValue &v);
};

// Reads the dimensions under `keys` of a report whose scores fill in for each
// other: each takes its own score, or else the mean of the scores present, and
// its own comment or "". Throws LLMJSONError::invalid(missingMessage) when no
// dimension carries a score.
QList<ReportDimension> readScoredDimensions(const QJsonObject &o, const QStringList &keys,
                                            const QString &missingMessage);

} // namespace lark
