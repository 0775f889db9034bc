#pragma once
#include <QString>

namespace lark {

// The maker's asset server: bank and topic indexes, the update feed.
inline QString assetServerURL()
{
    return QStringLiteral("https://assets.voxlark.app");
}

} // namespace lark
