#pragma once
// Typed readers and the one writer shared by every JSON record.
//
// Two decoding rules exist:
//  - lenient fields (the overloads with a fallback): a missing key or null takes
//    the fallback; a value of the wrong JSON type is still a DecodeError;
//  - strict fields (the overloads without a fallback): a missing key, null or a
//    wrong type is a DecodeError.
// readOptional* give no value for a missing key or null and throw on a wrong
// type. Integers accept only JSON numbers with no fractional part that fit in
// 64 bits ("5.5" and "5" as a string are errors).
#include "util/LarkError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::json {

// Value-level conversions (the key only names the value in the error message).
QString toString(const QJsonValue &v, QStringView key);
qint64 toInt(const QJsonValue &v, QStringView key);
double toDouble(const QJsonValue &v, QStringView key);
bool toBool(const QJsonValue &v, QStringView key);
QJsonArray toArray(const QJsonValue &v, QStringView key);
QJsonObject toObject(const QJsonValue &v, QStringView key);
QDateTime toDate(const QJsonValue &v, QStringView key);
QStringList toStringList(const QJsonValue &v, QStringView key);

// Strict: the key must be present and not null.
QString readString(const QJsonObject &o, QStringView key);
qint64 readInt(const QJsonObject &o, QStringView key);
double readDouble(const QJsonObject &o, QStringView key);
bool readBool(const QJsonObject &o, QStringView key);
QJsonArray readArray(const QJsonObject &o, QStringView key);
QJsonObject readObject(const QJsonObject &o, QStringView key);
QDateTime readDate(const QJsonObject &o, QStringView key);
QStringList readStringList(const QJsonObject &o, QStringView key);

// Lenient: missing or null gives the fallback.
QString readString(const QJsonObject &o, QStringView key, const QString &fallback);
qint64 readInt(const QJsonObject &o, QStringView key, qint64 fallback);
double readDouble(const QJsonObject &o, QStringView key, double fallback);
bool readBool(const QJsonObject &o, QStringView key, bool fallback);
QStringList readStringList(const QJsonObject &o, QStringView key, const QStringList &fallback);

// Optional: missing or null gives no value.
std::optional<QString> readOptionalString(const QJsonObject &o, QStringView key);
std::optional<qint64> readOptionalInt(const QJsonObject &o, QStringView key);
std::optional<double> readOptionalDouble(const QJsonObject &o, QStringView key);
std::optional<bool> readOptionalBool(const QJsonObject &o, QStringView key);
std::optional<QDateTime> readOptionalDate(const QJsonObject &o, QStringView key);
std::optional<QJsonObject> readOptionalObject(const QJsonObject &o, QStringView key);
std::optional<QJsonArray> readOptionalArray(const QJsonObject &o, QStringView key);

// Whether the key holds a value that is neither missing nor null.
bool has(const QJsonObject &o, QStringView key);

// Writes an optional only when it holds a value (never as null).
template <class T>
void putOptional(QJsonObject &o, const QString &key, const std::optional<T> &v)
{
    if (v)
        o.insert(key, QJsonValue(*v));
}
void putOptionalDate(QJsonObject &o, const QString &key, const std::optional<QDateTime> &v);

// Serialises indented with sorted keys and "/" unescaped.
QByteArray serialize(const QJsonObject &o);
QByteArray serialize(const QJsonArray &a);

// Parses bytes that must hold a JSON object (or array); DecodeError otherwise.
QJsonObject parseObject(const QByteArray &bytes);
QJsonArray parseArray(const QByteArray &bytes);
QJsonDocument parseDocument(const QByteArray &bytes);

// Atomic file I/O (QSaveFile); FileError on failure.
void writeFile(const QString &path, const QJsonObject &o);
void writeFile(const QString &path, const QJsonArray &a);
QJsonObject readObjectFile(const QString &path);

} // namespace lark::json
