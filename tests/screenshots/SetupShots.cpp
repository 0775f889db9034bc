// Shots of the first-run setup: the choice (mirrors open), the custom choice
// with an installed model and the space warning, a download under way with
// a retry note, and a failure. The downloads go to a loopback file server.
#include "Shots.h"

#include "models/ModelDownloader.h"
#include "setup/DownloadSources.h"
#include "setup/SetupView.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "support/EventWait.h"
#include "support/FakeAPIKeyStore.h"
#include "support/FileTestServer.h"
#include "update/SetupRunner.h"
#include "update/Updater.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lark;

namespace {

// Everything a setup shot needs for as long as its view lives: temporary
// folders, the file server and the application state.
struct SetupWorld {
    // The members are destroyed in reverse order, so app goes before the server its config points
    // to, and both go before the folders are removed.
    QTemporaryDir tmp;
    test::FileTestServer server;
    std::unique_ptr<AppState> app;
    LocalLLMModel gguf{QStringLiteral("test/Tiny-GGUF"), QStringLiteral("Qwen3-4B-Q4_K_M.gguf"), 2497280256,
                       QStringLiteral("测试")};

    // Every path handed to AppState lies under tmp, so a shot neither reads nor changes the real
    // user's settings, records or keys.
    SetupWorld()
    {
        AppServices s;
        s.configDirectory = tmp.filePath(QStringLiteral("support/Voxlark"));
        s.defaultStorageDirectory = tmp.filePath(QStringLiteral("documents/voxlark"));
        s.keyStore = std::make_shared<test::FakeAPIKeyStore>();
        s.settingsPath = tmp.filePath(QStringLiteral("prefs.ini"));
        // The support and documents entries are the parents of the config and storage folders set
        // above, so migration looks at this world too.
        s.legacyFolders =
            LegacyMigration::Folders{tmp.filePath(QStringLiteral("home")), tmp.filePath(QStringLiteral("support")),
                                     tmp.filePath(QStringLiteral("documents"))};
        s.makeUpdater = [] {
            Updater::Environment env;
            // A loopback address keeps update requests on this machine.
            env.feedBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
            return std::make_unique<Updater>(env);
        };
        app = std::make_unique<AppState>(s);
        // The mirror can be set only now: setConfig() takes a whole config, so the one AppState
        // came up with is copied, changed in one field and put back.
        AppConfig c = app->config();
        c.hfMirror = server.baseUrl();
        app->setConfig(c);
    }

    void installSpeechModel(const QString &name, const QStringList &files)
    {
        for (const QString &f : files) {
            const QString path = QDir(app->modelsDirectory()).filePath(name + QLatin1Char('/') + f);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        // The files were written without the app's knowledge; the rescan makes it notice them.
        app->rescanModels();
    }

    // Gives the server path of a file of the default speech model, whichever model the caller has
    // in mind: repo "r", directory "d" and file "f" give "/r/resolve/main/d/f". It has to equal
    // the path the downloader requests, or the server's files and queued replies are never met.
    std::string hubPath(const QString &file) const
    {
        const CatalogModel &m = ModelCatalog::defaultASR();
        return ("/" + m.repo + "/resolve/main/" + m.repoDirectory + "/" + file).toStdString();
    }
};

// Takes over the world, which is deleted when the view signals its destruction; a shot must not
// delete it or use it after that. The default free space is 2^42 bytes (4 TiB), so space is short
// only where a shot asks for it. The cast comes before the shift because 42 places do not fit a
// 32-bit int.
SetupView *makeView(SetupWorld *world, std::optional<qint64> freeBytes = std::optional<qint64>(qint64(1) << 42))
{
    auto *view = new SetupView(*world->app);
    QObject::connect(view, &QObject::destroyed, [world] { delete world; });
    view->setFreeSpaceProbe([freeBytes] { return freeBytes; });
    // Both downloaders get a fixed wait of 1 whatever they pass in, so a shot that runs into
    // retries reaches its final state soon.
    view->runner().asrDownloader().setRetryWait([](double) { return 1; });
    view->runner().llmDownloader().setRetryWait([](double) { return 1; });
    return view;
}

} // namespace

VOXLARK_SHOT("setup-choose", QSize(900, 860))
{
    auto *world = new SetupWorld;
    SetupView *view = makeView(world);
    // The lookup goes by type and object name and gives null when nothing matches, so a renamed
    // widget in SetupView has to be renamed here too.
    view->findChild<DownloadSources *>(QStringLiteral("chooseSources"))->setOpen(true);
    return view;
}

VOXLARK_SHOT("setup-choose-low-space", QSize(900, 760))
{
    auto *world = new SetupWorld;
    // 2,400,000,000 bytes; the qint64 comes first because the product exceeds a 32-bit int.
    return makeView(world, std::optional<qint64>(qint64(2400) * 1000 * 1000));
}

VOXLARK_SHOT("setup-custom", QSize(900, 760))
{
    auto *world = new SetupWorld;
    // Installed before the view is built, so the app already knows the model when the view first
    // reads its state.
    world->installSpeechModel(QStringLiteral("sherpa-onnx-streaming-zipformer-zh-int8-2025-06-30"),
                              {QStringLiteral("encoder.onnx"), QStringLiteral("decoder.onnx"),
                               QStringLiteral("joiner.onnx"), QStringLiteral("tokens.txt")});
    SetupView *view = makeView(world, std::optional<qint64>(qint64(1800) * 1000 * 1000));
    view->findChild<QAbstractButton *>(QStringLiteral("customize"))->click();
    return view;
}

VOXLARK_SHOT("setup-progress", QSize(900, 620))
{
    auto *world = new SetupWorld;
    const CatalogModel &model = ModelCatalog::defaultASR();
    // Files and the queued stall have to be in place before begin(), which may send requests as
    // soon as events run. Only the speech model is served; nothing is added for gguf.
    for (const CatalogModel::File &f : model.files)
        world->server.addFile(world->hubPath(f.path), QByteArray(4096, 'a'));
    // The encoder's transfer stalls after its first bytes.
    world->server.queue(world->hubPath(model.files.front().path), {.cutAfter = 100, .held = true});
    SetupView *view = makeView(world);
    view->begin(model, world->gguf);
    SetupRunner &runner = view->runner();
    shots::waitFor("the first request",
                   [&] { return world->server.count(world->hubPath(model.files.front().path)) > 0; });
    // At least the interval of the first real report (a slower machine only
    // waits longer), so that the figures set here are not held back.
    (void)test::waitUntil([] { return false; }, 150);
    // Set by hand, since the held transfer passes on no more than 100 of the first file's 4096
    // bytes and would never come near 42 percent.
    runner.setProgress(model.name, 0.42);
    runner.setNote(model.name, QStringLiteral("网络中断，重试 2/5…"));
    // The note is set under the speech model's name but read from the first item, so this relies
    // on that model heading the runner's list.
    shots::waitFor("the retry note", [&] { return runner.items().front().note.has_value(); });
    return view;
}

VOXLARK_SHOT("setup-failure", QSize(900, 620))
{
    auto *world = new SetupWorld;
    const CatalogModel &model = ModelCatalog::defaultASR();
    // The folder is named after the very model given to begin(), so the speech files are already
    // there and gguf is what remains to be fetched.
    world->installSpeechModel(model.name, {QStringLiteral("encoder-960ms.onnx"), QStringLiteral("decoder-960ms.onnx"),
                                           QStringLiteral("joiner-960ms.onnx"), QStringLiteral("tokens.txt")});
    SetupView *view = makeView(world);
    view->begin(model, world->gguf); // the server has no such file: HTTP 404
    // This sees only that the run has ended, not how; the failure itself comes from the server
    // having been given no files.
    shots::waitFor("the failed set-up", [&] { return !view->runner().isRunning(); });
    return view;
}
