/*
 * Turns key combinations into display text, JSON and hash values, singly or as the record and
 * cancel pair. The pair's conversions delegate to those of the single shortcut, so the five-key
 * format is defined in one place. Decoding is strict for one shortcut, while the pair starts from
 * its defaults and replaces only the parts the object holds.
 */
#include "config/KeyShortcut.h"

#include "util/Json.h"

namespace lark {

QString KeyShortcut::display() const
{
    // Modifiers without a key count as no shortcut, so they are not shown either.
    if (key.isEmpty())
        return QStringLiteral("未设置");
    QString out;
    // Appending in a fixed order gives each combination one spelling: control and command with "r"
    // read "⌃⌘R".
    if (control)
        out += u'⌃';
    if (option)
        out += u'⌥';
    if (shift)
        out += u'⇧';
    if (command)
        out += u'⌘';
    if (key == u"space")
        out += QStringLiteral("空格");
    else if (key == u"return")
        out += u'⏎';
    else if (key == u"escape")
        out += u'⎋';
    else if (key == u"tab")
        out += u'⇥';
    else if (key == u"delete")
        out += u'⌫';
    else
        out += key.toUpper();
    return out;
}

KeyShortcut KeyShortcut::fromJson(const QJsonObject &o)
{
    return KeyShortcut(json::readString(o, u"key"), json::readBool(o, u"command"), json::readBool(o, u"option"),
                       json::readBool(o, u"control"), json::readBool(o, u"shift"));
}

QJsonObject KeyShortcut::toJson() const
{
    return QJsonObject{
        {QStringLiteral("key"), key},         {QStringLiteral("command"), command}, {QStringLiteral("option"), option},
        {QStringLiteral("control"), control}, {QStringLiteral("shift"), shift},
    };
}

size_t qHash(const KeyShortcut &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.key, s.command, s.option, s.control, s.shift);
}

ShortcutConfig ShortcutConfig::fromJson(const QJsonObject &o)
{
    ShortcutConfig c;
    // Without "record" the space key set by the member initialiser stays.
    if (auto record = json::readOptionalObject(o, u"record"))
        c.record = KeyShortcut::fromJson(*record);
    if (auto cancel = json::readOptionalObject(o, u"cancel"))
        c.cancel = KeyShortcut::fromJson(*cancel);
    return c;
}

QJsonObject ShortcutConfig::toJson() const
{
    return QJsonObject{{QStringLiteral("record"), record.toJson()}, {QStringLiteral("cancel"), cancel.toJson()}};
}

size_t qHash(const ShortcutConfig &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.record, s.cancel);
}

} // namespace lark
