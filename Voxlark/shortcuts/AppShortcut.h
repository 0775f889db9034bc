#pragma once
// Gives a practice button the configured shortcut of one of the two
// recording actions (`record` or `cancel` of ShortcutConfig). A shortcut is
// applied when the use allows it (`enabled`), when it has a modifier or the
// use takes plain keys (`requireModifiers` false: a page with a text box
// takes only shortcuts with a modifier), and when Qt can express it.
//
// Two cases that would make Qt fire nothing are resolved here: a shortcut
// owned by a menu stays with the menu, and a cancel shortcut equal to the
// record shortcut gives way to recording (the pages show both buttons at
// once while recording).
#include "config/KeyShortcut.h"

#include <QObject>

#include <optional>

class QAbstractButton;

namespace lark {

class AppState;
class ButtonShortcut;

class AppShortcut : public QObject {
    Q_OBJECT
public:
    using Action = KeyShortcut ShortcutConfig::*;

    AppShortcut(QAbstractButton *button, Action action, bool enabled = true, bool requireModifiers = false);
    // Follows the application's configuration: an edit in the settings
    // takes effect at once.
    AppShortcut(QAbstractButton *button, AppState &app, Action action, bool enabled = true,
                bool requireModifiers = false);

    // The configuration's shortcuts; call again whenever they change.
    void setConfig(const ShortcutConfig &config);
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // What the button carries now.
    std::optional<KeyShortcut> applied() const;

    static std::optional<KeyShortcut> resolve(const ShortcutConfig &config, Action action, bool enabled,
                                              bool requireModifiers);

private:
    void apply();

    ButtonShortcut *m_shortcut;
    Action m_action;
    bool m_enabled;
    bool m_requireModifiers;
    ShortcutConfig m_config;
};

} // namespace lark
