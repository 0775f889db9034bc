#pragma once
// A recognised transcript with the speaker's habit words marked: fillers in
// the poor colour with a solid underline, hedges in the fair colour dotted,
// vague words in the accent colour dashed. Which words they are is the word-use
// lexicon's decision; this only styles its runs.
#include "scoring/Lexicon.h"
#include "widgets/StyledRunsView.h"

namespace lark {

struct HabitStyle {
    Tone tone;
    Underline underline;
    QString legend;
};

// The one style of each kind, shared by the transcript and its legend.
HabitStyle habitStyle(Lexicon::Kind kind);

// One run per lexicon segment; the runs join to the transcript exactly.
StyledRuns highlightedTranscript(const QString &text);

enum class FontDesign { standard, serif };

class HighlightedTranscript : public StyledRunsView {
    Q_OBJECT
public:
    explicit HighlightedTranscript(QWidget *parent = nullptr);
    HighlightedTranscript(const QString &text, double size, double lineSpacing,
                          FontDesign design = FontDesign::standard, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    // Font size in pixels.
    void setFontSize(double size);

private:
    void applyFont();

    QString m_text;
    double m_size = 15;
    FontDesign m_design = FontDesign::standard;
};

} // namespace lark
