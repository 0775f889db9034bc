#pragma once
#include <QByteArray>
#include <QString>

namespace lark::hash {

QByteArray sha256(const QByteArray &data);
// Lower-case hexadecimal SHA-256 of the data.
QString sha256Hex(const QByteArray &data);
// SHA-256 of a file, read in blocks; FileError when unreadable.
QString sha256HexOfFile(const QString &path);

} // namespace lark::hash
