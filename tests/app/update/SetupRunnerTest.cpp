/*
 * Drives SetupRunner through whole runs against the local file server and checks item states,
 * notes, progress, requests and the files left on disk. A test queues its faults first (a cut
 * transfer, an error status, a response held open), then starts the runner and lets events run
 * until it stops. Queued faults are used up one per request, after which the server gives the
 * normal body, so running again can succeed. Observers record what the runner announces on the
 * way, since short-lived states and notes are gone by the time it stops.
 */
#include "app/update/SetupFixture.h"
#include "support/FieldLog.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lark;
using State = SetupRunner::State;

namespace lark {
// GoogleTest finds this by argument-dependent lookup, so it must stay in namespace lark. The names
// are indexed by the integer value of the kind, so their order has to match the enumerators; a
// failed state with the message "a" prints as failed(a).
void PrintTo(const SetupRunner::State &s, std::ostream *os)
{
    static const char *names[] = {"pending", "running", "done", "failed"};
    *os << names[int(s.kind)];
    if (!s.message.isEmpty())
        *os << '(' << s.message.toStdString() << ')';
}
} // namespace lark

namespace {

class SetupRunnerTest : public test::SetupFixture {};

// Returns copies, so a list taken inside an observer keeps its values while the runner moves on.
QList<State> states(const SetupRunner &runner)
{
    QList<State> out;
    for (const SetupRunner::Item &item : runner.items())
        out.append(item.state);
    return out;
}

// Every note an item showed, in order, as the runner announced its list.
struct NoteLog {
    QStringList notes;
    explicit NoteLog(SetupRunner &runner)
    {
        // The observer captures this, so the log must not move or end while the runner can still
        // announce changes.
        observe(&runner, &runner, [this, &runner](SetupRunner::Field field) {
            if (field != SetupRunner::Field::Items)
                return;
            // The list is announced for other changes too, so the same note is seen many times.
            // Only a note that differs from the last one recorded is added; one that goes and
            // comes back unchanged counts once.
            for (const SetupRunner::Item &item : runner.items())
                if (item.note && (notes.isEmpty() || notes.last() != *item.note))
                    notes.append(*item.note);
        });
    }
};

} // namespace

TEST(SetupRunnerItems, TitlesAndSizes)
{
    const SetupRunner::Item speech = SetupRunner::asrItem(ModelCatalog::defaultASR());
    EXPECT_EQ(speech.id, QStringLiteral("X-ASR-zh-en-960ms"));
    EXPECT_EQ(speech.title, QStringLiteral("语音识别 · X-ASR-zh-en-960ms"));
    EXPECT_EQ(speech.detail, QStringLiteral("580 MB"));
    EXPECT_EQ(speech.state, State::pending());
    EXPECT_FALSE(speech.note);

    struct Case {
        qint64 size;
        const char *detail;
    };
    // Sizes are whole units of 1048576 bytes, rounded down: 1610612736 is exactly 1536 units, one
    // byte less gives 1535, and 1048575 gives 0.
    for (const Case &c : {Case{1610612736, "1536 MB"}, Case{1610612735, "1535 MB"}, Case{1048575, "0 MB"}}) {
        const LocalLLMModel model{QStringLiteral("a/b"), QStringLiteral("MiniCPM5-2B-Q8_0.gguf"), c.size, {}};
        const SetupRunner::Item item = SetupRunner::llmItem(model);
        // The id is the full file name, the key that setProgress is called with; only the title
        // drops the extension.
        EXPECT_EQ(item.id, QStringLiteral("MiniCPM5-2B-Q8_0.gguf"));
        EXPECT_EQ(item.title, QStringLiteral("本地 AI 评价 · MiniCPM5-2B-Q8_0"));
        EXPECT_EQ(item.detail, QString::fromUtf8(c.detail));
    }
    // Equality covers the message as well as the kind, so the state comparisons below also check
    // the error text.
    EXPECT_NE(State::failed(QStringLiteral("a")), State::failed(QStringLiteral("b")));
    EXPECT_EQ(State::failed(QStringLiteral("a")), State::failed(QStringLiteral("a")));
}

// Both models are on disk before the start, so the runner has to find them itself: the items end
// at progress 1.0 and the server sees no request.
TEST_F(SetupRunnerTest, InstalledModelsAreDoneWithoutADownload)
{
    installHub();
    installGguf();
    SetupRunner runner;
    runner.start(hub, gguf, *app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(states(runner), (QList<State>{State::done(), State::done()}));
    for (const SetupRunner::Item &item : runner.items())
        EXPECT_EQ(item.progress, 1.0);
    EXPECT_TRUE(runner.allDone());
    EXPECT_EQ(runner.readyASR(), hub.name);
    EXPECT_EQ(runner.readyLLM(), gguf.file);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SetupRunnerTest, NothingChosenOnlyRescans)
{
    // These files are written without a rescan, so the state still lists no model. The one listed
    // at the end can only come from the runner.
    touch(QDir(modelsDir()).filePath(hub.name + QStringLiteral("/tokens.txt")));
    for (const char *f : {"encoder-960ms.onnx", "decoder-960ms.onnx", "joiner-960ms.onnx"})
        touch(QDir(modelsDir()).filePath(hub.name + QLatin1Char('/') + QLatin1String(f)));
    ASSERT_TRUE(app->availableModels().isEmpty());
    SetupRunner runner;
    runner.start(std::nullopt, std::nullopt, *app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_TRUE(runner.items().isEmpty());
    // An empty list does not count as all done, although no item is unfinished.
    EXPECT_FALSE(runner.allDone());
    EXPECT_FALSE(runner.readyASR());
    EXPECT_FALSE(runner.readyLLM());
    ASSERT_EQ(app->availableModels().size(), 1); // the closing rescan
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SetupRunnerTest, DownloadsInOrderAndResumesACutConnection)
{
    // The first response stops after 80000 of the encoder's 200000 bytes. The retry must therefore
    // ask for the range starting at byte 80000, not for the whole file.
    server.queue(encoderPath(), {.cutAfter = 80000});
    SetupRunner runner;
    quicken(runner);
    NoteLog log(runner);
    test::FieldLog<SetupRunner> changes(runner);
    runner.start(hub, gguf, *app);
    // The run is marked as running before start returns; otherwise finishes could succeed at once,
    // before any work.
    EXPECT_TRUE(runner.isRunning());
    ASSERT_TRUE(finishes(runner));

    EXPECT_EQ(states(runner), (QList<State>{State::done(), State::done()}));
    EXPECT_TRUE(runner.allDone());
    EXPECT_EQ(runner.readyASR(), hub.name);
    EXPECT_EQ(runner.readyLLM(), gguf.file);
    for (auto it = hubBodies.cbegin(); it != hubBodies.cend(); ++it)
        EXPECT_EQ(readAll(QDir(modelsDir()).filePath(hub.name + QLatin1Char('/') + it.key())), it.value());
    EXPECT_EQ(readAll(ggufFile()), ggufBody);
    ASSERT_EQ(app->availableModels().size(), 1);
    EXPECT_EQ(app->availableModels().front().name, hub.name);

    // The speech model first, the file last; the cut transfer asked for the rest.
    const auto requests = server.requests();
    // Calling front or back on an empty list is undefined, so the test stops here if nothing was
    // requested.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, ggufPath());
    EXPECT_EQ(requests.front().target, encoderPath());
    bool resumed = false;
    for (const auto &r : requests)
        resumed = resumed || (r.target == encoderPath() && r.header("Range") == "bytes=80000-");
    EXPECT_TRUE(resumed);
    // One cut gives exactly one note, and the loop after it checks that the note is cleared once
    // the transfer has succeeded.
    EXPECT_EQ(log.notes, QStringList{QStringLiteral("网络中断，重试 1/5…")});
    for (const SetupRunner::Item &item : runner.items())
        EXPECT_FALSE(item.note);
}

TEST_F(SetupRunnerTest, ProgressReachesTheListAtMostAboutTenTimesASecond)
{
    // The transfer sends its first bytes, then goes quiet until released.
    server.queue(ggufPath(), {.cutAfter = 1000, .held = true});
    SetupRunner runner;
    quicken(runner);
    runner.start(std::nullopt, gguf, *app);
    ASSERT_EVENTUALLY(server.holding(ggufPath()) == 1);
    // The downloader's own report of those bytes has come, and at least its
    // interval has passed since (a slower machine only waits longer).
    ASSERT_EVENTUALLY(runner.items().front().progress > 0);
    (void)test::waitUntil([] { return false; }, 2 * SetupRunner::progressInterval);
    ASSERT_EQ(runner.items().front().state, State::running());
    QList<double> seen;
    // Attached only now, so the downloader's own earlier report is not among the values seen. The
    // state check keeps out the final 1.0, which belongs to a done item.
    observe(&runner, &runner, [&](SetupRunner::Field field) {
        if (field == SetupRunner::Field::Items && runner.items().front().state == State::running())
            seen.append(runner.items().front().progress);
    });
    // Reports 0.001 to 0.200 without returning to the event loop, so a delayed announcement cannot
    // come between them.
    for (int i = 1; i <= 200; ++i)
        runner.setProgress(gguf.file, i / 1000.0);
    // An unknown id has to be ignored. If it reached the list, 0.5 would be the newest value and
    // the wait for 0.2 would fail.
    runner.setProgress(QStringLiteral("no such item"), 0.5);
    // The exact comparison holds because 200 / 1000.0 rounds to the same double as the literal
    // 0.2.
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty() && seen.last() == 0.2; }));
    // 200 reports in one burst: the first at once, the newest when the
    // interval is over, nothing in between.
    EXPECT_LE(seen.size(), 4);
    EXPECT_EQ(seen.front(), 0.001);
    // The transfer stayed open until here, which kept the item running during the burst. Releasing
    // it lets the run end.
    server.release(ggufPath());
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(runner.items().front().state, State::done());
    EXPECT_EQ(runner.items().front().progress, 1.0);
}

TEST_F(SetupRunnerTest, AFailureStopsTheRunAndRunningAgainRetriesIt)
{
    server.queue(encoderPath(), {.status = 404});
    SetupRunner runner;
    quicken(runner);
    runner.start(hub, gguf, *app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(states(runner), (QList<State>{State::failed(QStringLiteral("下载失败（HTTP 404）")), State::pending()}));
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(runner.readyASR());
    EXPECT_FALSE(runner.allDone());
    // The second item was never requested: a failed item ends the run and the rest stay pending.
    EXPECT_EQ(server.count(ggufPath()), 0);

    // Calling run again keeps the list and takes up the failed item, then the pending one.
    runner.run(*app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(states(runner), (QList<State>{State::done(), State::done()}));
    // One request met the 404 and one belongs to the second run, so a 404 is not retried within a
    // run, unlike the 503 and 500 in the next tests.
    EXPECT_EQ(server.count(encoderPath()), 2);
    EXPECT_EQ(runner.readyASR(), hub.name);
}

TEST_F(SetupRunnerTest, TheRetryNoteShowsUntilDataFlowsAgain)
{
    for (int i = 0; i < 3; ++i)
        server.queue(ggufPath(), {.status = 503});
    SetupRunner runner;
    quicken(runner);
    NoteLog log(runner);
    runner.start(std::nullopt, gguf, *app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(log.notes, (QStringList{QStringLiteral("网络中断，重试 1/5…"), QStringLiteral("网络中断，重试 2/5…"),
                                      QStringLiteral("网络中断，重试 3/5…")}));
    EXPECT_EQ(runner.items().front().state, State::done());
    EXPECT_FALSE(runner.items().front().note);
    // Three refusals and one full transfer make 3 + 1 = 4 requests, matching the three notes.
    EXPECT_EQ(server.count(ggufPath()), 4);
}

TEST_F(SetupRunnerTest, AFailedDownloadKeepsItsLastRetryNote)
{
    // Six failures use up the first try and all five retries. With only five queued, the last
    // retry would succeed.
    for (int i = 0; i < 6; ++i)
        server.queue(ggufPath(), {.status = 500});
    SetupRunner runner;
    quicken(runner);
    runner.start(std::nullopt, gguf, *app);
    ASSERT_TRUE(finishes(runner));
    const SetupRunner::Item &item = runner.items().front();
    EXPECT_EQ(item.state, State::failed(QStringLiteral("下载失败（HTTP 500）")));
    // The note stays beside the error, unlike after a success, where it is cleared.
    EXPECT_EQ(item.note, QStringLiteral("网络中断，重试 5/5…"));
    EXPECT_FALSE(QFileInfo::exists(ggufFile()));
}

TEST_F(SetupRunnerTest, CancelPutsTheItemBackAndALaterRunDownloadsIt)
{
    // Holding the response after 1000 bytes keeps the download open, so the cancel is sure to meet
    // an unfinished transfer.
    server.queue(encoderPath(), {.cutAfter = 1000, .held = true});
    SetupRunner runner;
    quicken(runner);
    runner.start(hub, gguf, *app);
    // Without this wait the cancel could come before the request had reached the server.
    ASSERT_TRUE(test::waitUntil([&] { return server.count(encoderPath()) > 0; }));
    runner.run(*app); // already running: nothing happens
    runner.cancel();
    ASSERT_TRUE(finishes(runner));
    // A cancelled item goes back to pending, not to failed, and the second item was not begun.
    EXPECT_EQ(states(runner), (QList<State>{State::pending(), State::pending()}));
    // The download collects its files in a hidden folder named after the model. Cancelling has to
    // remove it along with the bytes already received.
    EXPECT_FALSE(QDir(modelsDir()).exists(QLatin1Char('.') + hub.name + QStringLiteral(".partial")));
    EXPECT_EQ(server.count(ggufPath()), 0);

    runner.run(*app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_TRUE(runner.allDone());
    EXPECT_EQ(readAll(ggufFile()), ggufBody);
}

TEST_F(SetupRunnerTest, AHalfUnpackedModelIsNeverInstalledAndRetryFetchesItAgain)
{
    serveArchive(true);
    SetupRunner runner;
    quicken(runner);
    runner.start(archive, std::nullopt, *app);
    ASSERT_TRUE(finishes(runner));
    // Taken as a copy, because the later run changes the item.
    const State state = runner.items().front().state;
    ASSERT_EQ(state.kind, State::Kind::failed);
    // Only the start is compared, as the rest of the message comes from the unpacking error.
    EXPECT_TRUE(state.message.startsWith(QStringLiteral("解压失败：")));
    EXPECT_FALSE(QFileInfo::exists(QDir(modelsDir()).filePath(archive.name)));
    // The scan must not pick up anything the failed unpacking left behind, under whatever name.
    app->rescanModels();
    EXPECT_TRUE(app->availableModels().isEmpty());

    serveArchive(false);
    runner.run(*app);
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(runner.items().front().state, State::done());
    // One request for each run: the archive that failed to unpack is not used again, and the
    // failure is not retried within its own run.
    EXPECT_EQ(server.count(archivePath()), 2);
    ASSERT_EQ(app->availableModels().size(), 1);
    EXPECT_EQ(app->availableModels().front().name, archive.name);
}

TEST_F(SetupRunnerTest, ANewListAfterACancelIsDownloadedToTheEnd)
{
    // The first list's speech download is under way when a new list with the
    // same model at the same position starts.
    server.queue(encoderPath(), {.cutAfter = 1000, .held = true});
    SetupRunner runner;
    quicken(runner);
    runner.start(hub, gguf, *app);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(encoderPath()) > 0; }));
    runner.cancel();
    // Started straight after the cancel, with no wait, so the old run may still be ending. Its
    // late results must not be taken for the new item, which has the same model and position.
    runner.start(hub, std::nullopt, *app);
    EXPECT_TRUE(runner.isRunning());
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(states(runner), QList<State>{State::done()});
    EXPECT_TRUE(runner.allDone());
    EXPECT_EQ(runner.readyASR(), hub.name);
    EXPECT_FALSE(runner.readyLLM());
    // The GGUF file was only in the first list, so a request for it would mean the old run had
    // gone on.
    EXPECT_EQ(server.count(ggufPath()), 0);
}

TEST_F(SetupRunnerTest, AListStartedWhileTheOldRunIsBusyWaitsForIt)
{
    // The old run is still working (here: it has just marked its first item
    // running) when the new list starts; it must neither leave the new list
    // waiting forever nor change it.
    SetupRunner runner;
    quicken(runner);
    bool replaced = false;
    QList<QList<State>> seen;
    observe(&runner, &runner, [&](SetupRunner::Field field) {
        if (field != SetupRunner::Field::Items)
            return;
        seen.append(states(runner));
        if (!replaced && runner.items().size() == 2 && runner.items().front().state == State::running()) {
            // Set before start, because start announces the new list and can enter this observer
            // again before it returns.
            replaced = true;
            runner.start(std::nullopt, gguf, *app);
            EXPECT_TRUE(runner.isRunning());
            EXPECT_EQ(states(runner), QList<State>{State::pending()});
        }
    });
    runner.start(hub, gguf, *app);
    // Checked without waiting: the first item is marked running inside the outer start call, so
    // the replacement has already happened when that returns.
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(finishes(runner));
    EXPECT_EQ(states(runner), QList<State>{State::done()});
    EXPECT_EQ(readAll(ggufFile()), ggufBody);
    // Nothing of the old list was fetched, and the new list went only
    // through its own states.
    EXPECT_EQ(server.count(encoderPath()), 0);
    const QList<QList<State>> expected{{State::pending(), State::pending()},
                                       {State::running(), State::pending()},
                                       {State::pending()},
                                       {State::running()},
                                       {State::done()}};
    // Progress and notes announce the list without changing a state, so equal neighbours are
    // folded into one before the comparison.
    QList<QList<State>> distinct;
    for (const QList<State> &s : seen)
        if (distinct.isEmpty() || distinct.last() != s)
            distinct.append(s);
    EXPECT_EQ(distinct, expected);
}

TEST_F(SetupRunnerTest, ARunnerDestroyedMidDownloadLeavesNothingBehind)
{
    server.queue(ggufPath(), {.cutAfter = 1000, .held = true});
    auto runner = std::make_unique<SetupRunner>();
    quicken(*runner);
    runner->start(std::nullopt, gguf, *app);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(ggufPath()) > 0; }));
    // Only 1000 of the 300000 bytes have been sent, so the runner goes away in the middle of a
    // transfer while the state and the server live on.
    runner.reset();
    // The cancelled run unwinds on its own; no file is installed. Nothing
    // marks the end of something that must not happen: the events run a
    // while, and a slower machine only makes the check weaker, never red.
    (void)test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(QFileInfo::exists(ggufFile()));
}
