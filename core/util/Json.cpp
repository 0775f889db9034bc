/*
 * Turns JSON values into typed C++ values, with an error that names the field when one does not
 * fit, and moves whole documents between bytes, files and Qt's JSON types. A reader works in two
 * steps: required or present looks the key up and settles what a missing key or null means, then
 * the matching conversion checks the type. The strict, fallback and optional readers differ only
 * in that first step, so a change to a conversion reaches all of them. Whole documents pass
 * through parseDocument on the way in and serialize on the way out.
 */
#include "util/Json.h"

#include "util/Dates.h"
#include "util/FileOps.h"

#include <QFile>
#include <cmath>

namespace lark::json {
namespace {

[[noreturn]] void wrongType(QStringView key, const char *expected)
{
    // Both texts are filled in by one arg call, so a "%2" inside the key is not taken for a
    // placeholder.
    throw DecodeError(QStringLiteral("数据格式错误：字段“%1”应为%2").arg(key, QString::fromUtf8(expected)));
}

[[noreturn]] void missing(QStringView key)
{
    throw DecodeError(QStringLiteral("数据格式错误：缺少字段“%1”").arg(key));
}

QJsonValue required(const QJsonObject &o, QStringView key)
{
    // A key that is not in the object yields Undefined, while an explicit null yields Null; both
    // count as missing here.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        missing(key);
    return v;
}

// The value under the key when it is there and not null: one look-up where
// has() followed by value() would take two.
std::optional<QJsonValue> present(const QJsonObject &o, QStringView key)
{
    QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

} // namespace

bool has(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

QString toString(const QJsonValue &v, QStringView key)
{
    if (!v.isString())
        wrongType(key, "字符串");
    return v.toString();
}

qint64 toInt(const QJsonValue &v, QStringView key)
{
    if (!v.isDouble())
        wrongType(key, "整数");
    const double d = v.toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        wrongType(key, "整数");
    // QJsonValue keeps integers exactly up to 2^53 and reports larger ones
    // through toInteger(); prefer it where it agrees with the double.
    const qint64 exact = v.toInteger(static_cast<qint64>(d));
    return exact;
}

double toDouble(const QJsonValue &v, QStringView key)
{
    // JSON has one number type, so a whole number such as 5 is accepted too and gives 5.0.
    if (!v.isDouble())
        wrongType(key, "数字");
    return v.toDouble();
}

bool toBool(const QJsonValue &v, QStringView key)
{
    if (!v.isBool())
        wrongType(key, "布尔值");
    return v.toBool();
}

QJsonArray toArray(const QJsonValue &v, QStringView key)
{
    if (!v.isArray())
        wrongType(key, "数组");
    return v.toArray();
}

QJsonObject toObject(const QJsonValue &v, QStringView key)
{
    if (!v.isObject())
        wrongType(key, "对象");
    return v.toObject();
}

QDateTime toDate(const QJsonValue &v, QStringView key)
{
    // Two different errors can arise: a value that is no string fails in toString, a string that
    // does not parse as a date fails below.
    const auto parsed = dates::parseIso(toString(v, key));
    if (!parsed)
        wrongType(key, "ISO-8601 日期");
    return *parsed;
}

QStringList toStringList(const QJsonValue &v, QStringView key)
{
    QStringList out;
    // One element of another type rejects the whole list, and the error names the list's key, not
    // the element's position. An empty array gives an empty list.
    for (const QJsonValue &e : toArray(v, key))
        out.append(toString(e, key));
    return out;
}

QString readString(const QJsonObject &o, QStringView key)
{
    // The look-up runs first, so a null is reported as a missing field and not as a wrong type.
    return toString(required(o, key), key);
}
qint64 readInt(const QJsonObject &o, QStringView key)
{
    return toInt(required(o, key), key);
}
double readDouble(const QJsonObject &o, QStringView key)
{
    return toDouble(required(o, key), key);
}
bool readBool(const QJsonObject &o, QStringView key)
{
    return toBool(required(o, key), key);
}
QJsonArray readArray(const QJsonObject &o, QStringView key)
{
    return toArray(required(o, key), key);
}
QJsonObject readObject(const QJsonObject &o, QStringView key)
{
    return toObject(required(o, key), key);
}
QDateTime readDate(const QJsonObject &o, QStringView key)
{
    return toDate(required(o, key), key);
}
QStringList readStringList(const QJsonObject &o, QStringView key)
{
    return toStringList(required(o, key), key);
}

QString readString(const QJsonObject &o, QStringView key, const QString &fallback)
{
    const auto v = present(o, key);
    return v ? toString(*v, key) : fallback;
}
qint64 readInt(const QJsonObject &o, QStringView key, qint64 fallback)
{
    const auto v = present(o, key);
    // With a fallback of 3, a missing key or null gives 3, the number 7 gives 7, and the string
    // "7" throws instead of falling back.
    return v ? toInt(*v, key) : fallback;
}
double readDouble(const QJsonObject &o, QStringView key, double fallback)
{
    const auto v = present(o, key);
    return v ? toDouble(*v, key) : fallback;
}
bool readBool(const QJsonObject &o, QStringView key, bool fallback)
{
    const auto v = present(o, key);
    return v ? toBool(*v, key) : fallback;
}
QStringList readStringList(const QJsonObject &o, QStringView key, const QStringList &fallback)
{
    const auto v = present(o, key);
    // An empty array is a value of its own and gives an empty list, not the fallback.
    return v ? toStringList(*v, key) : fallback;
}

std::optional<QString> readOptionalString(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    // An empty string is a present value, so callers can tell it from a missing key.
    return toString(*v, key);
}
std::optional<qint64> readOptionalInt(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    return toInt(*v, key);
}
std::optional<double> readOptionalDouble(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    return toDouble(*v, key);
}
std::optional<bool> readOptionalBool(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    // A stored false comes back as an optional holding false; testing the optional alone only
    // tells whether the key was there.
    return toBool(*v, key);
}
std::optional<QDateTime> readOptionalDate(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    return toDate(*v, key);
}
std::optional<QJsonObject> readOptionalObject(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    return toObject(*v, key);
}
std::optional<QJsonArray> readOptionalArray(const QJsonObject &o, QStringView key)
{
    const auto v = present(o, key);
    if (!v)
        return std::nullopt;
    return toArray(*v, key);
}

void putOptionalDate(QJsonObject &o, const QString &key, const std::optional<QDateTime> &v)
{
    // Dates need their own function because QJsonValue cannot be built from a QDateTime. Without a
    // value the object is left untouched, so an entry already under the key stays.
    if (v)
        o.insert(key, dates::toIso(*v));
}

QByteArray serialize(const QJsonObject &o)
{
    // QJsonDocument sorts object keys and never escapes "/".
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QByteArray serialize(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Indented);
}

QJsonDocument parseDocument(const QByteArray &bytes)
{
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Fails on malformed text, empty input included, before the callers look at the top-level
    // type.
    if (err.error != QJsonParseError::NoError)
        throw DecodeError(QStringLiteral("数据不是有效的 JSON：%1").arg(err.errorString()));
    return doc;
}

QJsonObject parseObject(const QByteArray &bytes)
{
    const QJsonDocument doc = parseDocument(bytes);
    // Valid JSON with another top level, such as [1, 2], parses but is refused here.
    if (!doc.isObject())
        throw DecodeError(QStringLiteral("数据格式错误：顶层应为对象"));
    return doc.object();
}

QJsonArray parseArray(const QByteArray &bytes)
{
    const QJsonDocument doc = parseDocument(bytes);
    if (!doc.isArray())
        throw DecodeError(QStringLiteral("数据格式错误：顶层应为数组"));
    return doc.array();
}

void writeFile(const QString &path, const QJsonObject &o)
{
    // The text is complete before the writer is called, which leaves replacing the target to one
    // place.
    files::writeAtomically(path, serialize(o));
}
void writeFile(const QString &path, const QJsonArray &a)
{
    files::writeAtomically(path, serialize(a));
}

QJsonObject readObjectFile(const QString &path)
{
    QFile file(path);
    // Failing to open is a FileError, while content that is no JSON object is a DecodeError from
    // parseObject; callers that treat both alike must catch both.
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    return parseObject(file.readAll());
}

} // namespace lark::json
