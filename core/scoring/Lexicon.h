#pragma once
// Habit words of spoken Chinese: fillers (填充词), hedges (犹豫词) and vague
// words (笼统词, each with six more precise alternatives). The tables are
// fixed; both operations are pure and may run on any thread.
#include "scoring/LexiconAnalysis.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::Lexicon {

enum class Kind { filler, hedge, vague };

// A piece of a text: a habit word with its kind, or plain text (no kind).
struct Run {
    QString text;
    std::optional<Kind> kind;

    friend bool operator==(const Run &, const Run &) = default;
};

struct VagueEntry {
    QString word;
    QStringList alternatives;
};

// The 16 filler words and the 14 hedge words, in table order.
const QStringList &fillerWords();
const QStringList &hedgeWords();
// The 16 vague words with their alternatives, in table order.
const QList<VagueEntry> &vagueToPrecise();
// The alternatives of one vague word; empty for a word the table lacks.
QStringList alternatives(const QString &vagueWord);

// Cuts the text into consecutive runs, longest habit word first, left to
// right; "然后" and "就是" count as fillers only where they are repeated.
// Joined, the runs give the text again.
QList<Run> segments(const QString &text);

// Counts the habit words of a text and its expression density.
LexiconAnalysis analyze(const QString &text);

} // namespace lark::Lexicon
