/*
 * Translates shortcuts between their stored form, a key name plus four modifier flags, and Qt's
 * key codes, in both directions. Recording turns a key press into a name, and the way back turns
 * that name into key sequences, so the names and the modifier mapping must agree on both sides.
 * Keys that cannot be expressed give an empty result instead of a guess. Display text and the menu
 * check work on the stored form alone.
 */
#include "widgets/KeyShortcutKeys.h"

#include <QKeyEvent>

namespace lark {

namespace {

// Anything but the five names must be exactly one character: "a" becomes 'A', 0x41, which is
// Key_A, while a longer unknown name gives nothing.
std::optional<int> keyOf(const QString &key)
{
    if (key == u"space")
        return Qt::Key_Space;
    if (key == u"return")
        return Qt::Key_Return;
    if (key == u"escape")
        return Qt::Key_Escape;
    if (key == u"tab")
        return Qt::Key_Tab;
    if (key == u"delete")
        return Qt::Key_Backspace;
    // Counted in code points, since a character beyond U+FFFF takes two QChars and would fail a
    // check on size().
    const QList<uint> points = key.toUcs4();
    if (points.size() != 1)
        return std::nullopt;
    // Qt names letter keys by their capital (Key_A is 'A').
    return int(QChar::toUpper(char32_t(points.front())));
}

// The stored `command` is Ctrl here and `control` is Meta; recordedShortcut() and shortcutText()
// rely on the same pairing.
Qt::KeyboardModifiers modifiersOf(const KeyShortcut &s)
{
    Qt::KeyboardModifiers m;
    if (s.command)
        m |= Qt::ControlModifier;
    if (s.option)
        m |= Qt::AltModifier;
    if (s.control)
        m |= Qt::MetaModifier;
    if (s.shift)
        m |= Qt::ShiftModifier;
    return m;
}

} // namespace

std::optional<QKeySequence> keyboardShortcut(const KeyShortcut &shortcut)
{
    if (shortcut.key.isEmpty())
        return std::nullopt;
    const std::optional<int> key = keyOf(shortcut.key);
    if (!key)
        return std::nullopt;
    return QKeySequence(QKeyCombination(modifiersOf(shortcut), Qt::Key(*key)));
}

// Qt tells Return from the keypad's Enter, but recording stores both as "return", so that name
// yields two sequences. Other keys yield one, and an empty or unknown key none.
QList<QKeySequence> keySequences(const KeyShortcut &shortcut)
{
    const std::optional<QKeySequence> main = keyboardShortcut(shortcut);
    if (!main)
        return {};
    QList<QKeySequence> out{*main};
    if (shortcut.key == u"return")
        out.append(QKeySequence(QKeyCombination(modifiersOf(shortcut), Qt::Key_Enter)));
    return out;
}

std::optional<KeyShortcut> recordedShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    QString name;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: name = QStringLiteral("return"); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // what Shift+Tab arrives as
        name = QStringLiteral("tab");
        break;
    case Qt::Key_Space: name = QStringLiteral("space"); break;
    case Qt::Key_Backspace: name = QStringLiteral("delete"); break;
    case Qt::Key_Escape: name = QStringLiteral("escape"); break;
    default: {
        // Qt's codes from 0x01000000 up are keys without a character
        // (modifiers, arrows, function keys, dead keys).
        if (key < 0x20 || key >= 0x01000000 || key == Qt::Key_unknown)
            return std::nullopt;
        const char32_t point = char32_t(key);
        if (QChar::isNonCharacter(point) || QChar::category(point) == QChar::Other_Control
            || QChar::category(point) == QChar::Other_Surrogate || QChar::category(point) == QChar::Other_NotAssigned)
            return std::nullopt;
        // The private-use range where some keyboards put their special keys.
        if (point >= 0xF700 && point <= 0xF8FF)
            return std::nullopt;
        // Stored in lower case, so Key_A gives "a" and keyOf() raises it again. Lowering can
        // lengthen a character: "İ" becomes an i and a combining dot, two code points, which
        // keyOf() would refuse.
        name = QString::fromUcs4(&point, 1).toLower();
        if (name.toUcs4().size() != 1)
            return std::nullopt;
    }
    }
    // Only these four modifiers are kept; others, such as the keypad flag, are dropped.
    return KeyShortcut(name, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier),
                       modifiers.testFlag(Qt::MetaModifier), modifiers.testFlag(Qt::ShiftModifier));
}

std::optional<KeyShortcut> recordedShortcut(const QKeyEvent &event)
{
    // key(), not text(): under Ctrl the text is a control character.
    return recordedShortcut(event.key(), event.modifiers());
}

QString shortcutText(const KeyShortcut &shortcut)
{
    if (shortcut.key.isEmpty())
        return KeyShortcut::none().display();
    // In the order Qt and GNOME write them.
    QString out;
    if (shortcut.control)
        out += QStringLiteral("Super+");
    if (shortcut.command)
        out += QStringLiteral("Ctrl+");
    if (shortcut.option)
        out += QStringLiteral("Alt+");
    if (shortcut.shift)
        out += QStringLiteral("Shift+");
    // The key's own glyph or capital, as the stored display has it.
    out += KeyShortcut(shortcut.key, false, false, false, false).display();
    return out;
}

// True only for Ctrl alone with a listed key: Ctrl+Q matches, Ctrl+Shift+Q does not. The
// comparison is case-sensitive, which fits the lower-case names that recording produces.
bool isMenuShortcut(const KeyShortcut &shortcut)
{
    if (!shortcut.command || shortcut.option || shortcut.control || shortcut.shift)
        return false;
    static const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                  QStringLiteral("7"), QStringLiteral(","), QStringLiteral("q")};
    return keys.contains(shortcut.key);
}

} // namespace lark
