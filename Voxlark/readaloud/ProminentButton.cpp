/*
 * Styles a push button from its tint and the theme, at construction and again when the application
 * palette changes. The button keeps a reference to the tint, which must outlive it.
 */
#include "readaloud/ProminentButton.h"

#include <QEvent>

namespace lark {

ProminentButton::ProminentButton(const QString &text, const ScorePalette::Color &tint, QWidget *parent)
    : QPushButton(text, parent), m_tint(tint)
{
    restyle();
}

void ProminentButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // Setting a style sheet can itself raise change events, so only the application-wide palette
    // change restyles the button.
    if (event->type() == QEvent::ApplicationPaletteChange)
        restyle();
}

void ProminentButton::restyle()
{
    const QColor fill = m_tint.in(palette());
    const QColor pressed = fill.darker(120);
    const QColor text = Theme::isDark() ? QColor(0x11, 0x18, 0x27) : QColor(Qt::white);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: none; border-radius: 6px;"
                                 " padding: 6px 16px; }"
                                 "QPushButton:pressed { background: %2; }")
                      .arg(fill.name(), pressed.name(), text.name()));
}

} // namespace lark
