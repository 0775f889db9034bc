/*
 * Builds the error for each kind of update failure, pairing its message with the status and path
 * that callers can query.
 */
#include "update/UpdateError.h"

#include <QFileInfo>

namespace lark {

UpdateError UpdateError::http(int status)
{
    return UpdateError(Kind::http, QStringLiteral("下载失败（HTTP %1）").arg(status), status);
}

UpdateError UpdateError::notWritable(const QString &folder)
{
    return UpdateError(Kind::notWritable, QStringLiteral("没有权限写入 %1，请手动下载安装").arg(folder), 0, folder);
}

UpdateError UpdateError::tool(const QString &path, int status)
{
    // The message shows just the file name while path() keeps the whole path: "/usr/bin/tar" with
    // status 2 gives "tar 失败（2）".
    return UpdateError(Kind::tool, QStringLiteral("%1 失败（%2）").arg(QFileInfo(path).fileName()).arg(status), status,
                       path);
}

UpdateError UpdateError::checksum()
{
    return UpdateError(Kind::checksum, QStringLiteral("安装包校验失败，已放弃更新"));
}

UpdateError UpdateError::noApp()
{
    return UpdateError(Kind::noApp, QStringLiteral("安装包里没有找到 App"));
}

} // namespace lark
