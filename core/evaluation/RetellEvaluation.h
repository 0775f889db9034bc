#pragma once
// The grade of one retelling: four scores, their weighted total, the points
// missed or told wrongly and a suggestion. The same record is the model's
// reply and the attempt's "llm.json", read by one lenient decoder.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lark {

struct RetellEvaluation {
    double coverage = 0;   // how much of the passage was retold, 0–100
    double accuracy = 0;   // numbers, names, causes, 0–100
    double fluency = 0;    // fillers and pace, 0–100
    double expression = 0; // order and concreteness (the structure, in the structured mode), 0–100
    double total = 0;      // always weightedTotal() of the four, never read from a reply
    QStringList missedPoints;
    QStringList wrongPoints;
    QString suggestion;

    friend bool operator==(const RetellEvaluation &, const RetellEvaluation &) = default;

    // 0.35 coverage + 0.30 accuracy + 0.15 fluency + 0.20 expression, unrounded.
    static double weightedTotal(double coverage, double accuracy, double fluency, double expression);
    // Sets total from the four scores.
    void recomputeTotal();

    // "覆盖度", "准确度", "流利度", "表达" with their scores.
    QMap<QString, double> subScores() const;

    // All eight keys ("missed_points", "wrong_points" in snake case).
    QJsonObject toJson() const;
    // Lenient: scores from numbers or numeric texts, clamped to 0–100, absent
    // ones filled with the mean of the others; lists and the suggestion empty
    // when malformed; "total" and unknown keys ignored. Throws
    // LLMJSONError::invalid("缺少 coverage / accuracy / fluency / expression")
    // when no score is present.
    static RetellEvaluation fromJson(const QJsonObject &o);
};

size_t qHash(const RetellEvaluation &e, size_t seed = 0) noexcept;

} // namespace lark
