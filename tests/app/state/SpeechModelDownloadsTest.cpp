/*
 * Drives SpeechModelDownloads against the fixture's loopback server and checks what a download, a
 * cancel, a retry, a deletion or a change of folder leaves behind. A typical test queues the
 * server's replies, calls download(), lets the event loop run until downloading() is empty, and
 * then compares the app's model list, its last error, the files on disk and the number of requests
 * served. App, server and the two entries archive and hub come from the base fixture. Replies have
 * to be queued before the request that should meet them: queued ones are used first, later
 * requests get what serveArchive() set up.
 */
#include "state/SpeechModelDownloads.h"
#include "app/update/SetupFixture.h"
#include "audio/ASRModelDetector.h"
#include "state/AppActivity.h"
#include "support/UndeletableEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Downloads of the catalogue's first (archive) entry from the loopback
// server, through the mirror prefix the fixture configures.
class SpeechModelDownloadsTest : public test::SetupFixture {
protected:
    // Belongs to the derived class, so it is destroyed before the base fixture's members, on which
    // it was built. One test resets it early to see what destruction does.
    std::unique_ptr<SpeechModelDownloads> downloads;
    // Counts notifications about the model list, not models. It starts at zero in SetUp, so a test
    // whose setup already rescans must compare with a value taken later.
    int listChanges = 0;

    // The base runs first because the next line dereferences app. Waits are shortened here for the
    // whole suite; a test that needs a long back-off replaces the retry wait afterwards.
    void SetUp() override
    {
        SetupFixture::SetUp();
        downloads = std::make_unique<SpeechModelDownloads>(*app);
        // The callable gets the back-off in seconds and returns the milliseconds really waited, so
        // 1 makes a retry follow almost at once.
        downloads->downloader().setRetryWait([](double) { return 1; });
        downloads->downloader().setInactivityTimeout(2000);
        observe(app.get(), app.get(), [this](AppState::Field field) {
            if (field == AppState::Field::AvailableModels)
                ++listChanges;
        });
    }

    // True once no download is running, whether it succeeded, failed or was cancelled, and also if
    // none was started. Callers therefore check the outcome separately; false means the wait gave
    // up.
    bool ends()
    {
        return test::waitUntil([&] { return !downloads->downloading().has_value(); });
    }

    // Asks the app's list, not the disk: a folder that no scan has seen yet is not listed.
    bool listed(const QString &name) const
    {
        for (const ASRModel &m : app->availableModels())
            if (m.name == name)
                return true;
        return false;
    }

    // A folder the scan takes for a streaming CTC model.
    static void makeModel(const QString &dir)
    {
        // The contents are filler. Enough for the scan, but nothing that could be loaded as a
        // model.
        touch(dir + QStringLiteral("/model.int8.onnx"), QByteArray(100, 'm'));
        touch(dir + QStringLiteral("/tokens.txt"), "a 0\n");
    }

    // Returns a copy, so a test can still read the model's directory after remove() has rescanned
    // and the list no longer holds it.
    std::optional<ASRModel> find(const QString &name) const
    {
        for (const ASRModel &m : app->availableModels())
            if (m.name == name)
                return m;
        return std::nullopt;
    }
};

TEST_F(SpeechModelDownloadsTest, ASuccessfulDownloadRescansAndEndsQuietly)
{
    serveArchive(false);
    ASSERT_FALSE(listed(archive.name));
    downloads->download(archive);
    // Checked before the event loop runs again: download() itself sets the name and the zero
    // progress.
    EXPECT_EQ(downloads->downloading(), archive.name);
    EXPECT_EQ(downloads->progress(), 0.0);
    // One download at a time: a second entry is not started.
    downloads->download(hub);
    EXPECT_EQ(downloads->downloading(), archive.name);
    ASSERT_TRUE(ends());
    EXPECT_TRUE(listed(archive.name));
    EXPECT_FALSE(app->lastError());
    EXPECT_FALSE(downloads->retryNote());
    // Looked at after the end, so it also shows that the refused entry was not kept and started
    // later.
    EXPECT_EQ(server.count(encoderPath()), 0);
}

// The first request gets the queued reply and stops halfway, which leaves time to change the
// configuration in the middle of a transfer. The resumed request gets the whole archive.
TEST_F(SpeechModelDownloadsTest, FolderAndMirrorsAreReadAtTheStartAndTheEndRescansTheFolderOfThen)
{
    serveArchive(false);
    // The transfer sends a little, goes quiet, is cut and resumes.
    server.queue(archivePath(), {.cutAfter = 1000, .held = true});
    const QString first = modelsDir();
    downloads->download(archive);
    // Once a request has arrived, the download has read its mirror and folder. Changing them
    // earlier would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return server.count(archivePath()) > 0; }));
    // Meanwhile the user points the mirror nowhere and picks another folder.
    app->updateConfig([](AppConfig &c) { c.downloadMirror = QStringLiteral("http://127.0.0.1:9/"); });
    const QString second = path(QStringLiteral("other-models"));
    QDir().mkpath(second);
    downloads->chooseModelsFolder(second);
    server.release(archivePath());
    ASSERT_TRUE(ends());
    EXPECT_FALSE(app->lastError());
    // One request that was cut and at least one that resumed. The second reaching this server
    // shows that the old mirror was still in use, since the new one points to another port.
    EXPECT_GE(server.count(archivePath()), 2);
    // Installed where it started, listed from the folder configured now.
    EXPECT_TRUE(QFileInfo(first + QLatin1Char('/') + archive.name).isDir());
    // The closing rescan reads the second folder, which is empty, so a successful install is still
    // not listed.
    EXPECT_FALSE(listed(archive.name));
    EXPECT_EQ(app->modelsDirectory(), second);
}

TEST_F(SpeechModelDownloadsTest, AFailureIsReportedAndNothingIsRescanned)
{
    server.queue(archivePath(), {.status = 404});
    downloads->download(archive);
    ASSERT_TRUE(ends());
    // The words appear twice because the page's prefix is put before a downloader message that
    // begins the same way.
    EXPECT_EQ(app->lastError(), QStringLiteral("下载失败：下载失败（HTTP 404）"));
    EXPECT_EQ(listChanges, 0);
}

TEST_F(SpeechModelDownloadsTest, ACancelledTransferEndsWithoutAMessage)
{
    serveArchive(false);
    // Held after 1000 bytes, the transfer cannot finish by itself before the cancel arrives.
    server.queue(archivePath(), {.cutAfter = 1000, .held = true});
    downloads->download(archive);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(archivePath()) > 0; }));
    downloads->cancel();
    ASSERT_TRUE(ends());
    EXPECT_FALSE(app->lastError());
    EXPECT_FALSE(listed(archive.name));
    EXPECT_FALSE(QFileInfo::exists(modelsDir() + QLatin1Char('/') + archive.name));
}

// With the waits set below, the first 503 is retried after 1 ms, and the second leads to a
// back-off of at least 3 seconds, which becomes 600000 ms. The test cancels inside that wait.
TEST_F(SpeechModelDownloadsTest, TheSecondRetryShowsItsNoteAndACancelDuringTheWaitEndsAtOnce)
{
    server.queue(archivePath(), {.status = 503});
    server.queue(archivePath(), {.status = 503});
    // The first back-off passes at once; the second would last ten minutes.
    downloads->downloader().setRetryWait([](double seconds) { return seconds < 3 ? 1 : 600000; });
    downloads->download(archive);
    ASSERT_TRUE(test::waitUntil([&] { return downloads->retryNote() == QStringLiteral("网络中断，重试 2/5…"); }));
    // The note names the retry still to come: at 2/5 only the original request and the first retry
    // have been sent.
    EXPECT_EQ(server.count(archivePath()), 2);
    downloads->cancel();
    // Far less than the wait: the cancel ends it rather than the timer.
    ASSERT_TRUE(test::waitUntil([&] { return !downloads->downloading(); }, 20000));
    EXPECT_FALSE(app->lastError());
    EXPECT_EQ(server.count(archivePath()), 2);
}

TEST_F(SpeechModelDownloadsTest, DestroyedDuringARetryWaitItEndsTheDownloadSilently)
{
    server.queue(archivePath(), {.status = 503});
    downloads->downloader().setRetryWait([](double) { return 600000; });
    downloads->download(archive);
    ASSERT_TRUE(test::waitUntil([&] { return downloads->retryNote().has_value(); }));
    int heard = 0;
    // Registered after the note has appeared, so that earlier notification is not counted.
    // Whatever is heard from here on comes with the destruction.
    observe(downloads.get(), downloads.get(), [&] { ++heard; });
    downloads.reset();
    // Nothing marks the end of something that must not happen: the events
    // run a while, and a slower machine only makes the check weaker.
    (void)test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(app->lastError());
    // Still the one request answered with 503: the pending retry died with the object.
    EXPECT_EQ(server.count(archivePath()), 1);
}

TEST_F(SpeechModelDownloadsTest, TheNextProgressReportClearsTheRetryNote)
{
    serveArchive(false);
    server.queue(archivePath(), {.status = 503});
    // Collects every change of the note, with "-" for no note. The 503 sets 1/5, the next request
    // delivers progress and clears it, and the exact comparison also rules out repeated
    // notifications.
    QStringList notes;
    observe(downloads.get(), downloads.get(), [&](SpeechModelDownloads::Field field) {
        if (field == SpeechModelDownloads::Field::RetryNote)
            notes.append(downloads->retryNote().value_or(QStringLiteral("-")));
    });
    downloads->download(archive);
    ASSERT_TRUE(ends());
    EXPECT_EQ(notes, (QStringList{QStringLiteral("网络中断，重试 1/5…"), QStringLiteral("-")}));
    EXPECT_TRUE(listed(archive.name));
    // The progress keeps its last value after the end; only a new download puts it back to zero.
    EXPECT_GT(downloads->progress(), 0.0);
}

// The first download leaves as much behind as possible: a 503 that raises a note, then a 404 that
// ends it with an error. The archive is served only after both replies are used up.
TEST_F(SpeechModelDownloadsTest, ANewDownloadStartsFromZeroWithoutTheOldNote)
{
    server.queue(archivePath(), {.status = 503});
    server.queue(archivePath(), {.status = 404});
    downloads->download(archive);
    ASSERT_TRUE(ends());
    ASSERT_TRUE(app->lastError());
    serveArchive(false);
    downloads->download(archive);
    // No events have run since download(), so these values come from the start itself and not from
    // a first report.
    EXPECT_EQ(downloads->progress(), 0.0);
    EXPECT_FALSE(downloads->retryNote());
    ASSERT_TRUE(ends());
    EXPECT_TRUE(listed(archive.name));
}

// --- deleting

TEST_F(SpeechModelDownloadsTest, TheSetupAndTheModelsPageNeverFetchOneModelTwiceAtATime)
{
    serveArchive(false);
    // Setup and the models page refuse with the same text; only the page puts its own prefix
    // before it.
    const QString running = AppActivity::downloadRunningMessage.arg(archive.name);
    SetupRunner runner;
    quicken(runner);

    // The models page first: setup's item for the same model is refused ...
    server.queue(archivePath(), {.cutAfter = 1000, .held = true});
    downloads->download(archive);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(archivePath()) > 0; }));
    // The activity object belongs to the app, which is how page and setup learn of each other's
    // downloads.
    EXPECT_TRUE(AppActivity::of(*app).isDownloadingModel(archive.name));
    runner.start(archive, std::nullopt, *app);
    ASSERT_TRUE(finishes(runner));
    ASSERT_EQ(runner.items().size(), 1);
    EXPECT_EQ(runner.items()[0].state, SetupRunner::State::failed(running));
    // ... and its retry, once the page's download is in, finds the model.
    server.release(archivePath());
    ASSERT_TRUE(ends());
    EXPECT_FALSE(app->lastError());
    EXPECT_FALSE(AppActivity::of(*app).isDownloadingModel(archive.name));
    EXPECT_TRUE(listed(archive.name));
    // Running the same runner again retries its failed item. The model is installed by now, so the
    // item completes.
    runner.run(*app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_TRUE(runner.allDone());

    // Setup first: the page's download of the same model is refused.
    ASSERT_TRUE(QDir(modelsDir() + QLatin1Char('/') + archive.name).removeRecursively());
    app->rescanModels();
    server.queue(archivePath(), {.cutAfter = 1000, .held = true});
    // The first half already made requests for this path, so only a higher count shows that
    // setup's own transfer has begun.
    const int before = server.count(archivePath());
    runner.start(archive, std::nullopt, *app);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(archivePath()) > before; }));
    downloads->download(archive);
    EXPECT_FALSE(downloads->downloading());
    EXPECT_EQ(app->lastError(), QStringLiteral("下载失败：") + running);
    // Cancelling the held transfer must also release the claim on the model, otherwise the page's
    // download below would be refused again.
    runner.cancel();
    ASSERT_TRUE(finishes(runner));
    EXPECT_FALSE(AppActivity::of(*app).isDownloadingModel(archive.name));

    // Clears the refusal's message, so that the check after the download sees only new errors.
    app->setLastError(std::nullopt);
    downloads->download(archive);
    ASSERT_TRUE(ends());
    EXPECT_FALSE(app->lastError());
    EXPECT_TRUE(listed(archive.name));
}

TEST_F(SpeechModelDownloadsTest, DeletingRemovesTheFolderAndRescans)
{
    installHub();
    const std::optional<ASRModel> model = find(hub.name);
    ASSERT_TRUE(model);
    EXPECT_TRUE(downloads->canRemove(*model));
    EXPECT_TRUE(downloads->remove(*model));
    EXPECT_FALSE(QFileInfo::exists(model->directory));
    EXPECT_FALSE(listed(hub.name));
    EXPECT_FALSE(app->lastError());
}

TEST_F(SpeechModelDownloadsTest, DeletingNeverFollowsALinkOutOfTheModelFolder)
{
    // Outside the models folder: a folder and a file that links point to.
    const QString outside = path(QStringLiteral("outside"));
    touch(outside + QStringLiteral("/keep/precious.bin"), "precious");
    touch(outside + QStringLiteral("/keep.txt"), "keep");

    // A model holding links to both.
    const QString inner = modelsDir() + QStringLiteral("/with-links");
    makeModel(inner);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep"), inner + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), inner + QStringLiteral("/linked-file")));
    // A model whose folder is itself a link to a model elsewhere.
    const QString real = outside + QStringLiteral("/real-model");
    makeModel(real);
    const QString linked = modelsDir() + QStringLiteral("/linked-model");
    ASSERT_TRUE(QFile::link(real, linked));
    app->rescanModels();

    // In the first case a real folder goes together with the links inside it; in the second only
    // the link goes. Both count as successful deletions, and the targets must stay whole.
    for (const QString &name : {QStringLiteral("with-links"), QStringLiteral("linked-model")}) {
        const std::optional<ASRModel> model = find(name);
        ASSERT_TRUE(model) << name.toStdString();
        EXPECT_TRUE(downloads->remove(*model)) << name.toStdString();
        EXPECT_FALSE(listed(name));
    }
    EXPECT_FALSE(QFileInfo::exists(inner));
    // Asks about the entry itself. An exists() check follows the link and would also be false for
    // one left dangling.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep/precious.bin")), "precious");
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), "keep");
    EXPECT_TRUE(QFileInfo(real + QStringLiteral("/model.int8.onnx")).isFile());
    EXPECT_TRUE(QFileInfo(real + QStringLiteral("/tokens.txt")).isFile());
}

TEST_F(SpeechModelDownloadsTest, AFailedDeletionIsReportedAndTheListStays)
{
    installHub();
    const std::optional<ASRModel> model = find(hub.name);
    ASSERT_TRUE(model);
    // Lives to the end of the test, so the entry stays stuck while the checks below run.
    test::UndeletableEntry stuck(model->directory);
    if (!stuck.works())
        GTEST_SKIP() << "this system lets every entry be deleted";
    // Taken here because installing the model may already have changed the list.
    const int before = listChanges;
    EXPECT_FALSE(downloads->remove(*model));
    ASSERT_TRUE(app->lastError());
    EXPECT_TRUE(app->lastError()->startsWith(QStringLiteral("删除失败：")));
    // Longer than the bare prefix: some reason must follow, whose wording the test leaves open.
    EXPECT_GT(app->lastError()->size(), QStringLiteral("删除失败：").size());
    EXPECT_EQ(listChanges, before);
    EXPECT_TRUE(listed(hub.name));
}

TEST_F(SpeechModelDownloadsTest, TheModelsFolderItselfAndModelsDuringPracticeAreNotDeleted)
{
    // The models folder is itself a model, with another one inside.
    makeModel(modelsDir());
    // Has to come after makeModel(), which only writes files: find() reads the app's list, and the
    // test does not rescan by itself.
    installHub();
    const std::optional<ASRModel> root = find(QFileInfo(modelsDir()).fileName());
    const std::optional<ASRModel> inner = find(hub.name);
    ASSERT_TRUE(root);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(downloads->isModelsFolder(*root));
    EXPECT_FALSE(downloads->isModelsFolder(*inner));
    EXPECT_FALSE(downloads->canRemove(*root));
    // remove() refuses by itself and does not rely on the caller having asked canRemove().
    EXPECT_FALSE(downloads->remove(*root));
    EXPECT_TRUE(QFileInfo(modelsDir() + QStringLiteral("/tokens.txt")).isFile());

    bool busy = true;
    // The lambda captures the flag by reference, so clearing it below ends the practice without
    // installing a new test.
    app->setIsBusy([&] { return busy; });
    EXPECT_FALSE(downloads->canRemove(*inner));
    EXPECT_FALSE(downloads->remove(*inner));
    EXPECT_TRUE(QFileInfo(inner->directory).isDir());
    busy = false;
    EXPECT_TRUE(downloads->remove(*inner));
    EXPECT_FALSE(app->lastError());
}

// --- the models folder

TEST_F(SpeechModelDownloadsTest, ChoosingAFolderRescansItAndMovesNothing)
{
    installHub();
    const QString defaultFolder = modelsDir();
    const QString other = path(QStringLiteral("elsewhere"));
    makeModel(other + QStringLiteral("/other-model"));

    downloads->chooseModelsFolder(other);
    EXPECT_EQ(app->config().modelsDirectory, other);
    // Read back through the store: the choice is saved at once, not only held in memory.
    EXPECT_EQ(app->configStore().load().modelsDirectory, other);
    EXPECT_TRUE(listed(QStringLiteral("other-model")));
    EXPECT_FALSE(listed(hub.name));
    EXPECT_TRUE(QFileInfo(defaultFolder + QLatin1Char('/') + hub.name).isDir());

    downloads->chooseModelsFolder(std::nullopt);
    // Going back to the default clears the setting; the default folder's path is not written into
    // it.
    EXPECT_FALSE(app->config().modelsDirectory);
    EXPECT_EQ(modelsDir(), defaultFolder);
    EXPECT_TRUE(listed(hub.name));
    EXPECT_FALSE(listed(QStringLiteral("other-model")));
    EXPECT_TRUE(QFileInfo(other + QStringLiteral("/other-model/tokens.txt")).isFile());
}

} // namespace
