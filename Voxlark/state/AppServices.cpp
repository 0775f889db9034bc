#include "state/AppServices.h"

#include "audio/SpeechRecorder.h"
#include "config/ConfigStore.h"
#include "update/Updater.h"

namespace lark {

AppServices AppServices::system()
{
    AppServices s;
    s.configDirectory = ConfigStore::defaultDirectory();
    s.defaultStorageDirectory = ConfigStore::defaultStorageDirectory();
    s.keyStore = std::make_shared<SecretServiceKeyStore>();
    s.legacyFolders = LegacyMigration::systemFolders();
    s.makeRecorder = [] { return std::make_unique<SpeechRecorder>(); };
    s.makeUpdater = [] { return std::make_unique<Updater>(); };
    s.clock = [] { return QDateTime::currentDateTimeUtc(); };
    return s;
}

} // namespace lark
