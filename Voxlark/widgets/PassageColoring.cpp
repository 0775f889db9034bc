#include "widgets/PassageColoring.h"

#include "scoring/ScoreBand.h"

#include <algorithm>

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

// A row of placeholders is spaced out when drawn, so it never shares a run
// with other text (the same rule as styledRuns::merged).
bool isPlaceholderRow(const QString &text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() == recitePlaceholder; });
}

// Builds runs from one character's run at a time, joining a run to the last
// one when it looks the same: a passage is mostly long stretches of one look,
// and every run costs the text view a format and a fragment.
class Joiner {
public:
    void add(StyledRun &&run)
    {
        if (run.text.isEmpty())
            return;
        // Joined pieces share their placeholder-ness, so the last run's is
        // that of its first piece (kept rather than scanned again).
        const bool row = isPlaceholderRow(run.text);
        if (!m_out.isEmpty() && row == m_lastRow && sameLook(m_out.last(), run)) {
            m_out.last().text += run.text;
            return;
        }
        m_out.append(std::move(run));
        m_lastRow = row;
    }
    StyledRuns take() { return std::move(m_out); }

private:
    // Everything but the text alike.
    static bool sameLook(const StyledRun &a, const StyledRun &b)
    {
        return a.foreground == b.foreground && a.background == b.background && a.strikethrough == b.strikethrough
            && a.underline == b.underline && a.strong == b.strong && a.emphasis == b.emphasis && a.code == b.code
            && a.link == b.link;
    }

    StyledRuns m_out;
    bool m_lastRow = false;
};

} // namespace

std::optional<qsizetype> currentPosition(const QList<CharScore> &chars)
{
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars[i].status == CharStatus::pending)
            return i;
    }
    return std::nullopt;
}

StyledRuns coloredPassage(const QList<CharScore> &chars, bool live)
{
    // -1: no current position.
    const qsizetype current = live ? currentPosition(chars).value_or(-1) : -1;
    Joiner out;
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
        out.add(std::move(run));
    }
    return out.take();
}

StyledRuns recitePassage(const QList<CharScore> &chars)
{
    const qsizetype current = currentPosition(chars).value_or(-1);
    Joiner out;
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
        out.add(std::move(run));
    }
    return out.take();
}

} // namespace lark
