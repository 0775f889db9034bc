#pragma once
// Aligns heard characters with the Chinese characters of one passage by a
// weighted edit distance in which a near-homophone costs less than any other
// substitution, and scores every passage character from the alignment.
//
// One aligner serves one passage for a whole take: the live view aligns after
// every recogniser update, and partial results mostly grow at the end. The
// aligner therefore keeps the distance table between calls and recomputes only
// the columns after the longest common prefix of the previous and the new
// heard characters; an update identical to the previous one costs nothing.
// Every result equals that of a fresh alignment exactly.
//
// Memory: the traceback needs one 2-bit decision per cell (n·m/4 bytes for n
// passage and m heard characters); full columns of distances are kept only for
// the most recent heard characters and every 64th one, from which a revised
// partial restarts.
//
// Not thread-safe: one aligner belongs to one caller.
#include "config/CharScore.h"
#include "scoring/HypChar.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace lark {

// One CharScore per character of the passage, and the number of heard
// characters that matched no passage character.
struct ReadAloudAlignment {
    QList<CharScore> chars;
    qint64 extra = 0;

    friend bool operator==(const ReadAloudAlignment &, const ReadAloudAlignment &) = default;
};

class ReadAloudAligner {
public:
    explicit ReadAloudAligner(const QString &reference);
    ReadAloudAligner(const ReadAloudAligner &) = delete;
    ReadAloudAligner &operator=(const ReadAloudAligner &) = delete;

    // With the open end the reading may stop anywhere: the passage characters
    // after the best end point are `pending`. With the closed end the whole
    // passage is aligned. The reference stays valid until the next call.
    const ReadAloudAlignment &align(const QList<HypChar> &hyp, bool openEnd);

    const QString &reference() const { return m_reference; }
    // Table columns computed since construction (one per heard character
    // added, plus any recomputed after a revision).
    quint64 columnsComputed() const { return m_columnsComputed; }
    // Bytes held by the table right now.
    size_t tableBytes() const;

private:
    struct SyllableRow {
        std::vector<double> cost;       // substitution cost against each passage syllable
        std::vector<double> similarity; // pinyin similarity against each passage syllable
    };

    int internCharacter(const QString &character);
    int internSyllable(const QString &syllable);
    const SyllableRow &rowFor(int syllable);
    void truncateTo(qsizetype columns);
    void ensureColumn(qsizetype j);
    void computeColumn(qsizetype j);
    void dropOldColumns();
    uint8_t decision(qsizetype i, qsizetype j) const;
    ReadAloudAlignment traceBack(const QList<HypChar> &hyp, bool openEnd) const;

    QString m_reference;
    QStringList m_chars;               // every character of the passage
    std::vector<qsizetype> m_cjkIndex; // position in m_chars of each Chinese character
    qsizetype m_n = 0;                 // number of Chinese characters (table rows)
    std::vector<int> m_refChar;        // rows 1…n: character id
    std::vector<int> m_refSyl;         // rows 1…n: syllable id, below m_refSyllables
    int m_refSyllables = 0;

    QHash<QString, int> m_charIds;
    std::vector<int> m_charSyllable;
    QHash<QString, int> m_syllableIds;
    QStringList m_syllables;
    std::vector<std::unique_ptr<SyllableRow>> m_rows; // by heard syllable id

    // Heard characters behind the columns 1…m of the table.
    QStringList m_heard;
    std::vector<int> m_heardChar{0};
    std::vector<int> m_heardSyl{0};
    size_t m_backStride = 0;                  // bytes per column of decisions
    std::vector<uint8_t> m_back;              // column-major 2-bit decisions
    std::vector<std::vector<double>> m_cols;  // distances; empty when dropped
    std::vector<std::vector<double>> m_spare; // buffers of dropped columns, for reuse
    qsizetype m_dropCursor = 1;
    quint64 m_columnsComputed = 0;

    bool m_hasResult = false;
    QList<HypChar> m_lastHyp;
    bool m_lastOpenEnd = false;
    ReadAloudAlignment m_result;
};

} // namespace lark
