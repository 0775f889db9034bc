#pragma once
// An in-memory keyring for tests. It can play a keyring that is not there at
// all (every operation fails) or one whose reads fail while writes work.
#include "storage/APIKeyStore.h"

#include <QMap>
#include <QString>

namespace lark::test {

class FakeAPIKeyStore : public APIKeyStore {
public:
    QMap<QString, QString> items; // profile id → key
    bool unavailable = false;     // no Secret Service: everything fails
    bool readsFail = false;       // reads fail, writes and deletes work
    int writes = 0;
    int deletes = 0;

    std::optional<QString> readKey(const QString &profileID) override;
    void writeKey(const QString &key, const QString &profileID) override;
    void deleteKey(const QString &profileID) override;
};

} // namespace lark::test
