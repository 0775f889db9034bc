#pragma once
// The analysis of a one-sentence summary (the brief retell mode): four scored
// dimensions and a short lesson in summarising, with reference summaries and
// the learner's own sentence revised. It is the "report.json" of a brief-mode
// retell attempt; the model's reply and the file share one JSON form and one
// lenient decoder.
#include "evaluation/ReportDimension.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark {

struct BriefReport {
    using Dimension = ReportDimension;

    struct Method {
        QString name;
        QString how;
        QString example;

        friend bool operator==(const Method &, const Method &) = default;

        QJsonObject toJson() const;
        // All three keys required as strings; throws DecodeError.
        static Method fromJson(const QJsonValue &v);
    };

    struct Sample {
        QString text;  // a reference summary
        QString angle; // the angle it was written from

        friend bool operator==(const Sample &, const Sample &) = default;

        int charCount() const;
        QJsonObject toJson() const;
        // Both keys required as strings; throws DecodeError.
        static Sample fromJson(const QJsonValue &v);
    };

    struct Revision {
        QString text; // the learner's sentence improved
        QString why;

        friend bool operator==(const Revision &, const Revision &) = default;

        int charCount() const;
        QJsonObject toJson() const;
        // Both keys required as strings; throws DecodeError.
        static Revision fromJson(const QJsonValue &v);
    };

    // The JSON keys, the same for reading and writing.
    struct Keys {
        static inline const QString core = QStringLiteral("core");
        static inline const QString accuracy = QStringLiteral("accuracy");
        static inline const QString concise = QStringLiteral("concise");
        static inline const QString wording = QStringLiteral("wording");
        static inline const QString thinking = QStringLiteral("thinking");
        static inline const QString methods = QStringLiteral("methods");
        static inline const QString samples = QStringLiteral("samples");
        static inline const QString revision = QStringLiteral("revision");
        static inline const QString focus = QStringLiteral("focus");
    };
    using CodingKeys = Keys;

    // Reference summaries and revisions longer than this many Chinese
    // characters (or without any) are dropped when read.
    static constexpr int maxChars = 20;

    Dimension core;     // catches who, did what, result
    Dimension accuracy; // faithful to the passage
    Dimension concise;  // no wordiness, no fillers
    Dimension wording;  // complete sentence, strong verbs, concrete words
    QStringList thinking;
    QList<Method> methods;
    QList<Sample> samples;
    std::optional<Revision> revision;
    QString focus;

    friend bool operator==(const BriefReport &, const BriefReport &) = default;

    // ("抓核心", core), ("准确", accuracy), ("精炼", concise), ("句式用词", wording).
    QList<QPair<QString, Dimension>> dimensions() const;

    // Every key; "revision" only when there is one.
    QJsonObject toJson() const;
    // Lenient: a missing dimension score is the mean of the others
    // (LLMJSONError::invalid("缺少 core / accuracy / concise / wording 分数")
    // when none has one); a malformed list is empty (one incomplete element
    // spoils its list); samples keep 1–20 Chinese characters; a revision is
    // dropped when malformed, empty or over 20 characters.
    static BriefReport fromJson(const QJsonObject &o);
};

size_t qHash(const BriefReport::Method &m, size_t seed = 0) noexcept;
size_t qHash(const BriefReport::Sample &s, size_t seed = 0) noexcept;
size_t qHash(const BriefReport::Revision &r, size_t seed = 0) noexcept;
size_t qHash(const BriefReport &r, size_t seed = 0) noexcept;

} // namespace lark
