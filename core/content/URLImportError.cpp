/*
 * Builds each kind of import failure with its user-facing text and stores only the details that
 * belong to that kind. The other fields keep their defaults, for example status 0 outside http, so
 * look at the kind before using them.
 */
#include "content/URLImportError.h"

namespace lark {

URLImportError URLImportError::http(const QString &address, int status)
{
    // Status 404 gives "下载失败（HTTP 404）：" followed by the address.
    URLImportError e(Kind::http,
                     QStringLiteral("下载失败（HTTP ") + QString::number(status) + QStringLiteral("）：") + address);
    e.m_address = address;
    e.m_status = status;
    return e;
}

URLImportError URLImportError::network(const QString &address, const QString &reason)
{
    URLImportError e(Kind::network,
                     QStringLiteral("下载失败：") + address + QStringLiteral("（") + reason + QStringLiteral("）"));
    e.m_address = address;
    e.m_reason = reason;
    return e;
}

URLImportError URLImportError::nestedIndex(const QString &path)
{
    URLImportError e(Kind::nestedIndex, path + QStringLiteral(" 是题库索引，不能嵌套在索引里"));
    e.m_path = path;
    return e;
}

URLImportError URLImportError::badURL()
{
    return URLImportError(Kind::badURL, QStringLiteral("请输入 http(s) 开头的网址"));
}

URLImportError URLImportError::notIndex()
{
    return URLImportError(Kind::notIndex, QStringLiteral("在线题库索引格式不对"));
}

URLImportError URLImportError::tooManyReferences(int limit)
{
    // The limit goes into the message only; no field keeps it.
    return URLImportError(Kind::tooManyReferences, QStringLiteral("引用的文件太多：一次最多下载 %1 个").arg(limit));
}

} // namespace lark
