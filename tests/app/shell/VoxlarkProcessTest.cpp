// The real program: it starts on a private HOME, a second start raises the
// first and exits, and SIGTERM ends it cleanly; under a private X server
// (when the machine has Xvfb) it shows its window and quits cleanly;
// installed under a prefix, it runs without the build tree.
#include "shell/SingleInstance.h"
#include "storage/ConfigStore.h"
#include "storage/StorageMove.h"
#include "support/EventWait.h"
#include "support/FakeAPIKeyStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace lark;

namespace {

// Runs the built program as a child process on a temporary home and judges it from outside, by its
// local socket, its files, its exit code and the output of system tools. The binary is looked up
// beside the path in VOXLARK_ASR_PROBE. environment() moves the program's directories into the
// temporary home, and configDirectory() has to name the matching place, because waitUntilUp()
// derives the socket name from it. The tests that start the program directly wait with
// waitUntilUp() before endWithSigterm(), and then read the exit code.
QString voxlarkBinary()
{
    return QFileInfo(QStringLiteral(VOXLARK_ASR_PROBE)).dir().filePath(QStringLiteral("voxlark"));
}

class VoxlarkProcessTest : public ::testing::Test {
protected:
    // Each test gets its own, removed with the fixture. Processes started within one test share
    // it, which is how a second start finds the first.
    QTemporaryDir home;

    // A fatal failure here keeps the test body from running, so a missing binary is reported once,
    // with its path, and not as a series of timeouts.
    void SetUp() override { ASSERT_TRUE(QFileInfo(voxlarkBinary()).isExecutable()) << voxlarkBinary().toStdString(); }

    // Starts from the inherited environment, so that PATH and the like still work, and replaces
    // what would lead to the real user's data.
    QProcessEnvironment environment(const QString &platform = QStringLiteral("offscreen")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // The XDG variables are set one by one because an inherited value would take precedence
        // over the default below HOME.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("Documents")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        // A runtime directory has to belong to its user alone, that is mode 0700; Qt complains
        // about other permissions.
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        return env;
    }
    // Where the program keeps its configuration under this HOME.
    QString configDirectory() const { return home.filePath(QStringLiteral(".local/share/Voxlark")); }

    // Up means: listening for a second start.
    bool waitUntilUp(QProcess &process) const
    {
        if (!process.waitForStarted(15'000))
            return false;
        // Polls until the socket answers. A process that has died also ends the wait, instead of
        // using up the whole limit, and the state check after it turns that case into false.
        return QTest::qWaitFor(
                   [&] {
                       if (process.state() != QProcess::Running)
                           return true;
                       QLocalSocket probe;
                       // Each poll uses a fresh socket, which closes the connection when it goes
                       // out of scope. The name depends on the configuration directory, so an
                       // instance running on another home is not mistaken for this one.
                       probe.connectToServer(SingleInstance::serverName(configDirectory()));
                       return probe.waitForConnected(100);
                   },
                   lark::test::kWaitLimitMs)
            && process.state() == QProcess::Running;
    }
    // Call it only while the process runs: processId() is 0 otherwise, and kill() with 0 signals
    // the caller's whole process group. The callers assert waitUntilUp() first.
    static bool endWithSigterm(QProcess &process)
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        return process.waitForFinished(15'000);
    }
};

TEST_F(VoxlarkProcessTest, SecondStartRaisesTheFirstAndExits)
{
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(voxlarkBinary(), {});
    ASSERT_TRUE(waitUntilUp(first)) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(configDirectory() + QStringLiteral("/voxlark.lock")));

    QProcess second;
    // The same home gives the same configuration directory, and with it the same lock and server
    // name.
    second.setProcessEnvironment(environment());
    second.start(voxlarkBinary(), {});
    ASSERT_TRUE(second.waitForFinished(15'000));
    // Checked along with the code, because an exit code means nothing after a crash.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The second start must neither replace nor end the first.
    EXPECT_EQ(first.state(), QProcess::Running);

    // SIGTERM goes through the event loop: a normal exit with code 0.
    ASSERT_TRUE(endWithSigterm(first));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // The lock is free again: the next start is a first start.
    QProcess again;
    again.setProcessEnvironment(environment());
    again.start(voxlarkBinary(), {});
    ASSERT_TRUE(waitUntilUp(again));
    ASSERT_TRUE(endWithSigterm(again));
    EXPECT_EQ(again.exitCode(), 0);
}

TEST_F(VoxlarkProcessTest, AStartFinishesAMoveOfTheDataTheLastRunLeftUnfinished)
{
    // What a run killed in the middle of a move leaves: the configuration
    // names the old root, some records are in the new one, and the plan.
    const QString oldRoot = home.filePath(QStringLiteral("Documents/voxlark"));
    const QString newRoot = home.filePath(QStringLiteral("elsewhere/data"));
    AppConfig config;
    config.setupCompleted = true;
    config.users = QStringList{QStringLiteral("小林")};
    config.currentUser = QStringLiteral("小林");
    config.storageDirectory = oldRoot;
    // Written through the program's own store class, so the file has the form the program reads.
    // The fake key store keeps the machine's real one out of the test.
    ConfigStore(configDirectory(), std::make_shared<test::FakeAPIKeyStore>()).save(config);
    QStringList records;
    for (int i = 0; i < 40; ++i) {
        // The day runs from 01 to 09 and the number keeps the paths distinct: i = 10 gives
        // "2026-05-02/r10".
        const QString record =
            QStringLiteral("users/小林/records/2026-05-%1/r%2").arg(1 + i % 9, 2, 10, QLatin1Char('0')).arg(i);
        // Every third record, from i = 0 on, is already in the new root: 14 of the 40, which
        // leaves 26 to move.
        const QString root = i % 3 ? oldRoot : newRoot;
        QDir().mkpath(root + QLatin1Char('/') + record);
        QFile meta(root + QLatin1Char('/') + record + QStringLiteral("/meta.json"));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write("{}");
        records << record;
    }
    // The plan is what tells the next start that a move is unfinished; its removal is the sign of
    // completion awaited below.
    StorageMoveJournal(configDirectory()).begin({oldRoot, newRoot, newRoot});

    QProcess started;
    started.setProcessEnvironment(environment());
    started.start(voxlarkBinary(), {});
    // The lock is taken first, so a second start meanwhile raises this one;
    // then the move is finished, before the history is read.
    ASSERT_TRUE(waitUntilUp(started)) << started.readAllStandardError().toStdString();
    // Being up does not mean that the move is done, as the program may listen before it ends. The
    // plan's disappearance is the signal to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !StorageMoveJournal(configDirectory()).exists(); }, 60'000));
    for (const QString &record : std::as_const(records)) {
        EXPECT_TRUE(QFile::exists(newRoot + QLatin1Char('/') + record + QStringLiteral("/meta.json")))
            << qPrintable(record);
        // Looks for the record's directory and not just its file, so an emptied directory left
        // behind would fail too.
        EXPECT_FALSE(QFileInfo::exists(oldRoot + QLatin1Char('/') + record)) << qPrintable(record);
    }
    ASSERT_TRUE(endWithSigterm(started));
    EXPECT_EQ(started.exitCode(), 0);
    // Read after the process has ended, so the program can no longer be writing the file.
    const AppConfig saved = ConfigStore(configDirectory(), std::make_shared<test::FakeAPIKeyStore>()).load();
    // The configuration has to follow the data, or the next start would look in the emptied old
    // root.
    EXPECT_EQ(saved.storageDirectory, newRoot);
}

TEST_F(VoxlarkProcessTest, ShowsItsWindowOnARealXServerAndQuitsCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // Empty when the tool is missing, and passed to the script as $2. With it the script polls for
    // the window up to 150 times, 0.1 s apart, about 15 s in all; without it, it leaves the loop
    // at round 30, after about 3 s, and only the exit code is judged.
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    // Inside the X session: start voxlark, wait for its window, list the
    // windows, then end it with SIGTERM and report its exit code.
    const QString script =
        QStringLiteral("\"$1\" & pid=$!\n"
                       "for i in $(seq 1 150); do\n"
                       "  if [ -n \"$2\" ] && \"$2\" -root -tree 2>/dev/null | grep -q '\"voxlark\"'; then break; fi\n"
                       "  [ -z \"$2\" ] && [ $i -ge 30 ] && break\n"
                       "  sleep 0.1\n"
                       "done\n"
                       "[ -n \"$2\" ] && \"$2\" -root -tree | grep '\"voxlark\"'\n"
                       "kill -TERM $pid; wait $pid; echo \"exit=$?\"\n");
    QProcess run;
    // The offscreen platform would never open a window on the X server, so this run asks for xcb.
    run.setProcessEnvironment(environment(QStringLiteral("xcb")));
    // After bash -c and the script, the first argument becomes $0. The label "voxlark-under-xvfb"
    // fills that place, so that the binary is $1 and xwininfo is $2.
    run.start(QStringLiteral(VOXLARK_SOURCE_DIR "/scripts/with-x-server"),
              {QStringLiteral("-s"), QStringLiteral("-screen 0 1400x1000x24"), QStringLiteral("bash"),
               QStringLiteral("-c"), script, QStringLiteral("voxlark-under-xvfb"), voxlarkBinary(), xwininfo});
    ASSERT_TRUE(run.waitForFinished(60'000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    if (!xwininfo.isEmpty()) {
        EXPECT_TRUE(out.contains(QStringLiteral("\"voxlark\""))) << out.toStdString();
    }
    // The shell's wait passes on the program's status. A process killed by SIGTERM itself would
    // give 143, that is 128 + 15, so 0 shows that the program handled the signal and returned.
    EXPECT_TRUE(out.contains(QStringLiteral("exit=0")))
        << out.toStdString() << run.readAllStandardError().toStdString();
}

// What a program's dynamic section and loader say, as text.
QString runOutput(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {})
{
    QProcess process;
    // An empty environment, the default, means that the child inherits the test's own.
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    // Error messages end up in the returned text too, so a failed check that prints it shows why.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program cannot be started. The text returned then has no " => " in it,
    // so the library lookup in ldd's output fails and prints it.
    if (!process.waitForFinished(120'000))
        return QStringLiteral("(did not finish)");
    return QString::fromLocal8Bit(process.readAll());
}

TEST_F(VoxlarkProcessTest, InstalledUnderAPrefixItRunsWithoutTheBuildTree)
{
    // The binary lies one level below the root of the build tree, so its parent directory is what
    // cmake installs from. cleanPath removes the ".." before the path is used.
    const QString build = QFileInfo(voxlarkBinary()).dir().absoluteFilePath(QStringLiteral(".."));
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Copies what is already built, with the temporary prefix in place of the configured one.
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), QDir::cleanPath(build), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString bin = prefix.filePath(QStringLiteral("bin"));
    const QString buildLibraries = QDir::cleanPath(build) + QStringLiteral("/third_party");
    QProcessEnvironment env = environment();
    // Nothing but the programs' own run path finds the libraries.
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    for (const QString &program : {QStringLiteral("voxlark"), QStringLiteral("voxlark-asr-probe")}) {
        SCOPED_TRACE(program.toStdString());
        const QString path = QDir(bin).filePath(program);
        ASSERT_TRUE(QFileInfo(path).isExecutable());
        // The dynamic section holds the run path. An entry for the build's third_party would let
        // the program work here and fail once the build tree is gone.
        const QString dynamic = runOutput(QStringLiteral("readelf"), {QStringLiteral("-d"), path});
        EXPECT_FALSE(dynamic.contains(buildLibraries)) << dynamic.toStdString();
        const QString linked = runOutput(QStringLiteral("ldd"), {path}, env);
        for (const QString &library :
             {QStringLiteral("libsherpa-onnx-c-api.so"), QStringLiteral("libonnxruntime.so")}) {
            // ldd prints "name => path (address)". With the arrow in the search text the name has
            // to end right there, so "libonnxruntime.so.1 => " would not match.
            const qsizetype at = linked.indexOf(library + QStringLiteral(" => "));
            ASSERT_GE(at, 0) << linked.toStdString();
            // Field 0 is the name, field 1 the arrow and field 2 the path: "libonnxruntime.so =>
            // /p/lib/voxlark/libonnxruntime.so (0x7f)" gives "/p/lib/voxlark/libonnxruntime.so".
            const QString resolved = linked.mid(at).section(QLatin1Char(' '), 2, 2);
            // A run path relative to the program can leave "bin/.." in the result, which cleanPath
            // folds away. The prefix is tried in both its canonical and its plain form, since the
            // temporary directory may be reached through a symbolic link.
            EXPECT_TRUE(QDir::cleanPath(resolved).startsWith(QDir(prefix.path()).canonicalPath()
                                                             + QStringLiteral("/lib/voxlark/"))
                        || QDir::cleanPath(resolved).startsWith(prefix.path() + QStringLiteral("/lib/voxlark/")))
                << resolved.toStdString();
        }
        // Covers the remaining libraries, which the two lookups above do not name.
        EXPECT_FALSE(linked.contains(QStringLiteral("not found"))) << linked.toStdString();
    }

    // It starts, listens for a second start, and quits cleanly on SIGTERM.
    QProcess voxlark;
    // The environment without LD_LIBRARY_PATH again, so this start also depends on the installed
    // run path.
    voxlark.setProcessEnvironment(env);
    voxlark.setProcessChannelMode(QProcess::MergedChannels);
    voxlark.start(QDir(bin).filePath(QStringLiteral("voxlark")), {});
    ASSERT_TRUE(waitUntilUp(voxlark)) << voxlark.readAll().toStdString();
    ASSERT_TRUE(endWithSigterm(voxlark));
    EXPECT_EQ(voxlark.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(voxlark.exitCode(), 0) << voxlark.readAll().toStdString();
}

} // namespace
