#pragma once
// The guide to a passage shown before a guided retelling: its line of thought
// in one sentence and the passage cut into consecutive segments, plus example
// retellings kept with it. The model's reply and a "guide-cache" file share
// this JSON form.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace lark {

struct RetellGuide {
    struct Segment {
        QString text; // copied word for word from the passage, never empty
        QString role; // its function, such as 背景, 起因, 结论
        QString note; // a sentence or two of help
        QStringList keywords;

        Segment() = default;
        Segment(QString text, QString role, QString note, QStringList keywords)
            : text(std::move(text)), role(std::move(role)), note(std::move(note)), keywords(std::move(keywords))
        {}

        friend bool operator==(const Segment &, const Segment &) = default;

        QJsonObject toJson() const;
        // "text" must be a string; the rest defaults to empty when missing
        // or malformed. Throws LLMJSONError::invalid otherwise.
        static Segment fromJson(const QJsonValue &v);
    };

    struct Example {
        QString style; // the title of the structure, such as "总分总"
        QString text;  // the example retelling, never empty

        Example() = default;
        Example(QString style, QString text) : style(std::move(style)), text(std::move(text)) {}

        friend bool operator==(const Example &, const Example &) = default;

        // Chinese characters of the text.
        int charCount() const;

        QJsonObject toJson() const;
        // "text" must be a string; "style" defaults to "". Throws
        // LLMJSONError::invalid otherwise.
        static Example fromJson(const QJsonValue &v);
    };

    // The most examples a decoded guide keeps.
    static constexpr int maxExamples = 2;

    QString outline;
    QList<Segment> segments; // at least one
    QList<Example> examples; // at most two

    friend bool operator==(const RetellGuide &, const RetellGuide &) = default;

    QJsonObject toJson() const;
    // Lenient: "outline" defaults to ""; "segments" must be an array of
    // segments, those with empty text dropped, and one must remain ("segments
    // 为空" otherwise); "examples" defaults to empty, those with empty text
    // dropped, the first two kept. Throws LLMJSONError::invalid.
    static RetellGuide fromJson(const QJsonObject &o);
};

size_t qHash(const RetellGuide::Segment &s, size_t seed = 0) noexcept;
size_t qHash(const RetellGuide::Example &e, size_t seed = 0) noexcept;
size_t qHash(const RetellGuide &g, size_t seed = 0) noexcept;

} // namespace lark
