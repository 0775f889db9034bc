#include "widgets/ButtonShortcut.h"

#include "widgets/KeyShortcutKeys.h"

#include <QAbstractButton>
#include <QShortcut>

namespace lark {

ButtonShortcut::ButtonShortcut(QAbstractButton *button)
    : QObject(button), m_button(button), m_qshortcut(new QShortcut(button))
{
    // Owned by the button, so Qt's context test follows the button's own
    // visibility and enabled state.
    m_qshortcut->setContext(Qt::WindowShortcut);
    m_qshortcut->setAutoRepeat(false);
    m_qshortcut->setEnabled(false);
    connect(m_qshortcut, &QShortcut::activated, this, &ButtonShortcut::activate);
}

void ButtonShortcut::setShortcut(const std::optional<KeyShortcut> &shortcut)
{
    m_shortcut = shortcut;
    const QList<QKeySequence> sequences = shortcut ? keySequences(*shortcut) : QList<QKeySequence>();
    if (m_qshortcut->keys() != sequences)
        m_qshortcut->setKeys(sequences);
    m_qshortcut->setEnabled(!sequences.isEmpty());
}

QList<QKeySequence> ButtonShortcut::keys() const
{
    return m_qshortcut->isEnabled() ? m_qshortcut->keys() : QList<QKeySequence>();
}

void ButtonShortcut::activate()
{
    // Qt already skips hidden and disabled owners; checked again because a
    // button may be hidden by an earlier handler of the same key press.
    if (m_button && m_button->isVisible() && m_button->isEnabled())
        m_button->click();
}

} // namespace lark
