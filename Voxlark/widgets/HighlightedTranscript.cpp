/*
 * Turns text into styled runs: the lexicon cuts it into segments, habitStyle() maps a segment's
 * kind to tone and underline, and the view receives the list. setText() rebuilds the runs, while
 * the size and design only choose the font.
 */
#include "widgets/HighlightedTranscript.h"

namespace lark {

HabitStyle habitStyle(Lexicon::Kind kind)
{
    switch (kind) {
    case Lexicon::Kind::filler: return {Tone::poor, Underline::single, QStringLiteral("填充词")};
    case Lexicon::Kind::hedge: return {Tone::fair, Underline::dot, QStringLiteral("犹豫词")};
    case Lexicon::Kind::vague: return {Tone::accent, Underline::dash, QStringLiteral("笼统词")};
    }
    // Reached only by a value outside the listed kinds, which gets no mark.
    return {Tone::primary, Underline::none, QString()};
}

StyledRuns highlightedTranscript(const QString &text)
{
    StyledRuns out;
    const QList<Lexicon::Run> segments = Lexicon::segments(text);
    out.reserve(segments.size());
    for (const Lexicon::Run &seg : segments) {
        StyledRun run{seg.text};
        // A segment without a kind keeps the run's default look.
        if (seg.kind) {
            const HabitStyle style = habitStyle(*seg.kind);
            run.foreground = Ink{style.tone};
            run.underline = style.underline;
        }
        out.append(std::move(run));
    }
    return out;
}

HighlightedTranscript::HighlightedTranscript(QWidget *parent) : StyledRunsView(parent)
{
    applyFont();
}

HighlightedTranscript::HighlightedTranscript(const QString &text, double size, double lineSpacing, FontDesign design,
                                             QWidget *parent)
    : StyledRunsView(parent), m_size(size), m_design(design)
{
    applyFont();
    setLineSpacing(lineSpacing);
    setText(text);
}

void HighlightedTranscript::setText(const QString &text)
{
    // The same text is skipped only if runs exist: m_text starts empty, so the text alone would
    // not tell whether it was ever styled.
    if (text == m_text && !styledRuns().isEmpty())
        return;
    m_text = text;
    setStyledRuns(highlightedTranscript(text));
}

void HighlightedTranscript::setFontSize(double size)
{
    m_size = size;
    applyFont();
}

void HighlightedTranscript::applyFont()
{
    setFont(m_design == FontDesign::serif ? Theme::serifFont(m_size) : Theme::sansFont(m_size));
}

} // namespace lark
