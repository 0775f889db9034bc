// Shots of the models page of the settings window with both collapsible
// sections open and a speech model downloading from a loopback server that
// holds the transfer part-way: the page's first screen scrolled to the lists,
// and the whole page with a retry note beside the bar.
#include "Shots.h"

#include "models/CatalogModel.h"
#include "models/ModelDownloader.h"
#include "settings/ModelsSettings.h"
#include "settings/TappableHeader.h"
#include "shell/SettingsWindow.h"
#include "state/AppState.h"
#include "state/SpeechModelDownloads.h"
#include "state/UiPrefs.h"
#include "support/EventWait.h"
#include "support/FileTestServer.h"
#include "support/ui/WindowFixture.h"
#include "widgets/WindowPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace lark;

namespace {

// The shot's window asks nothing; dialogs would open on no window.
lark::Presenter &shotPresenter()
{
    static lark::WindowPresenter presenter(nullptr);
    return presenter;
}

struct ModelsWorld {
    test::WindowFixture fixture;
    test::FileTestServer server;
};

void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(int(bytes), 'x'));
}

// `cuts`: how often the transfer breaks before the long wait; 0 keeps the
// connection open and quiet instead. `inWindow`: the page inside the real
// settings window, with all its tabs, rather than alone.
QWidget *modelsPage(int cuts, bool scrollToLists, bool inWindow = false)
{
    auto *world = new ModelsWorld;
    AppConfig config = world->fixture.configFor(test::WindowFixture::Start::oneUser);
    config.storageDirectory.reset();
    config.downloadMirror = world->server.baseUrl() + QStringLiteral("/");
    AppState &app = world->fixture.makeApp(config);
    // A catalogue model installed beside the fixture's own.
    const QString installed = QDir(app.modelsDirectory()).filePath(ModelCatalog::recommended().at(11).name);
    writeFile(installed + QStringLiteral("/model.int8.onnx"), 20'400'000);
    writeFile(installed + QStringLiteral("/tokens.txt"), 74'000);
    app.rescanModels();

    const CatalogModel &entry = ModelCatalog::recommended().front();
    const std::string archive = ("/" + entry.url().toString()).toStdString();
    const int size = 400000;
    world->server.addFile(archive, QByteArray(size, 'a'));
    if (cuts == 0) {
        world->server.queue(archive, {.cutAfter = size * 42 / 100, .held = true});
    } else {
        // Every request of the two attempts breaks, also one that Qt sends
        // again by itself when a connection drops early: the first after 30 %
        // of the file, each later one after 20 % more.
        world->server.queue(archive, {.cutAfter = size * 30 / 100});
        for (int i = 0; i < 6; ++i)
            world->server.queue(archive, {.cutAfter = size * 20 / 100});
    }

    QWidget *shown = nullptr;
    ModelsSettings *page = nullptr;
    if (inWindow) {
        app.prefs().setSettingsTab(QStringLiteral("models"));
        auto *window = new SettingsWindow(app, nullptr);
        page = window->findChild<ModelsSettings *>();
        shown = window;
    } else {
        page = new ModelsSettings(app, shotPresenter());
        shown = page;
    }
    QObject::connect(shown, &QObject::destroyed, qApp,
                     [world] { QTimer::singleShot(0, qApp, [world] { delete world; }); });
    SpeechModelDownloads &downloads = page->downloads();
    downloads.downloader().setRetryWait([](double seconds) { return seconds < 3 ? 1 : 600000; });
    page->installedHeader()->click();
    page->downloadableHeader()->click();
    downloads.download(entry);
    if (cuts == 0)
        shots::waitFor("the download's progress", [&] { return downloads.progress() > 0.4; });
    else
        shots::waitFor("the second retry",
                       [&] { return downloads.retryNote().has_value() && downloads.retryNote()->contains(u'2'); });
    // At least two progress intervals (a slower machine only waits longer),
    // so that the figures shown are the last ones reported.
    (void)test::waitUntil([] { return false; }, 2 * SpeechModelDownloads::progressInterval);
    if (scrollToLists) {
        shown->resize(640, 520);
        shown->show();
        QCoreApplication::processEvents();
        if (auto *area = page->findChild<QScrollArea *>()) {
            const int top = page->installedHeader()->mapTo(area->widget(), QPoint(0, 0)).y();
            area->verticalScrollBar()->setValue(top - 8);
        }
    }
    return shown;
}

} // namespace

VOXLARK_SHOT("settings-models", QSize(640, 520))
{
    return modelsPage(0, true);
}

VOXLARK_SHOT("settings-models-tall", QSize(640, 1480))
{
    return modelsPage(2, false);
}

// The real window at the size it opens with, a download running with its
// retry note.
VOXLARK_SHOT("settings-window-models", QSize(640, 520))
{
    return modelsPage(2, true, true);
}
