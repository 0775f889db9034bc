#pragma once
// The grade of one spoken-practice talk (diary, topic talk, self-introduction
// or work report): three scores, their weighted total, strong points, issues
// and a suggestion. The model's reply and the attempt's "llm.json" share this
// form and one lenient decoder.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lark {

struct DiaryEvaluation {
    double coverage = 0;   // how much of the notes or the topic the talk covers, 0–100
    double structure = 0;  // beginning, order and ending, 0–100
    double expression = 0; // fluency and concrete wording, 0–100
    double total = 0;      // always weightedTotal() of the three, never read from a reply
    QStringList highlights;
    QStringList issues;
    QString suggestion;

    friend bool operator==(const DiaryEvaluation &, const DiaryEvaluation &) = default;

    // 0.35 coverage + 0.30 structure + 0.35 expression, unrounded.
    static double weightedTotal(double coverage, double structure, double expression);
    void recomputeTotal();

    // "覆盖度", "结构", "表达" with their scores.
    QMap<QString, double> subScores() const;

    // All seven keys.
    QJsonObject toJson() const;
    // Lenient: scores from numbers or numeric texts, clamped to 0–100, absent
    // ones filled with the mean of the others; lists and the suggestion empty
    // when malformed; "total" and unknown keys ignored. Throws
    // LLMJSONError::invalid("缺少 coverage / structure / expression") when no
    // score is present.
    static DiaryEvaluation fromJson(const QJsonObject &o);
};

size_t qHash(const DiaryEvaluation &e, size_t seed = 0) noexcept;

} // namespace lark
