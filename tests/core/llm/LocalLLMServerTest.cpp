/*
 * Drives LocalLLMServer against a fake llama-server that lies beside the test program. The model
 * file doubles as the fake's settings, and the fake records each launch and each termination in
 * files next to it, which launches() and terminated() read back. acquire() starts or joins the
 * child and returns its endpoint, release() gives it back, and after the last release the idle
 * timer or a waiting request for other settings ends the child. The tests check that life cycle,
 * with the key, pid and log files around it, for failed starts, crashes and children left by
 * earlier runs. Much of it happens in the event loop, hence the many waits.
 */
#include "llm/LocalLLMServer.h"
#include "llm/LLMClient.h"
#include "llm/LLMError.h"
#include "llm/LocalLLM.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "support/LogCapture.h"
#include "support/TextFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

using namespace lark;
using lark::test::runTask;
using lark::test::utf8;
using lark::test::waitUntil;

namespace {

// Running, not merely a zombie waiting for whoever adopted it.
bool alive(qint64 pid)
{
    // Signal 0 delivers nothing and just tests whether the process exists. Zero and negative
    // numbers are refused first, since kill would take them for process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(utf8("/proc/") + QString::number(pid) + utf8("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the last one is searched. In "12 (a) b) Z 1" the state letter is two characters after it.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

QString fakeServerFolder()
{
    return QCoreApplication::applicationDirPath();
}

class LocalLLMServerTest : public ::testing::Test {
protected:
    // Declared before server, so the folder exists when the server is built from its path and is
    // removed after the server is gone.
    QTemporaryDir base;
    LocalLLMServer server{base.path()};

    void SetUp() override
    {
        // Fails at once with a clear cause when the fake was not built, instead of in each start.
        ASSERT_TRUE(QFileInfo(fakeServerFolder() + utf8("/llama-server")).isExecutable());
        server.setServerSearchFolders({fakeServerFolder()});
        LocalLLMServer::Timing timing;
        // Short polls keep the tests quick.
        timing.admissionPoll = std::chrono::milliseconds(20);
        timing.startPoll = std::chrono::milliseconds(30);
        timing.startDeadline = std::chrono::milliseconds(10'000);
        server.setTiming(timing);
        // Long enough that no child goes idle in the middle of a test; the idle test sets its own
        // value.
        server.setIdleTimeout(60);
    }

    void TearDown() override
    {
        server.stop();
        // No child outlives its test.
        for (const QString &name : QDir(base.path() + utf8("/llm")).entryList({utf8("*.launches")})) {
            for (const QJsonObject &launch : launches(name.chopped(9))) {
                const qint64 pid = launch.value(utf8("pid")).toInteger();
                EXPECT_TRUE(waitUntil([pid] { return !alive(pid); })) << "child " << pid << " still runs";
            }
        }
    }

    // Without settings the file still holds "{}". That matters because an empty model file counts
    // as missing.
    QString model(const char *file, const QJsonObject &config = {})
    {
        const QString path = base.path() + utf8("/llm/") + utf8(file);
        QDir().mkpath(base.path() + utf8("/llm"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QJsonDocument(config).toJson(QJsonDocument::Compact));
        return path;
    }

    // One JSON object per line, in the order of the launches. The line break at the end yields an
    // empty piece, which is skipped, and a missing file means no launch.
    QList<QJsonObject> launches(const QString &file) const
    {
        QList<QJsonObject> out;
        QFile f(base.path() + utf8("/llm/") + file + utf8(".launches"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.append(QJsonDocument::fromJson(line).object());
        return out;
    }

    // The pids of the children that ended through their signal handler, one per line. A child
    // killed by SIGKILL cannot write here.
    QList<qint64> terminated(const QString &file) const
    {
        QList<qint64> out;
        QFile f(base.path() + utf8("/llm/") + file + utf8(".terminated"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.append(line.toLongLong());
        return out;
    }

    static quint16 port(const LocalEndpoint &e) { return quint16(QUrl(e.baseURL).port()); }
};

} // namespace

TEST_F(LocalLLMServerTest, ConcurrentAcquiresShareOneLaunch)
{
    // The first health probes are answered with 503, which keeps the start under way while the
    // second request joins it.
    model("m.gguf", {{utf8("health_503"), 3}});
    auto first = server.acquire(utf8("m.gguf"), false, nullptr);
    auto second = server.acquire(utf8("m.gguf"), false, nullptr);
    const LocalEndpoint a = runTask(std::move(first));
    const LocalEndpoint b = runTask(std::move(second));
    EXPECT_EQ(a, b);
    // Both requests count as users although they share one child, so it takes two releases before
    // it is idle.
    EXPECT_EQ(server.active(), 2);
    EXPECT_TRUE(a.baseURL.startsWith(utf8("http://127.0.0.1:")) && a.baseURL.endsWith(utf8("/v1")));
    EXPECT_EQ(a.apiKey.size(), 36);
    EXPECT_EQ(a.apiKey, a.apiKey.toUpper());

    const auto started = launches(utf8("m.gguf"));
    ASSERT_EQ(started.size(), 1);
    const QJsonObject launch = started.front();
    const QStringList argv = launch.value(utf8("argv")).toVariant().toStringList();
    // Compared as a whole and in order, so a missing, added or moved argument fails. The alias is
    // the file name without its extension, and the port is the one in the endpoint that callers
    // get.
    const QStringList expected{
        utf8("-m"),
        base.path() + utf8("/llm/m.gguf"),
        utf8("--alias"),
        utf8("m"),
        utf8("--host"),
        utf8("127.0.0.1"),
        utf8("--port"),
        QString::number(port(a)),
        utf8("--api-key-file"),
        server.keyPath(),
        utf8("-c"),
        utf8("16384"),
        utf8("-np"),
        utf8("1"),
        utf8("-ngl"),
        utf8("99"),
        utf8("--jinja"),
        utf8("--reasoning"),
        utf8("off"),
        utf8("--no-webui"),
    };
    EXPECT_EQ(argv, expected);
    // The key reaches the child only through an owner-only file.
    EXPECT_FALSE(argv.join(u' ').contains(a.apiKey));
    EXPECT_EQ(launch.value(utf8("key")).toString(), a.apiKey);
    const int groupAndOthers =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mode as the child saw it when it read the key; the check below covers the file as it is
    // now.
    EXPECT_EQ(launch.value(utf8("keyMode")).toInt() & groupAndOthers, 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(server.keyPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing of our environment is handed on.
    EXPECT_EQ(launch.value(utf8("env")).toArray(), QJsonArray());

    const qint64 pid = launch.value(utf8("pid")).toInteger();
    EXPECT_EQ(LocalLLMServer::runningPID(), pid);
    QFile pidFile(server.pidPath());
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pidFile.readAll(), QByteArray::number(pid));
    QFile log(server.logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray output = log.readAll();
    // Both output channels of the child end in the same log.
    EXPECT_TRUE(output.contains("fake llama-server: loading")) << output.constData();
    EXPECT_TRUE(output.contains("fake llama-server: stderr line")) << output.constData();
}

TEST_F(LocalLLMServerTest, ChatClientTalksToTheChildWithItsKey)
{
    model("Qwen3-4B-Q4_K_M.gguf");
    QNetworkAccessManager session;
    LLMProfile profile = LocalLLM::profile(utf8("Qwen3-4B-Q4_K_M.gguf"), utf8("id"));
    // Thinking is part of the profile and must reach the child as its reasoning setting, which the
    // fake reports in its answer.
    profile.thinking = true;
    LLMClient client(profile, &session, &server);
    EXPECT_EQ(runTask(client.chat(PromptPair(utf8("s"), utf8("u")))), utf8("alias=Qwen3-4B-Q4_K_M reasoning=on"));
    // The callback selects the streaming path, which has to acquire and release the server just
    // like the plain one.
    EXPECT_EQ(runTask(client.chat(PromptPair(utf8("s"), utf8("u")), [](const QString &) {})),
              utf8("alias=Qwen3-4B-Q4_K_M reasoning=on"));
    // Each chat gave the server back at its end, yet the child stayed for the next one: two chats,
    // one launch.
    EXPECT_EQ(server.active(), 0);
    EXPECT_EQ(launches(utf8("Qwen3-4B-Q4_K_M.gguf")).size(), 1);
}

TEST_F(LocalLLMServerTest, IdleStopAfterTheLastReleaseUnlessAcquiredAgain)
{
    model("m.gguf");
    server.setIdleTimeout(1.0);
    const LocalEndpoint first = runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    runTask(server.release());
    // Acquired again within the idle time: the same server, no new launch.
    const LocalEndpoint again = runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    // The same port and key prove that the countdown begun by the release was called off.
    EXPECT_EQ(again, first);
    EXPECT_EQ(launches(utf8("m.gguf")).size(), 1);
    // A release without an acquire leaves the count at 0.
    runTask(server.release());
    // One acquire is open, so the second release is one too many. A count of -1 would make the
    // next user look like none.
    runTask(server.release());
    EXPECT_EQ(server.active(), 0);

    const qint64 pid = launches(utf8("m.gguf")).front().value(utf8("pid")).toInteger();
    // The child records its end itself, so this waits for the signal to have arrived and not just
    // to have been sent.
    ASSERT_TRUE(waitUntil([&] { return !terminated(utf8("m.gguf")).isEmpty(); }));
    EXPECT_EQ(terminated(utf8("m.gguf")), QList<qint64>{pid});
    EXPECT_FALSE(QFile::exists(server.pidPath()));
    EXPECT_FALSE(QFile::exists(server.keyPath()));
    EXPECT_EQ(LocalLLMServer::runningPID(), 0);
}

TEST_F(LocalLLMServerTest, AnotherModelWaitsForTheUsersThenReplacesTheServer)
{
    model("a.gguf");
    const LocalEndpoint a = runTask(server.acquire(utf8("a.gguf"), false, nullptr));
    // The same file with thinking on needs other arguments, so file and thinking together decide
    // whether a running child can be shared.
    auto otherThinking = server.acquire(utf8("a.gguf"), true, nullptr);
    // While a.gguf is in use the other key waits its turn. There is no
    // event to wait for when nothing may happen: the events run for a while,
    // and a slow machine only makes the check weaker, never red.
    (void)waitUntil([] { return false; }, 300);
    EXPECT_FALSE(otherThinking.isReady());
    EXPECT_EQ(launches(utf8("a.gguf")).size(), 1);

    // The last user leaves, which lets the waiting request stop the old child and start its own.
    runTask(server.release());
    const LocalEndpoint b = runTask(std::move(otherThinking));
    EXPECT_NE(port(b), port(a));
    EXPECT_NE(b.apiKey, a.apiKey);
    const auto started = launches(utf8("a.gguf"));
    ASSERT_EQ(started.size(), 2);
    // Tells the second launch from the first, whose reasoning argument is "off".
    EXPECT_TRUE(started[1].value(utf8("argv")).toVariant().toStringList().contains(utf8("on")));
    ASSERT_TRUE(waitUntil([&] { return !terminated(utf8("a.gguf")).isEmpty(); }));
    EXPECT_EQ(terminated(utf8("a.gguf")).front(), started[0].value(utf8("pid")).toInteger());
    // The new holder alone; the count did not carry over from the replaced child.
    EXPECT_EQ(server.active(), 1);
}

TEST_F(LocalLLMServerTest, JoinedAcquirersShareAFailedStart)
{
    model("bad.gguf", {{utf8("exit_at_start"), true}});
    auto first = server.acquire(utf8("bad.gguf"), false, nullptr);
    // Made before the first request is awaited, so it joins the same start and must receive that
    // start's error instead of launching again.
    auto second = server.acquire(utf8("bad.gguf"), false, nullptr);
    const QString expected = utf8("本地模型启动失败，日志见 ") + QFileInfo(server.logPath()).absoluteFilePath();
    // A task is moved into runTask and can be awaited once, so the loop goes over pointers to the
    // two.
    for (auto *task : {&first, &second}) {
        try {
            runTask(std::move(*task));
            ADD_FAILURE() << "the child exits at start";
        } catch (const LLMError &e) {
            EXPECT_EQ(e.kind(), LLMError::Kind::localServer);
            EXPECT_EQ(e.message(), expected);
        }
    }
    // A failed acquire takes no place in the count, so its caller must not release.
    EXPECT_EQ(server.active(), 0);
    EXPECT_EQ(launches(utf8("bad.gguf")).size(), 1);
    QFile log(server.logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("error: failed to load model"));
    ASSERT_TRUE(waitUntil([] { return LocalLLMServer::runningPID() == 0; }));
    EXPECT_FALSE(QFile::exists(server.pidPath()));
    EXPECT_FALSE(QFile::exists(server.keyPath()));
}

TEST_F(LocalLLMServerTest, StartDeadlineStopsTheChild)
{
    model("slow.gguf", {{utf8("never_healthy"), true}});
    // A fresh Timing replaces the fixture's as a whole; a field not set here returns to its
    // default.
    LocalLLMServer::Timing timing;
    timing.startPoll = std::chrono::milliseconds(30);
    // Long enough for the fake to start and answer 503, even under sanitizers.
    timing.startDeadline = std::chrono::milliseconds(3000);
    server.setTiming(timing);
    try {
        runTask(server.acquire(utf8("slow.gguf"), false, nullptr));
        ADD_FAILURE() << "the child never becomes healthy";
    } catch (const LLMError &e) {
        EXPECT_EQ(e.message(), utf8("本地模型启动超时"));
    }
    EXPECT_EQ(server.active(), 0);
    // Giving up must also end the child, or a loading model would go on holding memory that no one
    // uses.
    ASSERT_TRUE(waitUntil([&] { return !terminated(utf8("slow.gguf")).isEmpty(); }));
}

TEST_F(LocalLLMServerTest, MissingModelOrExecutableLaunchesNothing)
{
    QFile log(server.logPath());
    log.open(QIODevice::WriteOnly);
    // A marker from an earlier run. A launch would write its own output to the log, so finding the
    // marker alone at the end shows that none happened and that the old log was kept.
    log.write("previous run");
    log.close();
    model("empty.gguf");
    // Cut to nothing after model() wrote "{}", so the file exists but holds no model.
    QFile::resize(base.path() + utf8("/llm/empty.gguf"), 0);
    for (const char *file : {"missing.gguf", "empty.gguf", "", "../m.gguf"}) {
        try {
            runTask(server.acquire(utf8(file), false, nullptr));
            ADD_FAILURE() << file;
        } catch (const LLMError &e) {
            EXPECT_EQ(e.kind(), LLMError::Kind::localModelMissing) << file;
            EXPECT_EQ(e.message(), LLMError::localModelMissing(utf8(file)).message());
        }
    }
    model("m.gguf");
    QTemporaryDir nowhere;
    // The model is present this time, so the error must come from the search for the executable.
    server.setServerSearchFolders({nowhere.path()});
    try {
        runTask(server.acquire(utf8("m.gguf"), false, nullptr));
        ADD_FAILURE();
    } catch (const LLMError &e) {
        EXPECT_EQ(e.message(), utf8("找不到 llama-server（应用包不完整）"));
    }
    EXPECT_EQ(server.active(), 0);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "previous run");
}

TEST_F(LocalLLMServerTest, ChildThatDiesIsReplacedOnTheNextAcquire)
{
    model("m.gguf");
    const LocalEndpoint first = runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    const qint64 pid = LocalLLMServer::runningPID();
    ::kill(pid_t(pid), SIGKILL);
    // The server learns of the death through the event loop. Acquiring before that could still
    // hand out the dead child's endpoint.
    ASSERT_TRUE(waitUntil([] { return LocalLLMServer::runningPID() == 0; }));
    EXPECT_FALSE(QFile::exists(server.pidPath()));
    // Gives back the place held on the dead child; its death alone does not release a user.
    runTask(server.release());
    const LocalEndpoint second = runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    EXPECT_NE(second.apiKey, first.apiKey);
    EXPECT_EQ(launches(utf8("m.gguf")).size(), 2);
    EXPECT_NE(LocalLLMServer::runningPID(), pid);
}

TEST_F(LocalLLMServerTest, CancelledWhileWaitingItsTurn)
{
    model("a.gguf");
    runTask(server.acquire(utf8("a.gguf"), false, nullptr));
    CancelToken token;
    // a.gguf is in use, so this request waits for its turn. No b.gguf exists, yet the outcome must
    // be the cancellation and not a missing model.
    auto waiting = server.acquire(utf8("b.gguf"), false, &token);
    token.cancel();
    EXPECT_THROW(runTask(std::move(waiting)), CancelledError);
    // The request that gave up while waiting was not counted; the one user is the holder of
    // a.gguf.
    EXPECT_EQ(server.active(), 1);
}

TEST_F(LocalLLMServerTest, TerminateNowSignalsOnceRemovesTheKeyAndKeepsThePidFile)
{
    LocalLLMServer::terminateNow(); // nothing running: nothing happens
    model("m.gguf");
    runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    const qint64 pid = LocalLLMServer::runningPID();
    ASSERT_TRUE(QFile::exists(server.keyPath()));
    LocalLLMServer::terminateNow();
    // The pid was forgotten by the first call, so the second finds nothing to signal. The single
    // entry in the record at the end confirms it.
    LocalLLMServer::terminateNow();
    EXPECT_EQ(LocalLLMServer::runningPID(), 0);
    // At exit no event loop runs after this: the pid file is left for the
    // next launch's clean-up, the key goes at once.
    EXPECT_TRUE(QFile::exists(server.pidPath()));
    EXPECT_FALSE(QFile::exists(server.keyPath()));
    // Waits for both, the process being gone and its record being written, since the signal is
    // sent without waiting for the child.
    ASSERT_TRUE(waitUntil([&] { return !alive(pid) && !terminated(utf8("m.gguf")).isEmpty(); }));
    EXPECT_EQ(terminated(utf8("m.gguf")), QList<qint64>{pid});
}

TEST_F(LocalLLMServerTest, DestroyingAServerEndsItsChildQuietly)
{
    model("m.gguf");
    test::LogCapture log("default");
    // A second server on the same folder, so its child's records are found by the fixture's
    // helpers while its lifetime is under the test's control.
    auto doomed = std::make_unique<LocalLLMServer>(base.path());
    doomed->setServerSearchFolders({fakeServerFolder()});
    runTask(doomed->acquire(utf8("m.gguf"), false, nullptr));
    const QList<QJsonObject> started = launches(utf8("m.gguf"));
    ASSERT_EQ(started.size(), 1);
    const qint64 pid = started[0].value(utf8("pid")).toInteger();
    ASSERT_TRUE(alive(pid));

    doomed.reset();
    // The child has ended and been waited for by then, without Qt's warning
    // about a process destroyed while running.
    EXPECT_FALSE(alive(pid));
    EXPECT_EQ(log.texts(utf8("QProcess")), QStringList());
}

TEST_F(LocalLLMServerTest, StalePidFiles)
{
    const auto writePid = [this](const QByteArray &text) {
        QFile f(server.pidPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    };
    // A key file a crashed run left goes, with or without a pid file.
    for (bool withPid : {false, true}) {
        // The key is a secret of a run that is over, so it is removed even when the pid file is
        // absent or unreadable.
        QFile key(server.keyPath());
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("0F8FAD5B-D9CB-469F-A165-70867728950E\n");
        key.close();
        if (withPid)
            writePid("abc");
        server.killStale();
        EXPECT_FALSE(QFile::exists(server.keyPath())) << withPid;
    }
    // None of these names a process that may be signalled: 0 and negative numbers address groups,
    // 1 is the init process, the rest are no numbers or too large for a pid. The clean-up stops
    // there and leaves the file as it is.
    for (const char *text : {"0", "1", "-3", "", "abc", "12x", "99999999999"}) {
        writePid(text);
        server.killStale();
        EXPECT_TRUE(QFile::exists(server.pidPath())) << text;
    }

    // A live process that is no llama-server is left alone; the file goes.
    QProcess sleeper;
    sleeper.start(utf8("/bin/sleep"), {utf8("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    // Pids are reused, so a number from an old file may belong to a stranger by now. What the
    // process runs must be checked before it is signalled.
    writePid(QByteArray::number(sleeper.processId()));
    server.killStale();
    EXPECT_FALSE(QFile::exists(server.pidPath()));
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();

    // A llama-server left behind by an earlier run gets SIGTERM.
    const QString stale = model("stale.gguf");
    QProcess leftover;
    // The test starts this child itself, past the server, and so has to choose the port and pass
    // it on.
    const quint16 stalePort = LocalLLMServer::freePort();
    leftover.start(fakeServerFolder() + utf8("/llama-server"),
                   {utf8("-m"), stale, utf8("--host"), utf8("127.0.0.1"), utf8("--port"), QString::number(stalePort)});
    ASSERT_TRUE(leftover.waitForStarted());
    const qint64 stalePid = leftover.processId();
    // Serving, so it has its signal handler in place.
    ASSERT_TRUE(waitUntil([&] { return runTask(server.healthy(stalePort)); }));
    writePid(QByteArray::number(stalePid));
    server.killStale();
    EXPECT_FALSE(QFile::exists(server.pidPath()));
    // The leftover is a child of this test, so QProcess has to collect it here.
    ASSERT_TRUE(leftover.waitForFinished(10'000));
    EXPECT_EQ(terminated(utf8("stale.gguf")), QList<qint64>{stalePid});
}

TEST_F(LocalLLMServerTest, HealthNeedsStatus200)
{
    model("m.gguf", {{utf8("health_503"), 1}});
    // The first acquire waits out the 503 and finishes the start; the second joins the running
    // child and returns its endpoint.
    runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    const LocalEndpoint e = runTask(server.acquire(utf8("m.gguf"), false, nullptr));
    EXPECT_TRUE(runTask(server.healthy(port(e))));
    // Nothing listens on this port, so the probe is refused and must answer false instead of
    // throwing.
    const quint16 unused = LocalLLMServer::freePort();
    EXPECT_FALSE(runTask(server.healthy(unused)));
}

TEST_F(LocalLLMServerTest, HealthAnswersThatNeverEndAreNotHealthy)
{
    // A probe reads only so much and waits only so long, so the start's own
    // deadline is checked again soon whatever the port answers.
    LocalLLMServer::Timing timing;
    timing.healthTimeout = std::chrono::milliseconds(2'000);
    timing.healthExchange = std::chrono::milliseconds(500);
    server.setTiming(timing);
    using Reply = test::FakeChatServer::Reply;
    using Step = test::FakeChatServer::Step;
    test::FakeChatServer peer;
    // An interval of 0 sends blocks of 4096 bytes without pause and runs into the limit on size.
    // One byte every 20 ms stays small, about 25 bytes in the 500 ms of the exchange, and runs
    // into the limit on time.
    const auto endless = [](std::chrono::milliseconds interval) {
        Reply r;
        r.body = {Step::endless(QByteArray(interval.count() ? 1 : 4096, 'x'), interval)};
        return r;
    };
    // The replies are used in this order, one per probe. The plain 200 at the end shows that the
    // limits do not turn away a normal answer.
    peer.enqueue(endless(std::chrono::milliseconds(0)));
    peer.enqueue(endless(std::chrono::milliseconds(20)));
    peer.enqueue(Reply::plain(200, "{\"status\":\"ok\"}"));
    EXPECT_FALSE(runTask(server.healthy(quint16(peer.port()))));
    EXPECT_FALSE(runTask(server.healthy(quint16(peer.port()))));
    EXPECT_TRUE(runTask(server.healthy(quint16(peer.port()))));
    // One request per call: a probe that fails is not repeated inside healthy().
    EXPECT_EQ(peer.requests().size(), 3u);
    // The bound is generous, since data already in the socket buffers counts as sent although the
    // probe did not read it.
    EXPECT_LT(peer.bodyBytesSent(), 32 * 1024 * 1024);
}

TEST_F(LocalLLMServerTest, ChildDiesWithACrashedApplication)
{
    model("m.gguf");
    QProcess host;
    // A separate program runs the server and then crashes, because the crash has to end the whole
    // application and would take the tests with it.
    host.start(fakeServerFolder() + utf8("/llm-server-host"), {base.path(), utf8("m.gguf"), fakeServerFolder()});
    ASSERT_TRUE(host.waitForFinished(20'000));
    EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
    // The host prints the pid of its child before it goes down, the one trace by which the child
    // can be found afterwards.
    const qint64 child = host.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // No destructor or exit handler runs in a crash, so the child must be signalled by other means
    // than stop(). The record shows that it could still end in an orderly way.
    EXPECT_TRUE(waitUntil([&] { return !terminated(utf8("m.gguf")).isEmpty(); }));
    EXPECT_EQ(terminated(utf8("m.gguf")), QList<qint64>{child});
    EXPECT_TRUE(waitUntil([child] { return !alive(child); }));
}
