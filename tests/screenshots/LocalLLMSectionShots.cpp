// Shots of the local model section of the models page, at the settings
// window's width: with no model file, with installed files while a download
// waits to retry after a cut connection, and with the custom download open
// and filled in. Downloads go to a loopback file server.
#include "Shots.h"

#include "llm/LocalLLM.h"
#include "models/ModelDownloader.h"
#include "settings/LocalLLMSection.h"
#include "state/AppState.h"
#include "state/LocalModelFiles.h"
#include "support/EventWait.h"
#include "support/FileTestServer.h"
#include "support/ui/WindowFixture.h"
#include "widgets/WindowPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace lark;

namespace {

// The shot's window asks nothing; dialogs would open on no window.
lark::Presenter &shotPresenter()
{
    static lark::WindowPresenter presenter(nullptr);
    return presenter;
}

struct Setup {
    bool installed = false;
    bool downloading = false;
    bool customOpen = false;
};

void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.resize(size);
}

QWidget *section(const Setup &setup)
{
    auto *fixture = new test::WindowFixture;
    auto *server = new test::FileTestServer;
    AppConfig config = fixture->configFor(test::WindowFixture::Start::oneUser);
    config.hfMirror = server->baseUrl();
    AppState &app = fixture->makeApp(config);
    const QString folder = LocalLLM::directory(app.configStore().directory());
    if (setup.installed) {
        writeFile(QDir(folder).filePath(LocalLLM::recommended().front().file), 2679710688);
        writeFile(QDir(folder).filePath(QStringLiteral("Llama-3.2-3B-Instruct-Q6_K_L.gguf")), 2743321824);
    }

    auto files = LocalModelFiles::create(app, [] {});
    // The back-off after the cut lasts long enough for the picture.
    files->downloader().setRetryWait([](double) { return 60000; });
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *content = new LocalLLMSection(app, shotPresenter(), files);
    content->setReveal([](const QString &) {});
    layout->addWidget(content);
    layout->addStretch(1);

    if (setup.customOpen) {
        content->setCustomOpen(true);
        content->findChild<QLineEdit *>(QStringLiteral("llmCustomRepo"))
            ->setText(QStringLiteral("Qwen/Qwen3-1.7B-GGUF"));
        content->findChild<QLineEdit *>(QStringLiteral("llmCustomFile"))
            ->setText(QStringLiteral("Qwen3-1.7B-Q8_0.gguf"));
    }
    if (setup.downloading) {
        const LocalLLMModel model = LocalLLM::recommended().at(2);
        const std::string target = ("/" + model.repo + "/resolve/main/" + model.file).toStdString();
        server->addFile(target, QByteArray(400000, 'q'));
        // Cut after a little more than a third: the bar stops there and the
        // note waits for the retry.
        server->queue(target, {.cutAfter = 150000});
        auto *download = content->findChild<QWidget *>(QStringLiteral("llmRow:") + model.file)
                             ->findChild<QPushButton *>(QStringLiteral("download"));
        download->click();
        shots::waitFor("the retry note", [&] { return files->llmRetryNote().has_value(); });
    }
    QObject::connect(page, &QObject::destroyed, qApp, [fixture, server, files] {
        files->cancel();
        QTimer::singleShot(0, qApp, [fixture, server] {
            delete server;
            delete fixture;
        });
    });
    return page;
}

} // namespace

VOXLARK_SHOT("local-llm-empty", QSize(640, 0))
{
    return section({});
}

VOXLARK_SHOT("local-llm-installed-downloading", QSize(640, 0))
{
    return section({.installed = true, .downloading = true});
}

VOXLARK_SHOT("local-llm-custom-open", QSize(640, 0))
{
    return section({.installed = true, .customOpen = true});
}
