/*
 * Shows plain text in a colour that is either an ink looked up for the current palette or fixed by
 * the caller, and renews it when the palette changes.
 */
#include "setup/ToneLabel.h"

#include <QEvent>

namespace lark {

ToneLabel::ToneLabel(const QString &text, const QFont &font, Ink ink, QWidget *parent)
    : QLabel(parent), m_ink(ink)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyLook();
}

ToneLabel::ToneLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QLabel(parent), m_fixed(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyLook();
}

void ToneLabel::setInk(Ink ink)
{
    m_ink = ink;
    // A valid fixed colour takes precedence in applyLook, so it is cleared for the new ink to
    // show.
    m_fixed = QColor();
    applyLook();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyLook();
}

void ToneLabel::applyLook()
{
    // Setting the palette sends a palette change of its own.
    if (m_applying)
        return;
    // Stops the nested changeEvent from calling setPalette again without end.
    m_applying = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_fixed.isValid() ? m_fixed : Theme::color(m_ink, p));
    setPalette(p);
    m_applying = false;
}

} // namespace lark
