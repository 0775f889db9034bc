/*
 * Assembles the real services in one value: system() sets all but settingsPath and chatLimits,
 * which keep their defaults, and only stores the makers and the clock, so no recorder or updater
 * is built here.
 */
#include "state/AppServices.h"

#include "audio/SpeechRecorder.h"
#include "storage/ConfigStore.h"

namespace lark {

AppServices AppServices::system(std::function<std::shared_ptr<Updater>()> makeUpdater)
{
    AppServices s;
    s.configDirectory = ConfigStore::defaultDirectory();
    s.defaultStorageDirectory = ConfigStore::defaultStorageDirectory();
    s.keyStore = std::make_shared<SecretServiceKeyStore>();
    s.legacyFolders = LegacyMigration::systemFolders();
    s.makeRecorder = [] { return std::make_unique<SpeechRecorder>(); };
    s.makeUpdater = std::move(makeUpdater);
    s.clock = [] { return QDateTime::currentDateTimeUtc(); };
    return s;
}

} // namespace lark
