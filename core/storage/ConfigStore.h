#pragma once
// Where the application keeps its files, and "config.json" moved between
// memory and disk, with the API keys of the profiles kept in the keyring.
#include "config/AppConfig.h"
#include "storage/APIKeyStore.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace lark {

struct ConfigSaveResult {
    // Names of the profiles whose API key the keyring would not take. Their
    // keys stay usable for this run only; none is written to the file.
    QStringList keysNotStored;
    // The ids of those profiles: a name can change while the key stays.
    QSet<QString> idsNotStored;
    // What to tell the user about it; empty when every key was stored.
    QString warning;
};

class ConfigStore {
public:
    // A store over the configuration folder. `keys` defaults to the Secret
    // Service; `defaultStorage` replaces defaultStorageDirectory() (tests).
    // Nothing is touched on disk.
    explicit ConfigStore(QString directory, std::shared_ptr<APIKeyStore> keys = nullptr,
                         QString defaultStorage = QString());

    // ~/.local/share/Voxlark
    static QString defaultDirectory();
    // ~/Documents/voxlark (the XDG documents folder)
    static QString defaultStorageDirectory();

    const QString &directory() const { return m_directory; }
    QString configURL() const;

    // The configured folder with a leading "~" expanded, or the default one
    // when none is set or the setting is blank. Nothing is created.
    QString storageDirectory(const AppConfig &config) const;
    QString modelsDirectory(const AppConfig &config) const;

    // The configuration in "config.json", or the defaults when the file is
    // missing, unreadable or does not decode (the file is then left alone).
    // Keys come from the keyring; a key still found in the file is moved into
    // the keyring and taken out of the file. One the keyring will not take is
    // used from memory and stays in the file until a save finds the keyring
    // willing; loadResult() names its profiles.
    AppConfig load();
    // What the last load() has to tell the user: the profiles whose key from
    // the file the keyring would not take, and the notice about them (empty
    // when there is none).
    const ConfigSaveResult &loadResult() const { return m_loadResult; }

    // Stores the keys that changed, writes the file atomically (indented,
    // keys sorted), then removes the keyring items of profiles that are gone.
    // A key is written only when it differs from what the keyring is known
    // to hold (read at load, or stored by an earlier save), so saving on
    // every keystroke costs no keyring call for an unchanged key. Throws
    // FileError when the folder or the file cannot be written (the old file
    // survives). A keyring that will not take a key does not stop the save:
    // see ConfigSaveResult.
    ConfigSaveResult save(const AppConfig &config);

private:
    void fillKeys(AppConfig &config, QJsonObject &raw);

    QString m_directory;
    std::shared_ptr<APIKeyStore> m_keys;
    QString m_defaultStorage;
    // Profile ids of the last load or save: whose items a save may remove.
    QSet<QString> m_rememberedIDs;
    // Profiles whose key could not be read: an empty key in memory means
    // "unknown", and saving must not delete the stored one.
    QSet<QString> m_unreadIDs;
    // What the keyring is known to hold per profile id, from the last read or
    // successful write; "" means known to hold nothing. An id missing here is
    // unknown, and its key is written (or its item removed) at the next save.
    QHash<QString, QString> m_storedKeys;
    // Keys the keyring would not take, kept for this run only.
    QHash<QString, QString> m_unstoredKeys;
    // Keys still in the file because the keyring would not take them; they
    // stay there until it does, so nothing is lost.
    QHash<QString, QString> m_keysLeftInFile;
    ConfigSaveResult m_loadResult;
};

} // namespace lark
