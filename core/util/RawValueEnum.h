#pragma once
// The enumerations stored by their raw value string: the one look-up of a case
// by its raw value, and decoding, where a value of another JSON type, or a
// string that names no case, is a DecodeError.
#include "util/Json.h"
#include "util/LarkError.h"

#include <QList>
#include <optional>
#include <type_traits>

namespace lark::rawvalue {

// The case of `cases` whose raw value is `raw`; none when no case has it.
template <class Enum>
std::optional<Enum> find(const QList<Enum> &cases, const QString &raw, std::type_identity_t<QString (*)(Enum)> rawValue)
{
    for (Enum value : cases)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

template <class Enum, class FromRaw>
Enum decode(const QJsonValue &v, QStringView key, FromRaw fromRawValue)
{
    const QString raw = json::toString(v, key);
    const std::optional<Enum> value = fromRawValue(raw);
    if (!value)
        throw DecodeError(QStringLiteral("数据格式错误：字段“%1”的值“%2”无法识别").arg(key, raw));
    return *value;
}

// Strict: the key must be present and not null.
template <class Enum, class FromRaw>
Enum decodeRequired(const QJsonObject &o, QStringView key, FromRaw fromRawValue)
{
    return decode<Enum>(QJsonValue(json::readString(o, key)), key, fromRawValue);
}

template <class Enum, class FromRaw>
std::optional<Enum> decodeOptional(const QJsonObject &o, QStringView key, FromRaw fromRawValue)
{
    if (!json::has(o, key))
        return std::nullopt;
    return decode<Enum>(o.value(key), key, fromRawValue);
}

} // namespace lark::rawvalue
