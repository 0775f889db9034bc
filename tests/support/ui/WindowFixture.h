#pragma once
// The real main window's state on private folders: a SessionEnvironment
// (configuration, data and models folders, a microphone that plays fixtures
// and a scripted recogniser), an application state built on it with an
// in-memory keyring, its own preferences file and an updater whose feed is a
// closed loopback port. Header-only: it needs the application state, which
// the support library does not link. Used by the shell tests and by the
// screenshot program.
#include "state/AppServices.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "support/FakeAPIKeyStore.h"
#include "support/SessionEnvironment.h"
#include "update/Updater.h"

#include <QDir>
#include <QUrl>

#include <memory>

namespace lark::test {

class WindowFixture : public SessionEnvironment {
public:
    // The streaming speech model is installed, so that takes can record.
    WindowFixture() { installStreamingModel(); }

    enum class Start {
        firstRun, // nothing configured: the setup stage
        noUser,   // setup done, no user yet: the welcome stage
        oneUser,  // setup done, the user 小禾 current: the pages view
    };

    AppServices services()
    {
        AppServices s;
        s.configDirectory = configDirectory();
        s.defaultStorageDirectory = storageDirectory();
        s.keyStore = keys;
        s.settingsPath = QDir(root()).filePath(QStringLiteral("settings.ini"));
        const QString legacy = QDir(root()).filePath(QStringLiteral("legacy"));
        s.legacyFolders =
            LegacyMigration::Folders{legacy, legacy + QStringLiteral("/share"), legacy + QStringLiteral("/Documents")};
        s.makeRecorder = [this] { return makeRecorder(); };
        s.makeUpdater = [] {
            Updater::Environment env;
            env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
            return std::make_unique<Updater>(env);
        };
        return s;
    }

    // The configuration a start begins from (written before the state).
    AppConfig configFor(Start start) const
    {
        AppConfig c = config();
        c.autoUpdate = false;
        if (start == Start::firstRun) {
            c.setupCompleted = false;
            c.users.clear();
            c.currentUser.reset();
        } else if (start == Start::noUser) {
            c.users.clear();
            c.currentUser.reset();
        }
        return c;
    }

    AppState &makeApp(Start start = Start::oneUser) { return makeApp(configFor(start)); }
    AppState &makeApp(const AppConfig &configuration)
    {
        writeConfig(configuration);
        QDir().mkpath(userDirectory());
        app = std::make_unique<AppState>(services());
        return *app;
    }

    // `count` scored attempts in the current user's history, spread over the
    // modules and the days before `until`.
    void addRecords(int count, const QDateTime &until = QDateTime::currentDateTimeUtc()) const
    {
        const HistoryStore store(userDirectory());
        const ModuleKind modules[] = {ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary};
        for (int i = 0; i < count; ++i) {
            RecordEntry entry = store.create(modules[i % 3], until.addSecs(-3600LL * 7 * i));
            entry.meta.durationSeconds = 60 + i % 90;
            entry.meta.totalScore = 55 + (i * 37) % 45;
            store.save(entry.meta, entry.directory);
        }
    }

    std::shared_ptr<FakeAPIKeyStore> keys = std::make_shared<FakeAPIKeyStore>();
    std::unique_ptr<AppState> app;
};

} // namespace lark::test
