/*
 * Computes SHA-256 digests of bytes in memory, raw or as hexadecimal text, and of files through a
 * device that the hash object reads itself.
 */
#include "util/Hash.h"

#include "util/LarkError.h"

#include <QCryptographicHash>
#include <QFile>

namespace lark::hash {

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

QString sha256HexOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Reads the device to its end; false means the reading failed, so no digest of a partial file
    // is returned.
    if (!h.addData(&file))
        throw FileError(QStringLiteral("无法读取文件 %1").arg(path));
    return QString::fromLatin1(h.result().toHex());
}

} // namespace lark::hash
