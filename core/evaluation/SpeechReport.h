#pragma once
// The deep analysis of one spoken attempt: five dimensions of the speech,
// well-said sentences and one thing to practise next. It is the
// "report.json" of every spoken-practice attempt and of every retell attempt
// outside the brief mode; the model's reply and the file share one JSON form
// and one lenient decoder.
#include "evaluation/ReportDimension.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace lark {

struct SpeechReport {
    using Dimension = ReportDimension;

    struct Highlight {
        QString quote;   // a sentence of the transcript
        QString comment; // why it is good

        friend bool operator==(const Highlight &, const Highlight &) = default;

        QJsonObject toJson() const;
        // Both keys required as strings; throws DecodeError.
        static Highlight fromJson(const QJsonValue &v);
    };

    // The seven JSON keys.
    struct Keys {
        static inline const QString logic = QStringLiteral("logic");
        static inline const QString directness = QStringLiteral("directness");
        static inline const QString filler = QStringLiteral("filler");
        static inline const QString density = QStringLiteral("density");
        static inline const QString vocabulary = QStringLiteral("vocabulary");
        static inline const QString highlights = QStringLiteral("highlights");
        static inline const QString focus = QStringLiteral("focus");
    };

    Dimension logic;      // opening, main line, conclusion
    Dimension directness; // takes positions, few softeners
    Dimension filler;     // score computed on the device when the report is written
    Dimension density;    // score computed on the device when the report is written
    Dimension vocabulary; // precise wording
    QList<Highlight> highlights;
    QString focus;

    friend bool operator==(const SpeechReport &, const SpeechReport &) = default;

    // ("逻辑", logic), ("直接性", directness), ("填充词", filler),
    // ("密度", density), ("词汇", vocabulary).
    QList<QPair<QString, Dimension>> dimensions() const;

    // All seven keys, each dimension as {"score", "comment"}.
    QJsonObject toJson() const;
    // Lenient: logic, directness and vocabulary fill a missing score with the
    // mean of the others (LLMJSONError::invalid("缺少 logic / directness /
    // vocabulary 分数") when none has one); filler and density default to 100;
    // highlights are objects, or texts taken as comments, or empty; focus is a
    // text or "". Filler and density scores are never recomputed here.
    static SpeechReport fromJson(const QJsonObject &o);
};

size_t qHash(const SpeechReport::Highlight &h, size_t seed = 0) noexcept;
size_t qHash(const SpeechReport &r, size_t seed = 0) noexcept;

} // namespace lark
