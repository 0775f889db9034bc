/*
 * Colours a plain-text label through its palette, either with a fixed colour or with a tone looked
 * up again at each palette change; both constructors, setInk and changeEvent end in applyLook.
 */
#include "setup/SetupLabel.h"

#include <QEvent>

namespace lark {

SetupLabel::SetupLabel(const QString &text, const QFont &font, Ink ink, QWidget *parent)
    : QLabel(parent), m_ink(ink)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyLook();
}

SetupLabel::SetupLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QLabel(parent), m_fixed(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyLook();
}

void SetupLabel::setInk(Ink ink)
{
    m_ink = ink;
    // An invalid colour means "no fixed colour"; without this reset the old one would still win
    // over the new tone.
    m_fixed = QColor();
    applyLook();
}

void SetupLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyLook();
}

void SetupLabel::applyLook()
{
    // Setting the palette sends a palette change of its own.
    if (m_applying)
        return;
    m_applying = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_fixed.isValid() ? m_fixed : Theme::color(m_ink, p));
    setPalette(p);
    m_applying = false;
}

} // namespace lark
