#pragma once
// A label in one ink of the theme (or one fixed colour), re-resolved from the
// surroundings' palette whenever the look changes, so dimmed tones and score
// colours follow light and dark without fading further at every change. It
// draws in its ink wherever it sits, inside buttons and cards too. Text is
// always plain: titles, passages, feed names and error messages come from
// outside. Optionally cut to a number of lines with "…" at the end, or to one
// line shortened in the middle (addresses). Wrapped, it wraps anywhere inside
// a run too long for a line (a long Latin name), never past its right edge.
#include "widgets/Theme.h"

#include <QLabel>

namespace lark {

class InkLabel : public QLabel {
    Q_OBJECT
public:
    explicit InkLabel(const QString &text = QString(), Ink ink = {}, QWidget *parent = nullptr);
    InkLabel(const QString &text, QWidget *parent);
    InkLabel(const QString &text, const QFont &font, Ink ink = {}, QWidget *parent = nullptr);

    // A paragraph of a panel: wrapping, selectable with mouse and keyboard,
    // top-left aligned, as tall as its width needs.
    static InkLabel *paragraph(const QString &text, const QFont &font, Ink ink = {}, QWidget *parent = nullptr);

    // The whole text (hides QLabel::setText so the cut stays in step); what
    // is shown may be cut.
    void setText(const QString &text);
    void setFullText(const QString &text) { setText(text); }
    QString fullText() const { return m_full; }
    // Wrapping on or off (hides QLabel::setWordWrap so the shown text follows;
    // a label switched through QLabel follows when it is shown or resized).
    void setWordWrap(bool on);

    void setInk(Ink ink);
    Ink ink() const { return m_ink; }
    // A colour of its own instead of an ink (the space warning's orange);
    // setInk() goes back to the ink.
    void setFixedColor(const QColor &color);
    // The colour the label draws in now.
    QColor inkColor() const;

    // 0: as many lines as the text needs. More: wrapped, and cut to that many
    // lines with the last one ending in "…".
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // One line, shortened in the middle when too long.
    void setElideMiddle(bool middle);
    // Whether the shown text is shorter than the whole text.
    bool isElided() const;

    // The text shown at a width: the whole text, or its first `maxLines`
    // lines with the last one ending in "…".
    static QString cut(const QString &text, const QFont &font, int width, int maxLines);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyInk();
    void refit();

    QString m_full;
    Ink m_ink;
    QColor m_fixed;
    int m_maxLines = 0;
    bool m_middle = false;
    bool m_applying = false;
};

// A label of a card cut to `lines` lines at the card's width (the card's width
// decides, never the text's), the last one ending in "…"; clicks go through
// to the card.
InkLabel *clampedLabel(const QString &text, const QFont &font, Tone tone, int lines, QWidget *parent);
// A caption of a card in one colour, shown as plain text; clicks go through
// to the card.
InkLabel *captionLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);

} // namespace lark
