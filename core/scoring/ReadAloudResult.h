#pragma once
// The summary of one scored read-aloud take.
#include "config/CharScore.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace lark {

struct ReadAloudResult {
    // One per character of the passage, in passage order.
    QList<CharScore> chars;
    double total = 0;        // 0–100
    double completeness = 0; // 0–100
    double accuracy = 0;     // 0–100
    std::optional<double> fluency;
    // Heard characters that matched no passage character.
    qint64 extraCount = 0;
    std::optional<double> charsPerMinute;

    friend bool operator==(const ReadAloudResult &, const ReadAloudResult &) = default;

    // "完整度" and "准确度", and "流利度" only when there is a fluency.
    QMap<QString, double> subScores() const;
};

} // namespace lark
