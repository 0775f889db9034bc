/*
 * Cuts a scored passage into groups that a line break must not split and picks the look of each
 * character. passageUnits walks the entries once and asks joinsPreviousUnit whether one attaches
 * to the last group; the groups hold indices into that same list, which a caller passes on to
 * cellStyle one by one.
 */
#include "widgets/PassageUnits.h"

#include "scoring/ScoreBand.h"
#include "widgets/PassageColoring.h"

#include <algorithm>

namespace lark {

const QString &closingPunctuation()
{
    static const QString marks = QString::fromUtf16(u"，。、；：！？）》」』”’…,.;:!?)");
    return marks;
}

bool joinsPreviousUnit(const QString &entry)
{
    // Code points, not UTF-16 units, so a surrogate pair counts as one character. Values above
    // 0xFFFF do not fit a QChar and count as neither punctuation nor space.
    const QList<uint> scalars = entry.toUcs4();
    const bool allClosing = std::all_of(scalars.begin(), scalars.end(), [](uint c) {
        return c <= 0xFFFF && closingPunctuation().contains(QChar(char16_t(c)));
    });
    const bool allSpace = std::all_of(scalars.begin(), scalars.end(),
                                      [](uint c) { return c <= 0xFFFF ? QChar(char16_t(c)).isSpace() : false; });
    return allClosing || allSpace;
}

QList<PassageUnit> passageUnits(const QList<CharScore> &chars)
{
    QList<PassageUnit> units;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString &entry = chars[i].character;
        if (entry == QLatin1String("\n")) {
            units.append(PassageUnit{i, {}, true});
            continue;
        }
        // The entries "你", "，", newline, "。" give the unit {0, 1}, a break with id 2 and the unit
        // {3}: after a break there is nothing to join, so the mark starts its own unit.
        if (!units.isEmpty() && !units.last().isBreak && joinsPreviousUnit(entry)) {
            units.last().indices.append(i);
            continue;
        }
        units.append(PassageUnit{i, {i}, false});
    }
    return units;
}

CellStyle cellStyle(const CharScore &c, qsizetype i, bool live, qsizetype current)
{
    CellStyle s{Ink{Tone::primary}};
    switch (c.status) {
    case CharStatus::missed:
        s.foreground = Ink{Tone::gray};
        s.strikethrough = true;
        break;
    case CharStatus::pending:
        if (live) {
            s.foreground = Ink{Tone::secondary};
            if (i == current)
                s.background = ScorePalette::accent.ink(currentHighlightOpacity);
        }
        break;
    case CharStatus::skipped:
        // With current at 5, a skipped character at 7 is dimmed and one at 3 stays primary; -1
        // means nothing is pending, so none is dimmed.
        if (live && current >= 0 && i >= current)
            s.foreground = Ink{Tone::secondary};
        break;
    case CharStatus::ok:
    case CharStatus::substituted:
        switch (scoreBand::of(c)) {
        case ScoreBand::excellent: s.foreground = ScorePalette::excellent.ink(); break;
        case ScoreBand::good: s.foreground = ScorePalette::good.ink(); break;
        case ScoreBand::fair:
            s.foreground = ScorePalette::fair.ink();
            s.underline = Underline::dot;
            break;
        default:
            s.foreground = ScorePalette::poor.ink();
            s.underline = Underline::single;
            break;
        }
        s.clickable = c.startSec.has_value();
        break;
    }
    return s;
}

double pinyinFontSize(double fontSize)
{
    // 30 gives 18, while 20 gives 12 and is raised to 13.
    return std::max(fontSize * 0.6, 13.0);
}

} // namespace lark
