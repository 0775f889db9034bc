/*
 * Serves keys from a map and throws KeychainError when a failure flag applies, before the map or
 * the counters change.
 */
#include "support/FakeAPIKeyStore.h"

namespace lark::test {

std::optional<QString> FakeAPIKeyStore::readKey(const QString &profileID)
{
    if (unavailable || readsFail)
        throw KeychainError(QStringLiteral("无法读取系统钥匙环中的 API 密钥：测试中不可用"));
    // A profile without an entry gives nullopt, while a stored empty key still comes back as a
    // value.
    if (!items.contains(profileID))
        return std::nullopt;
    return items.value(profileID);
}

void FakeAPIKeyStore::writeKey(const QString &key, const QString &profileID)
{
    if (unavailable)
        throw KeychainError(QStringLiteral("无法把 API 密钥保存到系统钥匙环：测试中不可用"));
    ++writes;
    items.insert(profileID, key);
}

void FakeAPIKeyStore::deleteKey(const QString &profileID)
{
    if (unavailable)
        throw KeychainError(QStringLiteral("无法从系统钥匙环删除 API 密钥：测试中不可用"));
    ++deletes;
    items.remove(profileID);
}

} // namespace lark::test
