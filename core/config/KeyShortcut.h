#pragma once
// A key combination as the configuration stores it, and the two shortcuts of
// the practice pages.
//
// `key` is one of "space", "return", "escape", "tab", "delete" or a single
// lower-case character; empty means no shortcut.
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace lark {

struct KeyShortcut {
    QString key;
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;

    KeyShortcut() = default;
    KeyShortcut(QString key, bool command, bool option, bool control, bool shift)
        : key(std::move(key)), command(command), option(option), control(control), shift(shift)
    {}

    static KeyShortcut none() { return {}; }
    static KeyShortcut space() { return KeyShortcut(QStringLiteral("space"), false, false, false, false); }

    bool isEmpty() const { return key.isEmpty(); }
    bool hasModifiers() const { return command || option || control || shift; }
    // "未设置" for no key; otherwise the held modifiers as ⌃⌥⇧⌘ followed by
    // the key's glyph ("空格", "⏎", …) or the key upper-cased.
    QString display() const;

    // Strict: all five keys must be present with their types.
    static KeyShortcut fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    friend bool operator==(const KeyShortcut &, const KeyShortcut &) = default;
};

size_t qHash(const KeyShortcut &s, size_t seed = 0) noexcept;

struct ShortcutConfig {
    KeyShortcut record = KeyShortcut::space(); // starts and stops recording
    KeyShortcut cancel = KeyShortcut::none();  // discards the take being recorded

    // Lenient: a missing or null shortcut takes its default; a present one
    // must be complete.
    static ShortcutConfig fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    friend bool operator==(const ShortcutConfig &, const ShortcutConfig &) = default;
};

size_t qHash(const ShortcutConfig &s, size_t seed = 0) noexcept;

} // namespace lark
