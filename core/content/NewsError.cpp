/*
 * Gives each failure kind a fixed Chinese message, handed to LarkError on construction while the
 * kind stays readable.
 */
#include "content/NewsError.h"

namespace lark {

NewsError::NewsError(Kind kind) : LarkError(textFor(kind)), m_kind(kind) {}

QString NewsError::textFor(Kind kind)
{
    switch (kind) {
    case Kind::cannotParseResponse: return QStringLiteral("无法解析服务器响应。");
    case Kind::tooLarge: return QStringLiteral("下载内容过大。");
    }
    return {};
}

} // namespace lark
