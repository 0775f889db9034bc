#pragma once
// One way of reaching a language model: a cloud service, a compatible service
// on this machine, or the application's own local model server.
//
// The API key lives in the user's keyring (APIKeyStore); a profile is never
// encoded with it. Decoding still reads "apiKey" so that a key left in an
// older file can be moved into the keyring.
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace lark {

struct LLMProfile {
    QString id;
    QString name;
    QString baseURL;
    QString apiKey;
    QString model;
    bool stream = true;
    bool local = false;
    bool thinking = false;

    // A fresh upper-case UUID as id, the name "新档案", everything else empty.
    LLMProfile();
    LLMProfile(QString id, QString name, QString baseURL, QString apiKey, QString model);

    // Lenient: a missing or null key takes its default; a wrong type throws.
    static LLMProfile fromJson(const QJsonObject &o);
    // All fields but the key.
    QJsonObject toJson() const;

    friend bool operator==(const LLMProfile &, const LLMProfile &) = default;
};

size_t qHash(const LLMProfile &p, size_t seed = 0) noexcept;

} // namespace lark
