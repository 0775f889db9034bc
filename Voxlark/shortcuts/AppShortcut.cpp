/*
 * Keeps a button's key shortcut in step with a ShortcutConfig. Changes to the configuration or to
 * the enabled flag are stored first and then go through apply, which lets resolve choose the
 * shortcut or none and passes the result to the ButtonShortcut. The constructor taking an AppState
 * also subscribes to its Config notifications.
 */
#include "shortcuts/AppShortcut.h"

#include "state/AppState.h"
#include "widgets/ButtonShortcut.h"
#include "widgets/KeyShortcutKeys.h"

#include <QAbstractButton>

namespace lark {

AppShortcut::AppShortcut(QAbstractButton *button, Action action, bool enabled, bool requireModifiers)
    : QObject(button), m_shortcut(new ButtonShortcut(button)), m_action(action), m_enabled(enabled),
      m_requireModifiers(requireModifiers)
{
    apply();
}

AppShortcut::AppShortcut(QAbstractButton *button, AppState &app, Action action, bool enabled, bool requireModifiers)
    : AppShortcut(button, action, enabled, requireModifiers)
{
    // The delegated constructor has already applied a default ShortcutConfig; this replaces it
    // with the real one before later changes are followed.
    setConfig(app.config().shortcuts);
    AppState *state = &app;
    observe(&app, this, [this, state](AppState::Field field) {
        if (field == AppState::Field::Config)
            setConfig(state->config().shortcuts);
    });
}

std::optional<KeyShortcut> AppShortcut::resolve(const ShortcutConfig &config, Action action, bool enabled,
                                                bool requireModifiers)
{
    const KeyShortcut &shortcut = config.*action;
    if (!enabled)
        return std::nullopt;
    if (requireModifiers && !shortcut.hasModifiers())
        return std::nullopt;
    if (!keyboardShortcut(shortcut))
        return std::nullopt;
    if (isMenuShortcut(shortcut))
        return std::nullopt;
    // Only the cancel action yields. If both are set to F5, the record button keeps F5 and the
    // cancel button gets nothing.
    if (action == &ShortcutConfig::cancel && config.cancel == config.record)
        return std::nullopt;
    return shortcut;
}

void AppShortcut::setConfig(const ShortcutConfig &config)
{
    // An unrelated configuration edit also arrives here, and equal shortcuts leave the button
    // untouched.
    if (m_config == config)
        return;
    m_config = config;
    apply();
}

void AppShortcut::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    apply();
}

std::optional<KeyShortcut> AppShortcut::applied() const
{
    return m_shortcut->shortcut();
}

void AppShortcut::apply()
{
    // An empty result is passed on too, so a shortcut that no longer qualifies does not stay on
    // the button.
    m_shortcut->setShortcut(resolve(m_config, m_action, m_enabled, m_requireModifiers));
}

} // namespace lark
