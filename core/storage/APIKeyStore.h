#pragma once
// Where the API keys of LLM profiles live: one keyring item per profile id,
// never a file. SecretServiceKeyStore is the real one; tests use a fake.
#include "util/LarkError.h"

#include <QString>
#include <optional>

namespace lark {

// The keyring could not be reached or refused an operation. The message is
// shown to the user; it never contains a key.
class KeychainError : public LarkError {
public:
    using LarkError::LarkError;
    LARK_ERROR_BOILERPLATE(KeychainError)
};

class APIKeyStore {
public:
    virtual ~APIKeyStore() = default;

    // The stored key of the profile, or "" when there is none or the keyring
    // cannot be read.
    QString key(const QString &profileID);
    // Stores the key under the profile id, replacing an earlier one; an empty
    // key removes the item instead. Throws KeychainError.
    void setKey(const QString &key, const QString &profileID);
    // Removes the item of the id; a missing item is no failure. Throws
    // KeychainError when the keyring cannot be reached, so that a caller can
    // try again later instead of forgetting the item.
    void removeKey(const QString &profileID);

    // The three primitives. readKey gives no value when there is no item and
    // throws KeychainError when the keyring cannot be read: callers that
    // write keys back must tell "no key" from "could not read".
    virtual std::optional<QString> readKey(const QString &profileID) = 0;
    virtual void writeKey(const QString &key, const QString &profileID) = 0;
    virtual void deleteKey(const QString &profileID) = 0;
};

// The freedesktop Secret Service (GNOME Keyring, KWallet, …) through
// libsecret. Items carry the attributes service = kService and account = the
// profile id, in the default collection.
class SecretServiceKeyStore : public APIKeyStore {
public:
    static constexpr char kService[] = "app.voxlark.Voxlark.llm-api-key";

    std::optional<QString> readKey(const QString &profileID) override;
    void writeKey(const QString &key, const QString &profileID) override;
    void deleteKey(const QString &profileID) override;
};

} // namespace lark
