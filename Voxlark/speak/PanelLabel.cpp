#include "speak/PanelLabel.h"

#include <QApplication>
#include <QEvent>

namespace lark {

PanelLabel::PanelLabel(const QString &text, const QFont &font, Ink ink, QWidget *parent)
    : QLabel(parent), m_ink(ink)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrapped text is as tall as its width needs, so the layouts must ask
    // for the height at the width they give.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyInk();
}

void PanelLabel::setInk(Ink ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    applyInk();
}

void PanelLabel::applyInk()
{
    // The colour comes from the surroundings' palette: resolving it from our
    // own palette would dim the secondary text again at every change.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const QColor colour = Theme::color(m_ink, base);
    if (palette().color(QPalette::WindowText) == colour && palette().color(QPalette::Text) == colour)
        return;
    m_applying = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
    m_applying = false;
}

void PanelLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (m_applying)
        return;
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::ParentChange)
        applyInk();
}

} // namespace lark
