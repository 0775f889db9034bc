/*
 * Builds the services an AppState needs, with every folder and file path derived from one
 * temporary directory per test. Each makeState() call creates a new state over the same folders,
 * settings file and key store, which is how a test plays a restart. Files planted with touch()
 * beforehand shape what that start finds.
 */
#pragma once
// An application state over temporary folders, an in-memory keyring, a
// private settings file and an updater whose feed is a closed loopback port.
#include "state/AppServices.h"
#include "state/AppState.h"
#include "support/FakeAPIKeyStore.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace lark::test {

class AppStateFixture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Shared with the states, so a test can inspect the store or make it unavailable while one is
    // running.
    std::shared_ptr<FakeAPIKeyStore> keys = std::make_shared<FakeAPIKeyStore>();

    QString path(const QString &relative) const { return tmp.filePath(relative); }
    // The parents of "Voxlark" (configuration) and "voxlark" (data).
    QString support() const { return path(QStringLiteral("support")); }
    QString documents() const { return path(QStringLiteral("documents")); }
    QString configDir() const { return support() + QStringLiteral("/Voxlark"); }
    QString dataRoot() const { return documents() + QStringLiteral("/voxlark"); }
    QString configFile() const { return configDir() + QStringLiteral("/config.json"); }
    QString settingsFile() const { return path(QStringLiteral("prefs.ini")); }

    AppServices services() const
    {
        AppServices s;
        s.configDirectory = configDir();
        s.defaultStorageDirectory = dataRoot();
        s.keyStore = keys;
        s.settingsPath = settingsFile();
        s.legacyFolders = LegacyMigration::Folders{path(QStringLiteral("home")), support(), documents()};
        s.makeUpdater = [] {
            Updater::Environment env;
            env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
            return std::make_unique<Updater>(env);
        };
        return s;
    }

    std::unique_ptr<AppState> makeState() const { return std::make_unique<AppState>(services()); }

    // Creates missing parent folders and replaces existing content. The default single byte is
    // enough where only a file's presence counts.
    static void touch(const QString &file, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace lark::test
