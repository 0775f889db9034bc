#pragma once
// The bank shots' application state: one per shot, on temporary folders of
// its own, with no keyring, no update feed and no online bank index to reach;
// kept until the program ends, as the shots' widgets read it to the last.
#include "content/BankStore.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "storage/APIKeyStore.h"
#include "storage/LegacyMigration.h"
#include "update/Updater.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

namespace lark::shots {

class NoKeys : public APIKeyStore {
public:
    std::optional<QString> readKey(const QString &) override { return std::nullopt; }
    void writeKey(const QString &, const QString &) override {}
    void deleteKey(const QString &) override {}
};

struct BankWorld {
    QTemporaryDir dir;
    std::unique_ptr<AppState> app;
    BankWorld()
    {
        AppServices s;
        s.configDirectory = dir.filePath("config");
        s.defaultStorageDirectory = dir.filePath("data");
        s.keyStore = std::make_shared<NoKeys>();
        s.settingsPath = dir.filePath("prefs.ini");
        s.legacyFolders = LegacyMigration::Folders{dir.filePath("home"), dir.filePath("support"), dir.filePath("docs")};
        s.makeUpdater = [] {
            Updater::Environment env;
            env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
            return std::make_unique<Updater>(env);
        };
        app = std::make_unique<AppState>(s);
        app->updateConfig([](AppConfig &c) { c.bankIndexURL = QStringLiteral("http://127.0.0.1:9/index.json"); });
    }
    BankStore store() const { return BankStore(app->userURL()); }
};

// A new world for one shot.
inline BankWorld &bankWorld()
{
    static std::vector<std::unique_ptr<BankWorld>> worlds;
    worlds.push_back(std::make_unique<BankWorld>());
    return *worlds.back();
}

} // namespace lark::shots
