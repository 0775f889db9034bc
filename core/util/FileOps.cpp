#include "util/FileOps.h"

#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lark::files {

QString reason(QFileDevice::FileError error, const QString &qtText)
{
    switch (error) {
    case QFileDevice::OpenError:
    case QFileDevice::ReadError:
        return qtText.isEmpty() ? QStringLiteral("读取失败") : qtText;
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有权限");
    case QFileDevice::RemoveError:
        return QStringLiteral("无法删除");
    case QFileDevice::WriteError:
        return QStringLiteral("写入失败");
    case QFileDevice::ResourceError:
        return QStringLiteral("磁盘空间或系统资源不足");
    default:
        return qtText;
    }
}

QByteArray readAll(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FileError(QStringLiteral("无法读取文件 %1：文件不存在").arg(path));
    if (info.isDir())
        throw FileError(QStringLiteral("无法读取文件 %1：这是一个文件夹").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, reason(file.error(), file.errorString())));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("无法读取文件 %1：%2").arg(path, reason(file.error(), file.errorString())));
    return bytes;
}

void remove(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        throw FileError(QStringLiteral("无法删除文件 %1：文件不存在").arg(path));
    QFile file(path);
    if (!file.remove())
        throw FileError(QStringLiteral("无法删除文件 %1：%2").arg(path, reason(file.error(), file.errorString())));
}

void makePath(const QString &path)
{
    if (!QDir().mkpath(path))
        throw FileError(QStringLiteral("无法创建文件夹 %1").arg(path));
}

} // namespace lark::files
