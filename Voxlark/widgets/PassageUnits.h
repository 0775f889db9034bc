#pragma once
// How a scored passage is cut into groups that stay on one line, and how each
// character is drawn in it. Pure functions of the scores.
#include "config/CharScore.h"
#include "widgets/StyledRuns.h"

#include <QList>
#include <QString>
#include <optional>

namespace lark {

// The 21 closing punctuation marks that never start a line.
const QString &closingPunctuation();

// Whether every character of the entry is closing punctuation, or every one
// is white space (an empty entry is both).
bool joinsPreviousUnit(const QString &entry);

// A group of characters that must stay on one line, or a forced line break.
struct PassageUnit {
    qsizetype id = 0;         // index of the first character, or of the newline
    QList<qsizetype> indices; // the characters of the unit; empty for a break
    bool isBreak = false;

    friend bool operator==(const PassageUnit &, const PassageUnit &) = default;
};

// A newline is a break; closing punctuation and white space join the unit of
// the character before them (unless that is a break or there is none).
QList<PassageUnit> passageUnits(const QList<CharScore> &chars);

// How one character of a scored passage is drawn.
struct CellStyle {
    Ink foreground;
    std::optional<Ink> background;
    bool strikethrough = false;
    Underline underline = Underline::none;
    bool clickable = false; // a read character with a start time

    friend bool operator==(const CellStyle &, const CellStyle &) = default;
};

// The style of character i; `current` is the first pending index (-1: none).
CellStyle cellStyle(const CharScore &c, qsizetype i, bool live, qsizetype current);

// The pinyin font size for a passage font size: 60 %, at least 13.
double pinyinFontSize(double fontSize);

} // namespace lark
