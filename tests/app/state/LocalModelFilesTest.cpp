/*
 * Drives LocalModelFiles through downloads, imports and deletions of model files, against a local
 * HTTP server and a config folder of the test's own. The fixture points the mirror setting at that
 * server and passes a callback that records each stop of the model server. Tests either run a
 * returned task to its end at once, or hold it while they cancel, change a setting or start a
 * second operation, and finish it afterwards. Results are read from the files on disk, the
 * installed list, the last error and the requests the server counted. The list is read at
 * creation, so tests that need files listed beforehand write them first and create the object
 * again.
 */
#include "state/LocalModelFiles.h"
#include "app/state/AppStateFixture.h"
#include "llm/LocalLLM.h"
#include "models/DownloadRetry.h"
#include "models/ModelDownloader.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakePresenter.h"
#include "support/FileSizeLimit.h"
#include "support/FileTestServer.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::utf8;
using test::FileSizeLimit;
using test::runTask;
using test::waitUntil;

namespace {

// Since 13 is odd, the bytes repeat only every 256 positions: with seed 3 they run 3, 16, 29 and
// so on. A piece of 1000 bytes lost or written twice shifts the rest by a non-multiple of 256, so
// comparing contents catches it. Different seeds give files that differ at every position.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + seed) & 0xff);
    return b;
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LocalModelFilesTest : public test::AppStateFixture {
protected:
    test::FileTestServer server;
    test::FakePresenter presenter;
    std::unique_ptr<AppState> app;
    std::shared_ptr<LocalModelFiles> files;
    // Each stop of the local server, with whether the file to delete was
    // still there at that moment.
    QList<bool> stops;
    // Set by the deletion tests before they call deleteLLM; the stop callback looks this path up
    // at the moment it runs.
    QString deleting;
    // A recommended model, served with another size than it should have.
    LocalLLMModel recommended = LocalLLM::recommended().at(1);
    // Served under both the recommended and the custom path, so one body is wrong for a download
    // that expects a size and right for one that passes 0.
    QByteArray body = pattern(300000, 3);

    void SetUp() override
    {
        // A value inherited from the surrounding environment must not influence the model paths;
        // the one test that needs the variable sets it itself.
        qunsetenv("LARK_LLM_MODEL");
        app = makeState();
        AppConfig c = app->config();
        c.hfMirror = server.baseUrl();
        app->setConfig(c);
        files = LocalModelFiles::create(*app, [this] { stops.append(QFileInfo::exists(deleting)); });
        // Replaces the wait between attempts with a minimal one, so a test with a cut connection
        // does not sit through real pauses.
        files->downloader().setRetryWait([](double) { return 1; });
        // Kept above the longest stall a test queues (800 ms), so a stalled answer is not taken
        // for a dead connection.
        files->downloader().setInactivityTimeout(2000);
        server.addFile(hubPath(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf")), body);
        server.addFile(hubPath(recommended.repo, recommended.file), body);
    }
    void TearDown() override
    {
        // Releases the object while the app and the server still exist. No event loop runs after
        // this, so the deferred deletions it leaves behind have to be delivered by hand.
        files.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // For test/Tiny-GGUF and Tiny.gguf this gives /test/Tiny-GGUF/resolve/main/Tiny.gguf. The same
    // path serves to add a file, queue a special answer and count requests.
    static std::string hubPath(const QString &repo, const QString &file)
    {
        return ("/" + repo + "/resolve/main/" + file).toStdString();
    }
    QString llm(const QString &name) const { return LocalLLM::modelPath(name, configDir()); }
    // No error and an empty message look alike here; tests that must tell them apart ask
    // lastError() directly.
    QString error() const { return app->lastError().value_or(QString()); }
};

} // namespace

TEST_F(LocalModelFilesTest, ReadsTheInstalledListWhenMade)
{
    touch(llm(utf8("b.gguf")), "bb");
    touch(llm(utf8("a.GGUF")), "a");
    touch(llm(utf8("notes.txt")), "n");
    // The fixture's own object was made before these files existed, so a second one is needed to
    // see them. The text file is left out, and the upper-case extension still counts.
    const auto made = LocalModelFiles::create(*app, [] {});
    EXPECT_EQ(made->llmFiles(), (QList<LocalLLMFile>{{utf8("a.GGUF"), 1}, {utf8("b.gguf"), 2}}));
    EXPECT_FALSE(made->isBusy());
}

TEST_F(LocalModelFilesTest, ValidityOfTheCustomFields)
{
    const struct {
        const char *repo;
        const char *file;
        bool valid;
    } cases[] = {
        {"Qwen/Qwen3-1.7B-GGUF", "Qwen3-1.7B-Q8_0.gguf", true},
        {" \tQwen/Qwen3-GGUF\u3000", "\u00a0Qwen3.gguf\t ", true}, // spaces, tabs, ideographic spaces trimmed
        {"/Qwen//Qwen3-GGUF/", "x.gguf", true},                    // leading, doubled, trailing "/"
        {"o/r", "MODEL.GGUF", true},                               // any case
        {"o/r", "a#b?c%d.gguf", true},
        {"Qwen/Qwen3 GGUF", "x.gguf", false}, // an ordinary space inside
        {"Qwen", "x.gguf", false},            // owner only
        {"a/b/c", "x.gguf", false},           // three segments
        {"", "x.gguf", false},
        {"o/r", "dir/x.gguf", false},
        {"o/r", "x.bin", false},
        {"o/r", "x.gguf.part", false},
        {"o/r", "", false},
        {"o/r", "x.gguf\n", false}, // a line break is not trimmed
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalModelFiles::customFileValid(utf8(c.repo), utf8(c.file)), c.valid) << c.repo << " | " << c.file;
    // Trimming stops at the first character it does not accept. The final line break is such a
    // character, so the ideographic space before it stays as well.
    EXPECT_EQ(LocalModelFiles::trimmed(utf8("\t\u2003 a b\u3000\n")), utf8("a b\u3000\n"));
}

TEST_F(LocalModelFilesTest, ARecommendedModelOfAnotherSizeFailsAsASizeMismatch)
{
    // A non-zero size is held against what the server delivers, here 300000 bytes; the mismatch
    // leaves neither a file nor a list entry.
    runTask(files->downloadLLM(recommended.repo, recommended.file, recommended.size));
    EXPECT_EQ(error(), utf8("下载失败：") + ModelDownloadError::sizeMismatch(recommended.size, body.size()).message());
    EXPECT_FALSE(files->isBusy());
    EXPECT_FALSE(QFileInfo::exists(llm(recommended.file)));
    EXPECT_TRUE(files->llmFiles().isEmpty());
}

TEST_F(LocalModelFilesTest, ACustomDownloadTrimsItsFieldsAndTakesAnySize)
{
    touch(llm(utf8("Tiny.gguf")), "an older file");
    QList<std::optional<QString>> busy;
    observe(files.get(), files.get(), [&](LocalModelFiles::Field field) {
        if (field == LocalModelFiles::Field::LlmDownloading)
            busy.append(files->llmDownloading());
    });
    // The ends are trimmed and the empty segments dropped, which leaves test/Tiny-GGUF. The single
    // request counted on that exact path below confirms it.
    runTask(files->downloadLLM(utf8(" \t/test//Tiny-GGUF/\u3000"), utf8("\u00a0Tiny.gguf\t"), 0));
    EXPECT_EQ(error(), QString());
    // The name is announced already trimmed, then cleared, with no further change in between.
    EXPECT_EQ(busy, (QList<std::optional<QString>>{utf8("Tiny.gguf"), std::nullopt}));
    EXPECT_EQ(read(llm(utf8("Tiny.gguf"))), body);
    EXPECT_EQ(files->llmFiles(), (QList<LocalLLMFile>{{utf8("Tiny.gguf"), body.size()}}));
    EXPECT_EQ(server.count(hubPath(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf"))), 1);
}

TEST_F(LocalModelFilesTest, TheMirrorIsReadWhenTheDownloadStarts)
{
    // The address is formed from the setting at the start; a later change
    // does not reach the running download.
    server.queue(hubPath(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf")), {.stallMs = 300});
    // The call runs up to its first wait before it returns, so the address is fixed before the
    // setting changes below. The stall keeps the answer open meanwhile.
    auto task = files->downloadLLM(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf"), 0);
    AppConfig c = app->config();
    c.hfMirror = utf8("http://127.0.0.1:9");
    app->setConfig(c);
    runTask(std::move(task));
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(read(llm(utf8("Tiny.gguf"))), body);
}

TEST_F(LocalModelFilesTest, AnAddressThatCannotBeFormedFailsAsADownloadError)
{
    AppConfig c = app->config();
    // The bracket is never closed, so no valid host can be read from the address. The failure
    // comes before any request, and the message quotes the whole address as it was put together.
    c.hfMirror = utf8("http://[bad");
    app->setConfig(c);
    runTask(files->downloadLLM(utf8("o/r"), utf8("x.gguf"), 0));
    EXPECT_EQ(error(), utf8("下载失败：下载地址无效：http://[bad/o/r/resolve/main/x.gguf"));
    EXPECT_FALSE(files->isBusy());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LocalModelFilesTest, CancellingEndsWithoutAMessage)
{
    // The answer stops after 1000 bytes and stays open, so the download cannot finish before
    // cancel() is called.
    server.queue(hubPath(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf")), {.cutAfter = 1000, .held = true});
    auto task = files->downloadLLM(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf"), 0);
    ASSERT_TRUE(waitUntil([&] { return files->llmProgress() > 0; }));
    EXPECT_EQ(files->llmDownloading(), utf8("Tiny.gguf"));
    files->cancel();
    // Cancelling only asks for the end; the task still has to be run out before its cleanup can be
    // checked.
    runTask(std::move(task));
    EXPECT_FALSE(app->lastError());
    EXPECT_FALSE(files->isBusy());
    EXPECT_FALSE(QFileInfo::exists(llm(utf8("Tiny.gguf"))));
    EXPECT_TRUE(files->llmFiles().isEmpty());
}

TEST_F(LocalModelFilesTest, TheRetryNoteShowsUntilTheNextProgress)
{
    // Every note as it was set, with whether a download was running then.
    QList<std::pair<std::optional<QString>, bool>> notes;
    observe(files.get(), files.get(), [&](LocalModelFiles::Field field) {
        if (field == LocalModelFiles::Field::LlmRetryNote)
            notes.append({files->llmRetryNote(), files->isBusy()});
    });
    // Only the first answer is cut. The next attempt gets the whole file, so a single note, 1/5,
    // is expected.
    server.queue(hubPath(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf")), {.cutAfter = 1000, .stallMs = 800});
    runTask(files->downloadLLM(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf"), 0));
    EXPECT_EQ(error(), QString());
    const std::pair<std::optional<QString>, bool> shown{utf8("网络中断，重试 1/5…"), true};
    // True here means the note went away while the download was still running, through new
    // progress and not through its end.
    const std::pair<std::optional<QString>, bool> cleared{std::nullopt, true};
    EXPECT_EQ(notes, (QList<std::pair<std::optional<QString>, bool>>{shown, cleared}));
    EXPECT_EQ(read(llm(utf8("Tiny.gguf"))), body);
}

TEST_F(LocalModelFilesTest, AnImportReplacesAFileOfTheSameName)
{
    touch(llm(utf8("Mine.gguf")), "old");
    files = LocalModelFiles::create(*app, [] {});
    const QString chosen = path(utf8("Downloads/Mine.gguf"));
    const QByteArray bytes = pattern(5000, 8);
    touch(chosen, bytes);
    QList<std::optional<QString>> notes;
    observe(files.get(), files.get(), [&](LocalModelFiles::Field field) {
        if (field == LocalModelFiles::Field::LlmRetryNote)
            notes.append(files->llmRetryNote());
    });
    runTask(files->importLLM(chosen, &presenter));
    EXPECT_EQ(error(), QString());
    // The retry note's field also carries the copying text during an import, and is empty again
    // once the copy ends.
    EXPECT_EQ(notes, (QList<std::optional<QString>>{utf8("正在复制…"), std::nullopt}));
    EXPECT_EQ(files->llmFiles(), (QList<LocalLLMFile>{{utf8("Mine.gguf"), 5000}}));
    EXPECT_EQ(read(llm(utf8("Mine.gguf"))), bytes);
    // The import copies: the chosen file stays where it was.
    EXPECT_EQ(read(chosen), bytes);
    EXPECT_FALSE(files->isBusy());
}

TEST_F(LocalModelFilesTest, ChoosingTheFileTheImportWouldWriteLeavesItIntact)
{
    const QByteArray bytes = pattern(4000, 9);
    touch(llm(utf8("In.gguf")), bytes);
    const QString outside = path(utf8("elsewhere/Env.gguf"));
    touch(outside, bytes);
    qputenv("LARK_LLM_MODEL", outside.toUtf8());
    files = LocalModelFiles::create(*app, [] {});
    // One choice lies in the model folder, the other outside it but named by the variable. Copying
    // either onto itself could destroy it, so both must be refused with their bytes unchanged.
    for (const QString &chosen : {llm(utf8("In.gguf")), outside}) {
        // Cleared for each choice, so that the count of one below belongs to this import alone.
        presenter.questions.clear();
        runTask(files->importLLM(chosen, &presenter));
        EXPECT_EQ(read(chosen), bytes) << chosen.toStdString();
        ASSERT_EQ(presenter.questions.size(), 1);
        EXPECT_EQ(presenter.questions.front().message, utf8("这个模型已经在模型目录里"));
        EXPECT_FALSE(app->lastError());
    }
    // An ASSERT failing above returns before this line; SetUp unsets the variable again for the
    // next test.
    qunsetenv("LARK_LLM_MODEL");
}

TEST_F(LocalModelFilesTest, AFailedImportKeepsTheEarlierFileAndListsNothingHalfCopied)
{
    touch(llm(utf8("Big.gguf")), "earlier");
    files = LocalModelFiles::create(*app, [] {});
    const QList<LocalLLMFile> before = files->llmFiles();
    touch(path(utf8("Downloads/Big.gguf")), pattern(600000, 1));
    touch(path(utf8("Downloads/New.gguf")), pattern(600000, 2));
    {
        // The sources of 600000 bytes are written before the limit applies, so only the copies run
        // into it, at 200000. The limit ends with this block, before the results are checked.
        const FileSizeLimit full(200000);
        runTask(files->importLLM(path(utf8("Downloads/Big.gguf")), &presenter));
        EXPECT_TRUE(error().startsWith(utf8("导入失败：无法写入文件 "))) << error().toStdString();
        runTask(files->importLLM(path(utf8("Downloads/New.gguf")), &presenter));
    }
    EXPECT_EQ(read(llm(utf8("Big.gguf"))), QByteArray("earlier"));
    EXPECT_EQ(LocalLLM::installedFiles(configDir()), before);
    // Hidden files are included, so a partial copy under a dotted name would show up too.
    EXPECT_EQ(QDir(LocalLLM::directory(configDir())).entryList(QDir::Files | QDir::Hidden),
              QStringList{utf8("Big.gguf")});
    EXPECT_FALSE(files->isBusy());
    EXPECT_FALSE(files->llmRetryNote());

    // Clears the write error, so the message checked next can only come from the missing source.
    app->setLastError(std::nullopt);
    runTask(files->importLLM(path(utf8("Downloads/gone.gguf")), &presenter));
    EXPECT_EQ(error(), utf8("导入失败：无法读取文件 ") + path(utf8("Downloads/gone.gguf")) + utf8("：文件不存在"));
}

TEST_F(LocalModelFilesTest, OneOperationAtATime)
{
    server.queue(hubPath(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf")), {.cutAfter = 1000, .held = true});
    auto task = files->downloadLLM(utf8("test/Tiny-GGUF"), utf8("Tiny.gguf"), 0);
    // Busy as soon as the call returns, with no event loop in between; a second operation
    // therefore has no gap to slip into.
    ASSERT_TRUE(files->isBusy());
    touch(path(utf8("Downloads/Other.gguf")), "x");
    // Both calls end without doing anything while the first download is held: no file is copied,
    // no request is sent, and the running name stays.
    runTask(files->importLLM(path(utf8("Downloads/Other.gguf")), &presenter));
    runTask(files->downloadLLM(recommended.repo, recommended.file, recommended.size));
    EXPECT_EQ(files->llmDownloading(), utf8("Tiny.gguf"));
    EXPECT_FALSE(QFileInfo::exists(llm(utf8("Other.gguf"))));
    files->cancel();
    runTask(std::move(task));
    EXPECT_EQ(server.count(hubPath(recommended.repo, recommended.file)), 0);
}

TEST_F(LocalModelFilesTest, DeletingStopsTheServerFirstThenRemovesAndReloads)
{
    touch(llm(utf8("a.gguf")), "aaaa");
    touch(llm(utf8("b.gguf")), "bb");
    files = LocalModelFiles::create(*app, [this] { stops.append(QFileInfo::exists(deleting)); });
    deleting = llm(utf8("a.gguf"));
    files->deleteLLM(files->llmFiles().front());
    // One stop, made while the file was still there: the server lets go of the model before the
    // file is removed.
    EXPECT_EQ(stops, QList<bool>{true});
    EXPECT_FALSE(QFileInfo::exists(deleting));
    EXPECT_EQ(files->llmFiles(), (QList<LocalLLMFile>{{utf8("b.gguf"), 2}}));
    EXPECT_FALSE(app->lastError());
}

TEST_F(LocalModelFilesTest, AFailedDeletionIsReportedAndTheListIsReadAgain)
{
    touch(llm(utf8("a.gguf")), "aaaa");
    touch(llm(utf8("b.gguf")), "bb");
    files = LocalModelFiles::create(*app, [this] { stops.append(QFileInfo::exists(deleting)); });
    // Removed by other means after the list was read; a folder in place of
    // the other one cannot be removed as a file.
    ASSERT_TRUE(QFile::remove(llm(utf8("a.gguf"))));
    ASSERT_TRUE(QFile::remove(llm(utf8("b.gguf"))));
    // Creating a file inside turns b.gguf into a folder that is not empty.
    touch(llm(utf8("b.gguf/inside")), "x");
    deleting = llm(utf8("a.gguf"));
    // The list still holds both names from creation, so its first entry is the file already gone.
    files->deleteLLM(files->llmFiles().at(0));
    EXPECT_EQ(error(), utf8("删除失败：无法删除文件 ") + llm(utf8("a.gguf")) + utf8("：文件不存在"));
    // The reread drops both entries: a.gguf is missing and b.gguf is now a folder.
    EXPECT_TRUE(files->llmFiles().isEmpty());

    app->setLastError(std::nullopt);
    deleting = llm(utf8("b.gguf"));
    // Built by hand because the reread list no longer offers this entry. Only the start of the
    // message is compared, leaving the reason after the path open.
    files->deleteLLM(LocalLLMFile{utf8("b.gguf"), 2});
    EXPECT_TRUE(error().startsWith(utf8("删除失败：无法删除文件 ") + llm(utf8("b.gguf")) + utf8("：")))
        << error().toStdString();
    // The server is stopped on each deletion, even when the file is already gone. The second value
    // is true because the existence check accepts a folder.
    EXPECT_EQ(stops, (QList<bool>{false, true}));
    EXPECT_TRUE(QFileInfo(llm(utf8("b.gguf"))).isDir());
}
