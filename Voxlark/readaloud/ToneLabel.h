#pragma once
// A label for text that may come from outside (titles, passages, feed names,
// error texts): always plain text, drawn in one ink of the theme that follows
// the palette, and optionally cut to a number of lines with "…" at the end,
// or to one line shortened in the middle (addresses).
#include "widgets/Theme.h"

#include <QLabel>

namespace lark {

class ToneLabel : public QLabel {
    Q_OBJECT
public:
    explicit ToneLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // The whole text; what is shown may be cut.
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    void setInk(Ink ink);
    Ink ink() const { return m_ink; }
    // 0: as many lines as the text needs (wrapped).
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // One line, shortened in the middle when too long.
    void setElideMiddle(bool middle);
    // Whether the shown text is shorter than the whole text.
    bool isElided() const { return text() != m_full; }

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
    int m_maxLines = 0;
    bool m_middle = false;
};

} // namespace lark
