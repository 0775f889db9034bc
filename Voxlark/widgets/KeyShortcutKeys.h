#pragma once
// Stored shortcuts and Qt's keys. The configuration keeps the modifier names
// it has always had; on this desktop "command" is Ctrl, "option" Alt,
// "control" the Super key and "shift" Shift, for matching and for display.
#include "config/KeyShortcut.h"

#include <QKeySequence>
#include <QList>

#include <optional>

class QKeyEvent;

namespace lark {

// The key sequence of a stored shortcut; absent for no key and for a key
// that cannot be expressed (a name other than "space", "return", "escape",
// "tab", "delete" with more than one character). Letter case of the names
// counts.
std::optional<QKeySequence> keyboardShortcut(const KeyShortcut &shortcut);
// Every sequence that presses the shortcut: "return" is also keypad Enter.
QList<QKeySequence> keySequences(const KeyShortcut &shortcut);

// The shortcut a key press records; absent for keys that cannot be recorded
// (bare modifiers, arrows, function keys, anything not a single printable
// character). Other characters are stored in lower case.
std::optional<KeyShortcut> recordedShortcut(int key, Qt::KeyboardModifiers modifiers);
std::optional<KeyShortcut> recordedShortcut(const QKeyEvent &event);

// How this desktop writes a shortcut: "Ctrl+Shift+A", "Super+Ctrl+R", "空格", "Ctrl+⎋";
// "未设置" for none. The key glyphs are those of KeyShortcut::display().
QString shortcutText(const KeyShortcut &shortcut);

// Shortcuts the application's menus own ("前往" Ctrl+1 to Ctrl+7, "设置…"
// Ctrl+,, "退出" Ctrl+Q). A button given one of them would make both it and
// the menu item ambiguous, and Qt then fires neither.
bool isMenuShortcut(const KeyShortcut &shortcut);

} // namespace lark
