/*
 * Enabling hands the space key to the button's ButtonShortcut; disabling hands it an empty
 * optional instead.
 */
#include "widgets/SpaceShortcut.h"

#include "widgets/ButtonShortcut.h"

#include <QAbstractButton>

namespace lark {

// The button is the QObject parent, so it deletes this object with itself.
SpaceShortcut::SpaceShortcut(QAbstractButton *button, bool enabled)
    : QObject(button), m_shortcut(new ButtonShortcut(button))
{
    setEnabled(enabled);
}

void SpaceShortcut::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_shortcut->setShortcut(enabled ? std::optional<KeyShortcut>(KeyShortcut::space()) : std::nullopt);
}

} // namespace lark
