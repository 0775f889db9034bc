#pragma once
// What the application state is built from: its folders, the keyring, the
// settings file, the makers of the recorder and the updater, the clock and
// the limits of model requests.
// system() gives the real ones; tests fill in temporary folders and fakes.
#include "llm/ChatLimits.h"
#include "storage/APIKeyStore.h"
#include "storage/LegacyMigration.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class SpeechRecorder;
class Updater;

struct AppServices {
    // The configuration folder ("config.json", the default models folder).
    // Empty: ConfigStore::defaultDirectory().
    QString configDirectory;
    // The data root used when the configuration names none. Empty:
    // ConfigStore::defaultStorageDirectory().
    QString defaultStorageDirectory;
    // The API key store. Null: the Secret Service.
    std::shared_ptr<APIKeyStore> keyStore;
    // The INI file of the interface preferences. Empty: the application's
    // own QSettings.
    QString settingsPath;
    // Where the folders of the application's earlier name are looked for.
    // None: LegacyMigration::systemFolders().
    std::optional<LegacyMigration::Folders> legacyFolders;
    // Maker of the one recorder. Null: the real one.
    std::function<std::unique_ptr<SpeechRecorder>()> makeRecorder;
    // Maker of the one updater; required. The updater belongs to a layer
    // above this one (update/), so whoever assembles the services names it.
    std::function<std::shared_ptr<Updater>()> makeUpdater;
    // The current time. Null: QDateTime::currentDateTimeUtc.
    std::function<QDateTime()> clock;
    // Time-outs and size limits of every request to a language model.
    ChatLimits chatLimits;

    // Every member at its real value, with the given updater maker.
    static AppServices system(std::function<std::shared_ptr<Updater>()> makeUpdater);
};

} // namespace lark
