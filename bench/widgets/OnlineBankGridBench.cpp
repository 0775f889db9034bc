// The online bank page's grid for a large index: the cards of 500 entries
// with their download marks, the download map decoded once per refresh.
#include "banks/OnlineBankDownloader.h"
#include "banks/OnlineBankView.h"
#include "state/AppState.h"
#include "storage/APIKeyStore.h"
#include "update/Updater.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace lark;

namespace {

// Keeps nothing: a read finds no key even after a write, so the benchmark needs no real key
// storage.
class MemoryKeys : public APIKeyStore {
public:
    std::optional<QString> readKey(const QString &) override { return std::nullopt; }
    void writeKey(const QString &, const QString &) override {}
    void deleteKey(const QString &) override {}
};

// Besides returning the index, this records downloads in the given settings file for every third
// entry, 167 of the 500. Entry 15, for example, is a package with a description and is remembered
// as id15.
BankIndex makeIndex(const QString &settings)
{
    BankIndex index;
    const DownloadMap map(settings);
    for (int i = 0; i < 500; ++i) {
        IndexEntry entry{QStringLiteral("题库%1%2").arg(i).arg(i % 5 == 0 ? ".package.json" : ".json"),
                         QUrl(QStringLiteral("http://127.0.0.1:9/%1.json").arg(i)),
                         i % 2 ? std::optional<QString>(QStringLiteral("第 %1 套练习材料的说明").arg(i))
                               : std::nullopt};
        index.entries.append(entry);
        if (i % 3 == 0)
            map.remember(entry, QStringLiteral("id%1").arg(i));
    }
    return index;
}

// All folders and settings lie in the temporary directory, and the URLs point to the local
// machine, so the user's own data is not used.
void BM_OnlineGrid500(benchmark::State &state)
{
    QTemporaryDir dir;
    AppServices services;
    services.configDirectory = dir.filePath("config");
    services.defaultStorageDirectory = dir.filePath("data");
    services.keyStore = std::make_shared<MemoryKeys>();
    services.settingsPath = dir.filePath("prefs.ini");
    services.legacyFolders =
        LegacyMigration::Folders{dir.filePath("home"), dir.filePath("support"), dir.filePath("docs")};
    services.makeUpdater = [] {
        Updater::Environment env;
        env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        return std::make_unique<Updater>(env);
    };
    AppState app(services);
    app.updateConfig([](AppConfig &c) { c.bankIndexURL = QStringLiteral("http://127.0.0.1:9/index.json"); });
    // The marks must go to the same settings path the app was given, or the view would have no
    // downloads to show.
    const BankIndex index = makeIndex(services.settingsPath);
    OnlineBankView view(app);
    view.resize(1100, 800);
    for (auto _ : state) {
        view.showIndex(index);
        benchmark::DoNotOptimize(view.cards().size());
        // Objects left for deferred deletion are removed between refreshes, outside the measured
        // time; without this they would build up with each iteration.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OnlineGrid500)->Unit(benchmark::kMillisecond);

} // namespace
