// The installer end to end in a temporary folder: an image made with tar, a
// fake installed bundle that is really running, and the replacement script
// doing its work once that process has ended.
#include "update/UpdateInstaller.h"
#include "support/EventWait.h"
#include "update/UpdateError.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace lark::test {
namespace {

// Builds small bundles and images in a temporary folder of its own for each test. A bundle has an
// AppRun that leaves a marker, a program file and a library file, and the contents of those files
// tell which bundle is in place. The installer's work is checked in two stages: what install
// leaves in the update folder before it returns, and what the script has done after the watched
// process ends.
class UpdateInstallerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    QString path(const QString &relative) const { return tmp.filePath(relative); }

    // Returns nothing because ASSERT_TRUE needs a void function. A failed open leaves only this
    // helper, not the calling test.
    static void write(const QString &file, const QByteArray &bytes, bool executable = false)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // A missing file reads as empty, so comparing it with expected contents fails instead of
    // stopping the test.
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A bundle whose AppRun leaves `marker` beside the bundle when started.
    static void makeBundle(const QString &bundle, const QByteArray &marker, const QByteArray &program)
    {
        // The script resolves its own location when it runs, so the marker shows where the bundle
        // was started from: Apps/Voxlark.app with "ran-old" leaves Apps/ran-old.
        write(bundle + QStringLiteral("/AppRun"),
              "#!/bin/bash\nhere=\"$(dirname \"$(readlink -f \"$0\")\")\"\necho started > \"$here/../" + marker
                  + "\"\n",
              true);
        write(bundle + QStringLiteral("/bin/voxlark"), program, true);
        write(bundle + QStringLiteral("/lib/libfake.so"), marker);
    }

    // An update folder as the updater leaves it: the verified image inside.
    QString makeImage(const QStringList &apps, const QByteArray &program = "new")
    {
        const QString stage = path(QStringLiteral("stage"));
        // Cleared first, so an image holds only the bundles named in this call.
        QDir(stage).removeRecursively();
        QDir().mkpath(stage);
        // For A.app the marker is "ran-A.app" and the program's contents are "newA.app", which
        // tells the bundles of one image apart.
        for (const QString &app : apps)
            makeBundle(stage + QLatin1Char('/') + app, "ran-" + app.toUtf8(), program + app.toUtf8());
        const QString folder = path(QStringLiteral("Voxlark-update-X"));
        QDir().mkpath(folder);
        const QString image = folder + QStringLiteral("/update.tar.gz");
        QStringList args{QStringLiteral("-czf"), image, QStringLiteral("-C"), stage};
        // tar refuses to create an archive from no names, so an image without a bundle packs the
        // empty folder itself.
        args << (apps.isEmpty() ? QStringList{QStringLiteral(".")} : apps);
        EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/tar"), args), 0);
        return image;
    }

    // A process that has ended, whose id the script finds gone at once.
    static qint64 endedPid()
    {
        QProcess p;
        p.start(QStringLiteral("/bin/true"), {});
        p.waitForStarted();
        // Read before waitForFinished, because QProcess reports 0 once the process has ended. If
        // it is 0 already, the fallback is used, since install refuses that id.
        const qint64 pid = p.processId();
        p.waitForFinished();
        return pid > 0 ? pid : 999999;
    }
};

TEST_F(UpdateInstallerTest, ToolRunnerGivesZeroOrTheToolsNameAndStatus)
{
    EXPECT_EQ(UpdateInstaller::run(QStringLiteral("/bin/true"), {}), 0);
    try {
        UpdateInstaller::run(QStringLiteral("/bin/false"), {});
        ADD_FAILURE() << "no error";
    } catch (const UpdateError &e) {
        EXPECT_EQ(e.kind(), UpdateError::Kind::tool);
        // The message has the tool's base name and its exit status: /bin/false exits with 1.
        EXPECT_EQ(e.message(), QStringLiteral("false 失败（1）"));
    }
    // A tool that cannot be started is a different error from one that ran and failed: FileError,
    // with no status to report.
    EXPECT_THROW(UpdateInstaller::run(path(QStringLiteral("missing-tool")), {}), FileError);
    // No script that would wait on the whole process group.
    EXPECT_THROW(UpdateInstaller::install(path(QStringLiteral("u/update.tar.gz")), {path(QStringLiteral("A.app")), 0}),
                 LarkError);

    EXPECT_EQ(UpdateError::http(404).message(), QStringLiteral("下载失败（HTTP 404）"));
    EXPECT_EQ(UpdateError::notWritable(QStringLiteral("/opt")).message(),
              QStringLiteral("没有权限写入 /opt，请手动下载安装"));
    EXPECT_EQ(UpdateError::tool(QStringLiteral("/usr/bin/tar"), 2).message(), QStringLiteral("tar 失败（2）"));
    EXPECT_EQ(UpdateError::checksum().message(), QStringLiteral("安装包校验失败，已放弃更新"));
    EXPECT_EQ(UpdateError::noApp().message(), QStringLiteral("安装包里没有找到 App"));
}

TEST_F(UpdateInstallerTest, ScriptHasFiveLinesAndTakesPathsOnlyAsArguments)
{
    const QString script = UpdateInstaller::replacementScript(4242);
    const QStringList lines = script.split(QLatin1Char('\n'));
    // Five lines split on the newline also mean that there is none after the last command; one
    // there would give a sixth, empty element.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_FALSE(script.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(lines[0], QStringLiteral("#!/bin/bash"));
    // kill -0 sends no signal and only asks whether the process exists, so the loop ends when 4242
    // is gone.
    EXPECT_EQ(lines[1], QStringLiteral("while kill -0 4242 2>/dev/null; do sleep 0.3; done"));
    // setsid -f starts the bundle in a session of its own, and the redirections detach its input
    // and output, so it does not depend on the script that started it.
    EXPECT_EQ(lines[3], QStringLiteral("setsid -f \"$1/AppRun\" >/dev/null 2>&1 </dev/null"));
    // The arguments are the bundle, the new bundle and the update folder, in that order. The
    // folder also holds the script, so this has to be the last command. The third line, the swap,
    // is not compared here; the tests below check its effect.
    EXPECT_EQ(lines[4], QStringLiteral("rm -rf \"$3\""));
    EXPECT_FALSE(script.contains(QLatin1Char('/') + QStringLiteral("tmp")));
}

TEST_F(UpdateInstallerTest, ARunningBundleIsReplacedAndStartedAgain)
{
    // The installed bundle's program really runs (a copy of sleep).
    const QString parent = path(QStringLiteral("Apps $(touch pwned) 'q\""));
    const QString bundle = parent + QStringLiteral("/Voxlark.app");
    makeBundle(bundle, "ran-old", "old");
    // QFile::copy does not overwrite, so the placeholder program has to go first.
    QFile::remove(bundle + QStringLiteral("/bin/voxlark"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), bundle + QStringLiteral("/bin/voxlark")));
    QProcess running;
    // The 1.5 seconds have to outlast install and the checks after it, which expect the old bundle
    // to be untouched.
    running.start(bundle + QStringLiteral("/bin/voxlark"), {QStringLiteral("1.5")});
    ASSERT_TRUE(running.waitForStarted());

    // B.app is packed before A.app, so taking A.app shows that the choice follows the name and not
    // the order in the archive.
    const QString image = makeImage({QStringLiteral("B.app"), QStringLiteral("A.app")});
    const QString folder = QFileInfo(image).absolutePath();
    // Returns with the new bundle prepared and the script waiting; the swap itself happens after
    // the program ends.
    UpdateInstaller::install(image, {bundle, running.processId()});

    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/mnt"))) << "the unpacked image is removed";
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/replace.sh")));
    EXPECT_EQ(read(folder + QStringLiteral("/new.app/bin/voxlark")), "newA.app") << "the first .app by name";
    EXPECT_EQ(read(bundle + QStringLiteral("/lib/libfake.so")), "ran-old") << "nothing is touched while it runs";

    // A child that has ended but has not been collected still answers kill -0, so it is collected
    // here before the test waits for the script.
    ASSERT_TRUE(running.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, lark::test::kWaitLimitMs))
        << "the script removes the update folder";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(parent + QStringLiteral("/ran-A.app")); },
                                lark::test::kWaitLimitMs))
        << "the new bundle was started";
    EXPECT_EQ(read(bundle + QStringLiteral("/bin/voxlark")), "newA.app");
    EXPECT_EQ(read(bundle + QStringLiteral("/lib/libfake.so")), "ran-A.app");
    // Hidden entries are listed too, so a leftover cannot escape the comparison by a leading dot.
    QStringList left = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Voxlark.app"), QStringLiteral("ran-A.app")}))
        << "no .new or .old left";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("pwned"))));
    // A relative touch would write to the working directory of whichever process ran it, so the
    // test's own directory is checked as well.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(UpdateInstallerTest, AFailedSwapKeepsTheOldBundleAndStartsIt)
{
    const QString bundle = path(QStringLiteral("Apps/Voxlark.app"));
    makeBundle(bundle, "ran-old", "old");
    makeBundle(path(QStringLiteral("update/new.app")), "ran-new", "new");
    const QString script = path(QStringLiteral("update/replace.sh"));
    // The script is run directly and not through install, so that the test can give it a different
    // PATH. The process is already gone, so the waiting loop ends at once.
    write(script, UpdateInstaller::replacementScript(endedPid()).toUtf8());

    // A mv that refuses to put the new bundle in place: the second rename fails.
    const QString fakeBin = path(QStringLiteral("fakebin"));
    // The pattern matches names that end in .new, so update/new.app passes and a bundle name with
    // .new added is refused. Other moves go to the real mv, named by its full path so that the
    // fake does not call itself.
    write(fakeBin + QStringLiteral("/mv"),
          "#!/bin/bash\nfor a in \"$@\"; do case \"$a\" in *.new) exit 1;; esac; done\nexec /usr/bin/mv \"$@\"\n",
          true);
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fake folder comes first in PATH, so the script's plain mv finds it while the other tools
    // are still found.
    env.insert(QStringLiteral("PATH"), fakeBin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("/bin/bash"),
               {script, bundle, path(QStringLiteral("update/new.app")), path(QStringLiteral("update"))});
    ASSERT_TRUE(bash.waitForFinished(20000));

    EXPECT_EQ(read(bundle + QStringLiteral("/bin/voxlark")), "old") << "the old bundle is back in place";
    // The application is started detached, so bash may end before the marker is written; hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path(QStringLiteral("Apps/ran-old"))); },
                                lark::test::kWaitLimitMs))
        << "the old application is started again";
    QStringList left =
        QDir(path(QStringLiteral("Apps"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Voxlark.app"), QStringLiteral("ran-old")})) << "no .new or .old left";
    // The update folder is removed after a failed swap too, not only after a successful one.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("update"))));
}

TEST_F(UpdateInstallerTest, ImagesWithoutAnAppOrThatDoNotUnpackFail)
{
    const QString bundle = path(QStringLiteral("Apps/Voxlark.app"));
    makeBundle(bundle, "ran-old", "old");

    const QString empty = makeImage({});
    try {
        UpdateInstaller::install(empty, {bundle, endedPid()});
        ADD_FAILURE() << "no error";
    } catch (const UpdateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("安装包里没有找到 App"));
    }
    // The unpacked files are removed on the error path as well.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(empty).absolutePath() + QStringLiteral("/mnt")));

    // Overwrites the same image, so this time tar itself fails and not the search for a bundle.
    write(empty, "not an archive");
    try {
        UpdateInstaller::install(empty, {bundle, endedPid()});
        ADD_FAILURE() << "no error";
    } catch (const UpdateError &e) {
        EXPECT_EQ(e.kind(), UpdateError::Kind::tool);
        // Only the start is compared, so the test does not depend on the status tar chooses.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("tar 失败（"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(empty).absolutePath() + QStringLiteral("/mnt")));
    // The failure comes before a script is written, so nothing is left that could replace the
    // installed bundle.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(empty).absolutePath() + QStringLiteral("/replace.sh")));
    EXPECT_EQ(read(bundle + QStringLiteral("/bin/voxlark")), "old");
}

TEST_F(UpdateInstallerTest, AFolderThatCannotBeWrittenIsReportedAfterTheCopy)
{
    // Root writes anywhere except on a read-only file system.
    QString parent = path(QStringLiteral("locked"));
    QDir().mkpath(parent);
    // The folder can be read and entered but not written, so a bundle cannot be put beside or in
    // place of the installed one.
    QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(parent).isWritable())
        parent = QStringLiteral("/proc/sys");
    if (QFileInfo(parent).isWritable())
        GTEST_SKIP() << "no folder here refuses writing";

    const QString image = makeImage({QStringLiteral("Voxlark.app")});
    try {
        UpdateInstaller::install(image, {parent + QStringLiteral("/Voxlark.app"), endedPid()});
        ADD_FAILURE() << "no error";
    } catch (const UpdateError &e) {
        // The message names the folder that refuses writing, not the bundle path inside it.
        EXPECT_EQ(e.message(), QStringLiteral("没有权限写入 ") + parent + QStringLiteral("，请手动下载安装"));
    }
    const QString folder = QFileInfo(image).absolutePath();
    // The new bundle was already copied out of the image when the error came, so it stays in the
    // update folder, while the unpacked image is gone and no script was written.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/new.app/AppRun")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/mnt")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/replace.sh")));
    // Gives the folder its write permission back before the fixture removes the temporary tree.
    // The path is spelled out because parent may have been changed to /proc/sys.
    QFile::setPermissions(path(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
} // namespace lark::test
