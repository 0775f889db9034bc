#pragma once
// Decoding of the enumerations stored by their raw value string: a value of
// another JSON type, or a string that names no case, is a DecodeError.
#include "util/Json.h"
#include "util/LarkError.h"

#include <optional>

namespace lark::rawvalue {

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
