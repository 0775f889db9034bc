/*
 * Gives a test an application state whose two mirror settings point at a local server, and fills
 * that server with predictable bodies for the speech model and the GGUF file. SetUp has to run
 * before a runner starts, because it creates the state and registers those bodies; the archive is
 * served only after serveArchive. Tests use the path helpers to queue faults and count requests
 * under the same targets the bodies are registered with. The install helpers write the same bodies
 * straight to disk, for runs that begin with the models present.
 */
#pragma once
// An application state over temporary folders whose downloads go to a
// loopback file server: the default speech model's hub files, a small GGUF
// file and a release archive, with retries that wait a millisecond.
#include "app/state/AppStateFixture.h"
#include "llm/LocalLLM.h"
#include "models/CatalogModel.h"
#include "models/ModelDownloader.h"
#include "support/ArchiveFixtures.h"
#include "support/EventWait.h"
#include "support/FileTestServer.h"
#include "update/SetupRunner.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <memory>

namespace lark::test {

class SetupFixture : public AppStateFixture {
protected:
    FileTestServer server;
    // Null until SetUp. Declared after the server, so it is destroyed first and the server
    // outlives it.
    std::unique_ptr<AppState> app;
    CatalogModel hub = ModelCatalog::defaultASR();
    // The small streaming archive of the catalogue.
    CatalogModel archive = ModelCatalog::recommended().front();
    LocalLLMModel gguf{QStringLiteral("test/Tiny-GGUF"), QStringLiteral("Tiny-Q8_0.gguf"), 300000,
                       QStringLiteral("测试模型")};
    QMap<QString, QByteArray> hubBodies;
    QByteArray ggufBody;

    void SetUp() override
    {
        app = makeState();
        AppConfig c = app->config();
        c.hfMirror = server.baseUrl();
        // The closing slash lets an archive's whole URL follow as the request path, the form
        // archivePath builds.
        c.downloadMirror = server.baseUrl() + QStringLiteral("/");
        app->setConfig(c);
        char seed = 1;
        for (const CatalogModel::File &f : hub.files) {
            // The seed grows by one for each file, so bodies of equal size still differ and a
            // mix-up shows when they are compared.
            const QByteArray body = pattern(f.path.startsWith(u"encoder") ? 200000 : 3000, seed++);
            hubBodies[f.path] = body;
            server.addFile(hubPath(f.path), body);
        }
        ggufBody = pattern(int(gguf.size), 9);
        server.addFile(ggufPath(), ggufBody);
    }

    static QByteArray pattern(int size, char seed)
    {
        QByteArray b(size, Qt::Uninitialized);
        // With seed 1 the bytes run 1, 32, 63. As 31 is odd, the sequence repeats only after 256
        // bytes, so a body continued at a wrong offset differs unless the shift is a multiple of
        // 256.
        for (int i = 0; i < size; ++i)
            b[i] = char((i * 31 + seed) & 0xff);
        return b;
    }

    std::string hubPath(const QString &file) const
    {
        return ("/" + hub.repo + "/resolve/main/" + hub.repoDirectory + "/" + file).toStdString();
    }
    std::string encoderPath() const { return hubPath(hub.files.front().path); }
    std::string ggufPath() const { return ("/" + gguf.repo + "/resolve/main/" + gguf.file).toStdString(); }
    std::string archivePath() const { return ("/" + archive.url().toString()).toStdString(); }

    // The archive of `archive` with a transducer the model scan recognises;
    // `truncated` cuts it so that unpacking fails half-way.
    void serveArchive(bool truncated)
    {
        const QString file = path(QStringLiteral("archive.tar.bz2"));
        std::vector<ArchiveEntry> entries;
        for (const char *name : {"encoder.int8.onnx", "decoder.onnx", "joiner.int8.onnx", "tokens.txt"})
            entries.push_back({archive.name + QLatin1Char('/') + QLatin1String(name), pattern(60000, 3)});
        writeTarBz2(file, entries);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        if (truncated)
            bytes = bytes.left(bytes.size() / 2);
        // Both variants share one path but carry different tags, so the whole archive can be told
        // from the cut one.
        server.addFile(archivePath(), bytes, truncated ? "\"cut\"" : "\"v2\"");
    }

    QString modelsDir() const { return app->modelsDirectory(); }
    QString ggufFile() const { return LocalLLM::modelPath(gguf.file, app->configStore().directory()); }

    void installHub() const
    {
        for (auto it = hubBodies.cbegin(); it != hubBodies.cend(); ++it)
            touch(QDir(modelsDir()).filePath(hub.name + QLatin1Char('/') + it.key()), it.value());
        // The state keeps its own list of models, so files written directly to disk appear in it
        // only after a rescan.
        app->rescanModels();
    }
    void installGguf() const { touch(ggufFile(), ggufBody); }

    // Retries wait a millisecond and a silent server is given up quickly.
    static void quicken(SetupRunner &runner)
    {
        for (ModelDownloader *d : {&runner.asrDownloader(), &runner.llmDownloader()}) {
            d->setRetryWait([](double) { return 1; });
            d->setInactivityTimeout(2000);
        }
    }

    // False if the runner is still busy when the wait gives up. True says only that the run ended,
    // not that it succeeded, so callers check the states afterwards.
    static bool finishes(SetupRunner &runner)
    {
        return waitUntil([&] { return !runner.isRunning(); });
    }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace lark::test
