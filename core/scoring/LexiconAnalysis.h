#pragma once
// The habit words of one transcript, counted: what the lexicon panel shows,
// what the history screens read for their filler figures and what the report
// prompts carry.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lark {

struct LexiconAnalysis {
    struct VagueHit {
        QString word;
        qint64 count = 0;
        // The word's more precise alternatives, in table order.
        QStringList alternatives;

        friend bool operator==(const VagueHit &, const VagueHit &) = default;
    };

    // Chinese characters of the text.
    qint64 charCount = 0;
    // Each filler (hedge) word found, with its number of occurrences; words
    // not found are absent.
    QMap<QString, qint64> fillers;
    QMap<QString, qint64> hedges;
    // One entry per vague word found, by count descending, then by word.
    QList<VagueHit> vague;
    // Percentage of the Chinese characters that are not filler or hedge words.
    qint64 density = 0;

    friend bool operator==(const LexiconAnalysis &, const LexiconAnalysis &) = default;

    qint64 fillerCount() const;
    qint64 hedgeCount() const;
    bool isClean() const;
    // Four lines for model prompts, e.g.
    //   表达密度 58%
    //   填充词 3 次：就是×2、嗯×1
    //   犹豫词 1 次：我觉得×1
    //   笼统词：开心×1
    QString promptDescription() const;

    // Every key is written; decoding requires every key with its type.
    QJsonObject toJson() const;
    static LexiconAnalysis fromJson(const QJsonObject &o);
};

size_t qHash(const LexiconAnalysis::VagueHit &hit, size_t seed = 0) noexcept;
size_t qHash(const LexiconAnalysis &analysis, size_t seed = 0) noexcept;

namespace lexicon {
// Whether a sorts before b in Unicode code-point order (UTF-16 order differs
// from it once surrogates are involved).
bool codePointLess(const QString &a, const QString &b);
// word + "×" + count for each entry, by count descending and then by word,
// joined by `separator` (the report's sentences use "、", the panel's word
// rows wider gaps).
QString countList(const QMap<QString, qint64> &counts, const QString &separator = QStringLiteral("、"));
} // namespace lexicon

} // namespace lark
