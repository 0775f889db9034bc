#include "widgets/PassageColoring.h"

#include "scoring/ScoreBand.h"

namespace lark {

namespace {

// Colour and underline of a read character by its score band.
void styleByBand(StyledRun &run, const CharScore &c)
{
    switch (scoreBand::of(c)) {
    case ScoreBand::excellent: run.foreground = ScorePalette::excellent.ink(); break;
    case ScoreBand::good: run.foreground = ScorePalette::good.ink(); break;
    case ScoreBand::fair:
        run.foreground = ScorePalette::fair.ink();
        run.underline = Underline::dot;
        break;
    case ScoreBand::poor:
    case ScoreBand::missed:
    case ScoreBand::neutral:
        run.foreground = ScorePalette::poor.ink();
        run.underline = Underline::single;
        break;
    }
}

} // namespace

std::optional<qsizetype> currentPosition(const QList<CharScore> &chars)
{
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars[i].status == CharStatus::pending)
            return i;
    }
    return std::nullopt;
}

StyledText coloredPassage(const QList<CharScore> &chars, bool live)
{
    // -1: no current position.
    const qsizetype current = live ? currentPosition(chars).value_or(-1) : -1;
    StyledText out;
    out.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const CharScore &c = chars[i];
        StyledRun run{c.character};
        switch (c.status) {
        case CharStatus::missed:
            run.foreground = Ink{Tone::gray};
            run.strikethrough = true;
            break;
        case CharStatus::skipped: {
            const bool passed = live && (current < 0 || i < current);
            run.foreground = Ink{passed ? Tone::primary : Tone::secondary};
            break;
        }
        case CharStatus::pending: run.foreground = Ink{Tone::secondary}; break;
        case CharStatus::ok:
        case CharStatus::substituted: styleByBand(run, c); break;
        }
        if (i == current)
            run.background = ScorePalette::accent.ink(currentHighlightOpacity);
        out.append(std::move(run));
    }
    return out;
}

StyledText recitePassage(const QList<CharScore> &chars)
{
    const qsizetype current = currentPosition(chars).value_or(-1);
    StyledText out;
    out.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const CharScore &c = chars[i];
        StyledRun run{c.character};
        switch (c.status) {
        case CharStatus::ok: run.foreground = Ink{Tone::primary}; break;
        case CharStatus::substituted:
        case CharStatus::missed: run.foreground = ScorePalette::record.ink(); break;
        case CharStatus::skipped: run.foreground = Ink{Tone::secondary}; break;
        case CharStatus::pending:
            run.text = QString(QChar(recitePlaceholder));
            run.foreground = Ink{Tone::secondary, 0.6};
            break;
        }
        if (i == current)
            run.background = ScorePalette::accent.ink(currentHighlightOpacity);
        out.append(std::move(run));
    }
    return out;
}

} // namespace lark
