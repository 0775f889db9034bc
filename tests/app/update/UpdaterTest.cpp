// The updater end to end against a feed and an image served on 127.0.0.1:
// checks, downloads, verification, the offer and what stays on disk.
#include "update/Updater.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/FakePresenter.h"
#include "support/FieldLog.h"
#include "support/FileTestServer.h"
#include "update/UpdateError.h"
#include "util/NetworkError.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lark::test {
namespace {

// The tests' feed entries carry no address for the image or the notes, so these two paths only
// match if the updater builds them from the entry's version. Change 1.3.0 here and in newer()
// together.
const std::string feedPath = "/build/versions.json";
const std::string imagePath = "/build/Voxlark-1.3.0.tar.gz";
const std::string notesPath = "/changelog/1.3.0.md";

// Qt's HTTP layer resends a GET on its own when the connection drops while it
// still counts the request as unanswered, which on a busy machine includes a
// response and its close that arrive before it has finished sending the
// request. It does so at most this many times per request.
constexpr int transportResends = 2;

// Each test gets a fresh server, temporary directory and presenter. The plain members are switches
// and counters: the callbacks built in make() read them through this when called, so a test may
// change them after the updater exists, as the failed-install test does with installFails.
class UpdaterTest : public ::testing::Test {
protected:
    FileTestServer server;
    QTemporaryDir tmp;
    FakePresenter presenter;
    // 307,203 bytes, so a transfer cut after 1000 bytes stops well inside the body.
    QByteArray image = QByteArray(300 * 1024, 'i') + "end";
    std::optional<QString> bundle = QStringLiteral("/opt/Voxlark.app");
    QStringList installed;
    int quits = 0;
    bool installFails = false;

    // A subfolder the fixture never creates, so the updater has to make it. Files a test puts
    // directly in tmp stay out of leftovers().
    QString temporary() const { return tmp.filePath(QStringLiteral("t")); }
    QString sha() const
    {
        // Lower-case hex of the image as it is now. Tests alter this string to get digests that
        // should or should not match.
        return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    }

    void serveFeed(const QJsonObject &entry) { server.addFile(feedPath, QJsonDocument(QJsonArray{entry}).toJson()); }
    // Without a digest the key is left out altogether, while an empty string is written as an
    // empty value. The failure cases need both forms.
    QJsonObject newer(const std::optional<QString> &digest) const
    {
        QJsonObject o{{"version", "1.3.0"}, {"date", "2026-12-01"}};
        if (digest)
            o.insert("sha256", *digest);
        return o;
    }

    // The callbacks hold this, so the updater must not outlive the fixture. With 1.2.0 as the
    // running version, a feed entry of 1.3.0 is newer, 1.2 is equal and 1.1.9 is older.
    std::unique_ptr<Updater> make()
    {
        Updater::Environment env;
        env.feedBase = QUrl(server.baseUrl() + QStringLiteral("/"));
        env.currentVersion = QStringLiteral("1.2.0");
        env.bundle = [this] { return bundle; };
        env.temporaryDirectory = temporary();
        // Reads the file during the call, which proves that it is complete at the moment of
        // installing. The path is recorded before the optional throw, so installed also lists an
        // attempt that fails.
        env.install = [this](const QString &path) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), image) << "the installer gets the verified image";
            installed << path;
            if (installFails)
                throw UpdateError::noApp();
        };
        // Only counts. The test process has to live on, so code after the quit request still runs
        // here.
        env.quit = [this] { ++quits; };
        return std::make_unique<Updater>(env);
    }

    // Hidden entries count too, so a partial download under a dot name would be noticed. A
    // directory that was never created gives an empty list, which suits the runs that stop before
    // downloading.
    QStringList leftovers() const
    {
        return QDir(temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The feed is left to each test. Image and notes are served by default, and a queued response
    // goes ahead of them where a test wants a failure.
    void SetUp() override
    {
        server.addFile(imagePath, image);
        server.addFile(notesPath, "## 新功能\n\n- 更快");
    }
};

TEST_F(UpdaterTest, UpToDate)
{
    // 1.2 has fewer parts than the running 1.2.0 but must count as equal: a missing part is zero,
    // and a plain text comparison would not do.
    server.addFile(feedPath, R"([{"version": "1.2"}, {"version": "1.1.9"}])");
    auto updater = make();
    runTask(updater->run(false, &presenter));
    EXPECT_EQ(updater->phase(), Updater::Phase::upToDate());
    EXPECT_TRUE(presenter.questions.isEmpty()) << "a launch check says nothing";

    // The same updater can run again after finishing. The launch run added no question, so the
    // single one found below comes from this manual run.
    runTask(updater->run(true, &presenter));
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, QStringLiteral("已是最新版本"));
    EXPECT_EQ(presenter.questions[0].informativeText, QStringLiteral("当前版本 1.2.0。"));
    EXPECT_EQ(server.count(imagePath), 0);
    // The first request of the run is the one for the feed, and it must ask caches not to answer
    // with an old list.
    EXPECT_EQ(server.requests().front().header("cache-control"), "no-cache");
}

TEST_F(UpdaterTest, LaunchCheckRunsOncePerProcessAndNotWhenTurnedOff)
{
    server.addFile(feedPath, R"([{"version": "1.0"}])");
    auto updater = make();
    QSignalSpy finished(updater.get(), &Updater::runFinished);
    // A call with the check turned off must not use up the one launch check: started() stays false
    // and the next call still runs.
    updater->checkOnLaunch(false, &presenter);
    EXPECT_FALSE(updater->started());
    EXPECT_EQ(updater->phase(), Updater::Phase::idle());
    updater->checkOnLaunch(true, &presenter);
    EXPECT_TRUE(updater->started());
    // checkOnLaunch returns before the check is done, so the signal is the only sign of its end.
    ASSERT_TRUE(finished.wait(10000));
    updater->checkOnLaunch(true, &presenter);
    QCoreApplication::processEvents();
    // Here the wait is meant to time out. It costs 300 ms and gives a wrongly started second run
    // time to finish and be seen.
    EXPECT_FALSE(finished.wait(300));
    EXPECT_EQ(server.count(feedPath), 1);
    EXPECT_EQ(updater->phase(), Updater::Phase::upToDate());
}

TEST_F(UpdaterTest, NewerVersionOutsideABundleIsOnlyReported)
{
    serveFeed(newer(sha()));
    // The feed offers a valid, newer image, so the missing bundle alone keeps it from being
    // downloaded. The phase returns to idle and not to failed, because nothing went wrong.
    bundle.reset();
    auto updater = make();
    runTask(updater->run(false, &presenter));
    EXPECT_EQ(updater->phase(), Updater::Phase::idle());
    EXPECT_TRUE(presenter.questions.isEmpty());
    runTask(updater->run(true, &presenter));
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, QStringLiteral("发现新版本 1.3.0"));
    EXPECT_EQ(presenter.questions[0].informativeText, QStringLiteral("当前不是以 .app 方式运行，无法自动安装。"));
    EXPECT_EQ(server.count(imagePath), 0);
}

TEST_F(UpdaterTest, AnAcceptedOfferIsVerifiedInstalledAndQuits)
{
    serveFeed(newer(sha().toUpper())); // the feed's case does not matter
    // Answers are button indexes: 0 takes the update, 1 is the other button.
    presenter.answers = {0};
    auto updater = make();
    // Attached before the run so that it sees the first change of phase as well.
    test::FieldLog<Updater> phases(*updater);
    runTask(updater->run(false, &presenter));

    ASSERT_EQ(presenter.questions.size(), 1);
    const PresenterQuestion &offer = presenter.questions[0];
    EXPECT_EQ(offer.message, QStringLiteral("发现新版本 1.3.0"));
    EXPECT_EQ(offer.informativeText, QStringLiteral("当前版本 1.2.0，新版本已下载完成。\n发布时间：2026-12-01"));
    EXPECT_EQ(offer.notes, QStringLiteral("## 新功能\n\n- 更快"));
    ASSERT_EQ(offer.buttons.size(), 2);
    EXPECT_EQ(offer.buttons[0].text, QStringLiteral("立即更新"));
    EXPECT_TRUE(offer.buttons[0].isDefault);
    EXPECT_EQ(offer.buttons[1].text, QStringLiteral("稍后"));
    EXPECT_TRUE(offer.activate);

    // The installer ran once, and its file is looked at after the run: an accepted image stays on
    // disk, unlike a declined one.
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(quits, 1);
    const QFileInfo info(installed[0]);
    EXPECT_EQ(info.fileName(), QStringLiteral("update.tar.gz"));
    const QString folder = info.dir().dirName();
    EXPECT_TRUE(folder.startsWith(QStringLiteral("Voxlark-update-")));
    // The prefix is 15 characters long and 36 follow. Comparing that rest with its own upper case
    // shows that it holds no lower-case letter, while digits and hyphens pass.
    EXPECT_EQ(folder.size(), 15 + 36);
    EXPECT_EQ(folder.mid(15), folder.mid(15).toUpper());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(info.absolutePath()).constData(), &st), 0);
    // The mask drops the file type bits that stat puts in the same field, leaving only the
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else can swap the image or the script";

    // idle → checking → downloading → idle.
    ASSERT_EQ(phases.size(), 3);
    EXPECT_EQ(updater->phase(), Updater::Phase::idle());
}

TEST_F(UpdaterTest, DecliningRemovesTheImage)
{
    QJsonObject entry = newer(sha());
    // An empty date must drop the whole release line from the text, not leave a label with nothing
    // after it.
    entry.insert("date", "");
    serveFeed(entry);
    // Missing notes do not stop an offer. The 404 is used in place of the notes served by SetUp,
    // and the question then comes without notes.
    server.queue(notesPath, {.status = 404});
    presenter.answers = {1};
    auto updater = make();
    runTask(updater->run(true, &presenter));
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].informativeText, QStringLiteral("当前版本 1.2.0，新版本已下载完成。"));
    EXPECT_EQ(presenter.questions[0].notes, std::nullopt);
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(updater->phase(), Updater::Phase::idle());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdaterTest, DecliningAForcedUpdateQuitsWithoutInstalling)
{
    QJsonObject entry = newer(sha());
    entry.insert("force", true);
    serveFeed(entry);
    // Replaces the notes from SetUp with white space only, which has to be treated like no notes
    // at all.
    server.addFile(notesPath, " \n\t\n");
    // The same index as declining an ordinary offer, but for a forced update this button reads as
    // quitting, so quits rises to 1 with nothing installed.
    presenter.answers = {1};
    auto updater = make();
    runTask(updater->run(false, &presenter));
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].buttons[1].text, QStringLiteral("退出"));
    EXPECT_TRUE(presenter.questions[0].informativeText.endsWith(
        QStringLiteral("\n这是一次强制更新，需要更新后才能继续使用。")));
    EXPECT_EQ(presenter.questions[0].notes, std::nullopt) << "blank notes get no box";
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_EQ(quits, 1);
}

// Every case runs twice, as a launch check and as a manual one. Both must end in the same failed
// phase and leave the same empty directory; they differ only in whether the user is told.
TEST_F(UpdaterTest, FailuresSetThePhaseShowOnlyWhenAskedAndLeaveNoFiles)
{
    struct Case {
        const char *what;
        std::optional<QString> digest;
        int status;         // of the image request; 0: served
        long long cutAfter; // body bytes before the connection is cut; -1: whole
        QString message;    // empty: any network message
        int imageRequests;
    };
    // A missing digest and a wrong one share this message. The number of image requests tells them
    // apart: 0 when the entry is refused before downloading, 1 when the downloaded file fails the
    // comparison. The trailing space case shows that the digest is not trimmed, although its
    // letter case is ignored.
    const QString checksum = QStringLiteral("安装包校验失败，已放弃更新");
    const std::vector<Case> cases = {
        {"no checksum", std::nullopt, 0, -1, checksum, 0},
        {"empty checksum", QString(), 0, -1, checksum, 0},
        {"other digest", QString(64, QLatin1Char('0')), 0, -1, checksum, 1},
        {"trailing space", sha() + QLatin1Char(' '), 0, -1, checksum, 1},
        {"not found", sha(), 404, -1, QStringLiteral("下载失败（HTTP 404）"), 1},
        {"cut download", sha(), 0, 1000, NetworkError::textFor(NetworkError::Kind::networkConnectionLost), 1},
    };
    for (const Case &c : cases) {
        for (const bool manual : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (manual ? " manual" : " launch"));
            serveFeed(newer(c.digest));
            // The server counts over its whole life and is shared by all twelve rounds, so only
            // the difference belongs to this one.
            const int before = server.count(imagePath);
            // When neither is set nothing is queued, and the image from SetUp is served whole.
            if (c.status || c.cutAfter >= 0) {
                FileTestServer::Behaviour behaviour;
                behaviour.status = c.status;
                behaviour.cutAfter = c.cutAfter;
                server.queue(imagePath, behaviour);
                // A cut transfer may be resent by Qt: every resend is cut
                // too, so the outcome does not depend on when Qt sees the
                // connection close.
                for (int i = 0; c.cutAfter >= 0 && i < transportResends; ++i)
                    server.queue(imagePath, behaviour);
            }
            presenter.questions.clear();
            auto updater = make();
            runTask(updater->run(manual, &presenter));
            // Qt may have used only one of the three queued cuts. Those left over would otherwise
            // be served to the next round.
            server.unqueue(imagePath);
            EXPECT_EQ(updater->phase().kind, Updater::Phase::Kind::failed);
            if (!c.message.isEmpty()) {
                EXPECT_EQ(updater->phase().message, c.message);
            }
            EXPECT_FALSE(updater->phase().message.isEmpty());
            // The updater asks for the image once; only Qt's own resends of
            // a cut transfer may add to that.
            const int imageRequests = server.count(imagePath) - before;
            // With one request by the updater and up to two resends, a cut transfer may show 1 to
            // 3 requests. The other cases must match exactly.
            if (c.cutAfter >= 0) {
                EXPECT_GE(imageRequests, c.imageRequests);
                EXPECT_LE(imageRequests, c.imageRequests + transportResends);
            } else {
                EXPECT_EQ(imageRequests, c.imageRequests);
            }
            EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
            EXPECT_TRUE(installed.isEmpty());
            if (manual) {
                ASSERT_EQ(presenter.questions.size(), 1);
                EXPECT_EQ(presenter.questions[0].message, QStringLiteral("检查更新失败"));
                // The alert and the phase carry the same text, so the user reads the same reason
                // wherever it is shown.
                EXPECT_EQ(presenter.questions[0].informativeText, updater->phase().message);
            } else {
                EXPECT_TRUE(presenter.questions.isEmpty());
            }
        }
    }
}

TEST_F(UpdaterTest, AFeedFailureAndAFailedInstallAreReported)
{
    // No feed file has been added yet; this queued error is the only answer the first run gets.
    server.queue(feedPath, {.status = 500});
    auto updater = make();
    runTask(updater->run(true, &presenter));
    EXPECT_EQ(updater->phase().kind, Updater::Phase::Kind::failed);
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, QStringLiteral("检查更新失败"));

    serveFeed(newer(sha()));
    presenter.answers = {0};
    // The same updater goes on after its failure. This time download and check succeed and the
    // installer throws, which run() must turn into a failed phase instead of letting it escape.
    installFails = true;
    runTask(updater->run(false, &presenter));
    EXPECT_EQ(updater->phase(), Updater::Phase::failed(QStringLiteral("安装包里没有找到 App")));
    // Quitting comes only after a successful install; otherwise the user would lose the running
    // app for nothing.
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdaterTest, RequestsDuringARunAreIgnored)
{
    serveFeed(newer(sha()));
    // A complete error response: unlike a cut transfer, Qt never resends it,
    // so every request for the image here is one the updater made.
    server.queue(imagePath, {.status = 404});
    // Questions now stay pending until answerPending(), so the test decides how long each one is
    // open.
    presenter.hold = true;
    auto updater = make();
    QSignalSpy finished(updater.get(), &Updater::runFinished);
    // Asked again the moment it checks and the moment it downloads.
    const QMetaObject::Connection asking = observe(updater.get(), updater.get(), [&] {
        const auto kind = updater->phase().kind;
        // Requests are made only in the two busy phases. One made in the failed phase could
        // rightly start a new check and upset the counts below.
        if (kind == Updater::Phase::Kind::checking || kind == Updater::Phase::Kind::downloading) {
            updater->checkNow(&presenter);
            updater->checkOnLaunch(true, &presenter);
        }
    });
    // This returns although the alert is still unanswered: a run does not wait for its failure
    // alert to be closed.
    runTask(updater->run(true, &presenter));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.count(feedPath), 1);
    EXPECT_EQ(server.count(imagePath), 1);
    EXPECT_EQ(updater->phase().kind, Updater::Phase::Kind::failed);
    // The second run passes through the same phases, and the observer would keep sending requests
    // during it.
    QObject::disconnect(asking);
    ASSERT_EQ(presenter.pending.size(), 1) << "the failure alert";
    // Clears the old alert. Left pending, it would end the wait below before the offer has
    // appeared.
    presenter.answerPending(-1);

    // After a failure a new check starts; while its offer is up, the
    // updater is idle but a further request still starts nothing.
    QCoro::Task<void> second = updater->run(false, &presenter);
    // The one queued 404 is used up, so the image is now served and the run gets as far as its
    // offer, where it stays suspended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.pending.empty(); }, lark::test::kWaitLimitMs));
    EXPECT_EQ(updater->phase(), Updater::Phase::idle());
    // Being idle is not enough to accept a request: the run behind the open offer has not ended.
    // The feed count of 2 below proves that this call fetched nothing.
    updater->checkNow(&presenter);
    presenter.answerPending(1);
    runTask(std::move(second));
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(server.count(feedPath), 2);
    EXPECT_EQ(presenter.questions.size(), 2) << "the failure alert and one offer";
    EXPECT_TRUE(presenter.pending.empty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdaterTest, HashingRunsInAWorkerWhileTheEventLoopGoesOn)
{
    const QString file = tmp.filePath(QStringLiteral("big"));
    // 64 chunks of 1 MiB make a 64 MiB file, large enough for hashing to take noticeable time.
    QByteArray chunk(1 << 20, 'h');
    {
        // The inner scope closes the file, so every buffered byte is on disk before the hashing
        // starts.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 64; ++i)
            f.write(chunk);
    }
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (int i = 0; i < 64; ++i)
        expected.addData(chunk);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // An interval of 0 fires on every turn of the event loop. If the hashing blocked this thread,
    // ticks would stay at 0.
    timer.start(0);
    const QString digest = runTask(Updater::sha256Hex(file));
    timer.stop();
    EXPECT_EQ(digest, QString::fromLatin1(expected.result().toHex()));
    EXPECT_GT(ticks, 0) << "the GUI thread kept serving events while the file was hashed";

    // A file that cannot be opened is reported by an exception, which has to travel from the
    // worker through the task to the caller.
    EXPECT_THROW(runTask(Updater::sha256Hex(tmp.filePath(QStringLiteral("missing")))), FileError);
}

// Needs no fixture, since both functions are static and look at the test process itself, which
// does not run from a bundle.
TEST(UpdaterVersion, OutsideABundleTheVersionIsTheBuiltOne)
{
    EXPECT_EQ(Updater::runningBundle(), std::nullopt);
    EXPECT_EQ(Updater::currentVersion(), QStringLiteral(VOXLARK_VERSION));
    // The comparison above would also hold if the built version were 0.0.0, so that value is ruled
    // out separately.
    EXPECT_NE(Updater::currentVersion(), QStringLiteral("0.0.0"));
}

TEST_F(UpdaterTest, AManualCheckAsksThroughTheWindowItWasAskedInWhileItLasts)
{
    // The alerts and the offer of a check asked in a window go to that
    // window's presenter, not another window's.
    server.addFile(feedPath, R"([{"version": "1.2"}])");
    auto updater = make();
    // The fixture's presenter stands for another window here: it is never passed to run() and must
    // stay empty throughout.
    FakePresenter window;
    runTask(updater->run(true, &window));
    ASSERT_EQ(window.questions.size(), 1);
    EXPECT_EQ(window.questions[0].message, QStringLiteral("已是最新版本"));
    EXPECT_TRUE(presenter.questions.isEmpty());

    serveFeed(newer(sha()));
    window.answers = {1};
    runTask(updater->run(true, &window));
    // The list keeps the question from the first run, so the offer is at index 1.
    ASSERT_EQ(window.questions.size(), 2);
    EXPECT_EQ(window.questions[1].message, QStringLiteral("发现新版本 1.3.0"));
    EXPECT_TRUE(presenter.questions.isEmpty());

    // The window goes while its check runs: the offer is declined unseen,
    // nobody else is asked.
    auto closing = std::make_unique<FakePresenter>();
    QCoro::Task<void> run = updater->run(true, closing.get());
    // The run has started but no event has been processed since, so the presenter is gone before
    // any answer from the server is handled. The updater must notice this and not use the old
    // pointer.
    closing.reset();
    runTask(std::move(run));
    EXPECT_TRUE(presenter.questions.isEmpty());
    EXPECT_EQ(quits, 0);
    // The image may have been downloaded for an offer that nobody saw, and it must be removed as
    // after a normal refusal.
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
} // namespace lark::test
