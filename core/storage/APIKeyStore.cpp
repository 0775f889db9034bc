/*
 * Turns profile ids into keyring lookups, writes and deletions through libsecret. The public calls
 * hold only the policy for empty keys and failed reads, and hand the work to three virtual
 * primitives. Each primitive passes the same schema and service/account pair, so an item stored by
 * one is found by the others. Failures end in failKeyring, which throws KeychainError; key() alone
 * absorbs it.
 */
#include "storage/APIKeyStore.h"

// GLib names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <cstring>

namespace lark {

QString APIKeyStore::key(const QString &profileID)
{
    try {
        return readKey(profileID).value_or(QString());
    } catch (const KeychainError &) {
        return {};
    }
}

void APIKeyStore::setKey(const QString &key, const QString &profileID)
{
    // An empty key is never written as an item, so a later readKey gives no value instead of an
    // empty string.
    if (key.isEmpty())
        deleteKey(profileID);
    else
        writeKey(key, profileID);
}

void APIKeyStore::removeKey(const QString &profileID)
{
    deleteKey(profileID);
}

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = [] {
        SecretSchema v;
        // Zeroes the unused attribute slots: libsecret stops at the first one whose name is null.
        std::memset(&v, 0, sizeof v);
        v.name = "app.voxlark.Voxlark.APIKey";
        // With this flag lookups match the schema name too, so renaming the schema would hide
        // items already stored.
        v.flags = SECRET_SCHEMA_NONE;
        v.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        v.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return v;
    }();
    return &s;
}

// Takes ownership of the GError; the text comes from the keyring daemon or
// D-Bus and never holds the secret.
[[noreturn]] void failKeyring(const char *what, GError *error)
{
    // Copies the message before the error that owns it is freed.
    const QString detail = error ? QString::fromUtf8(error->message) : QStringLiteral("未知错误");
    if (error)
        g_error_free(error);
    throw KeychainError(QStringLiteral("%1：%2").arg(QString::fromUtf8(what), detail));
}

} // namespace

std::optional<QString> SecretServiceKeyStore::readKey(const QString &profileID)
{
    const QByteArray account = profileID.toUtf8();
    GError *error = nullptr;
    gchar *password = secret_password_lookup_nonpageable_sync(schema(), nullptr, &error, "service", kService, "account",
                                                              account.constData(), nullptr);
    if (error) {
        // failKeyring throws, so nothing after it could free the password.
        if (password)
            secret_password_free(password);
        failKeyring("无法读取系统钥匙环中的 API 密钥", error);
    }
    if (!password)
        return std::nullopt;
    QString key = QString::fromUtf8(password);
    secret_password_free(password); // wipes the copy of the secret
    return key;
}

void SecretServiceKeyStore::writeKey(const QString &key, const QString &profileID)
{
    const QByteArray account = profileID.toUtf8();
    QByteArray secret = key.toUtf8();
    const QByteArray label = QStringLiteral("禾声 API 密钥（%1）").arg(profileID).toUtf8();
    GError *error = nullptr;
    const gboolean ok =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
                                   &error, "service", kService, "account", account.constData(), nullptr);
    // Wiped before the check, because the throw would skip it.
    secret.fill('\0');
    if (!ok || error)
        failKeyring("无法把 API 密钥保存到系统钥匙环", error);
}

void SecretServiceKeyStore::deleteKey(const QString &profileID)
{
    const QByteArray account = profileID.toUtf8();
    GError *error = nullptr;
    // FALSE without an error means there was no item: not a failure.
    secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", account.constData(), nullptr);
    // Deleting the same id twice therefore succeeds both times.
    if (error)
        failKeyring("无法从系统钥匙环删除 API 密钥", error);
}

} // namespace lark
