/*
 * Resolves an ink against the palette and writes the colour into the label's own palette, again
 * after each change of ink or palette.
 */
#include "history/HistoryLabel.h"

#include <QEvent>

namespace lark {

HistoryLabel::HistoryLabel(const QString &text, Ink ink, QWidget *parent) : QLabel(parent), m_ink(ink)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    applyInk();
}

void HistoryLabel::setInk(Ink ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    applyInk();
}

QColor HistoryLabel::inkColor() const { return palette().color(QPalette::WindowText); }

void HistoryLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyInk();
}

void HistoryLabel::applyInk()
{
    // Setting our own palette raises a palette change; the flag keeps that
    // from looping back here.
    m_applying = true;
    // Starts from the parent's palette, since the label's own already carries the previous ink; a
    // label without a parent starts from the default palette.
    QPalette p = parentWidget() ? parentWidget()->palette() : QPalette();
    const QColor c = Theme::color(m_ink, p);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    setPalette(p);
    m_applying = false;
}

} // namespace lark
