// The packaging script makes an image the installer takes: the build's helper
// program and libraries in a relocatable Voxlark.app, put in place of an
// installed one.
#include "support/EventWait.h"
#include "update/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace lark::test {
namespace {

QString run(const QString &program, const QStringList &args,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A build folder with this build's helper program and libraries, whose
// application is a stand-in: the installer starts the new bundle again once it
// is in place, and the real application would stay running, detached from the
// test, after it ended. The stand-in writes the library path it was started
// with into `marker` and ends at once.
QString buildWithStandIn(const QString &root, const QString &marker)
{
    const QString real =
        QFileInfo(QStringLiteral(VOXLARK_ASR_PROBE)).absoluteDir().absolutePath() + QStringLiteral("/..");
    const QString build = root + QStringLiteral("/build");
    EXPECT_TRUE(QDir().mkpath(build + QStringLiteral("/bin")));
    EXPECT_TRUE(QDir().mkpath(build + QStringLiteral("/third_party/sherpa-onnx")));
    EXPECT_TRUE(QFile::copy(QStringLiteral(VOXLARK_ASR_PROBE), build + QStringLiteral("/bin/voxlark-asr-probe")));
    EXPECT_TRUE(QFile::link(real + QStringLiteral("/third_party/sherpa-onnx/lib"),
                            build + QStringLiteral("/third_party/sherpa-onnx/lib")));
    if (QFileInfo::exists(real + QStringLiteral("/plugins"))) {
        EXPECT_TRUE(QFile::link(real + QStringLiteral("/plugins"), build + QStringLiteral("/plugins")));
    }
    QFile program(build + QStringLiteral("/bin/voxlark"));
    EXPECT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nprintf '%s\\n' \"$LD_LIBRARY_PATH\" > '" + QFile::encodeName(marker) + ".part' && mv '"
                  + QFile::encodeName(marker) + ".part' '" + QFile::encodeName(marker) + "'\n");
    program.close();
    EXPECT_TRUE(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    return build;
}

TEST(PackageImage, TheBuildsImageInstallsOverAnOlderBundle)
{
    QTemporaryDir tmp;
    const QString relaunched = tmp.filePath(QStringLiteral("relaunched"));
    const QString build = buildWithStandIn(tmp.path(), relaunched);
    const QString folder = tmp.filePath(QStringLiteral("Voxlark-update-TEST"));
    const QStringList printed = run(QStringLiteral(VOXLARK_SOURCE_DIR "/scripts/package"),
                                    {QStringLiteral("--build"), build, QStringLiteral("--out"), folder,
                                     QStringLiteral("--version"), QStringLiteral("9.8.7")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(printed.size(), 2);
    const QString image = printed[0];
    EXPECT_EQ(image, folder + QStringLiteral("/Voxlark-9.8.7.tar.gz"));
    EXPECT_EQ(printed[1].size(), 64) << "the digest for the feed";

    const QStringList listing =
        run(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-tzf"), image}).split(QLatin1Char('\n'));
    for (const char *entry :
         {"Voxlark.app/AppRun", "Voxlark.app/version", "Voxlark.app/bin/voxlark-asr-probe", "Voxlark.app/bin/voxlark",
          "Voxlark.app/lib/libonnxruntime.so", "Voxlark.app/lib/libsherpa-onnx-c-api.so", "Voxlark.app/plugins/"})
        EXPECT_TRUE(listing.contains(QString::fromLatin1(entry))) << entry;

    // An older installed bundle, and a process that has already ended.
    const QString bundle = tmp.filePath(QStringLiteral("Applications/Voxlark.app"));
    QDir().mkpath(bundle + QStringLiteral("/bin"));
    QFile old(bundle + QStringLiteral("/version"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("0.0.1\n");
    old.close();
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ended.waitForFinished();

    UpdateInstaller::install(image, {bundle, pid});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, lark::test::kWaitLimitMs));
    QFile version(bundle + QStringLiteral("/version"));
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), "9.8.7\n");
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/AppRun")).isExecutable());
    // The new bundle was started again through its AppRun, with its own
    // libraries first, and has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(relaunched); }, lark::test::kWaitLimitMs));
    QFile started(relaunched);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_TRUE(started.readAll().startsWith(QFile::encodeName(bundle + QStringLiteral("/lib"))));

    // The moved helper finds its libraries inside the bundle.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), bundle + QStringLiteral("/lib"));
    const QString libs = run(QStringLiteral("/usr/bin/ldd"), {bundle + QStringLiteral("/bin/voxlark-asr-probe")}, env);
    EXPECT_TRUE(libs.contains(bundle + QStringLiteral("/lib/libonnxruntime.so"))) << libs.toStdString();
    EXPECT_FALSE(libs.contains(QStringLiteral("not found"))) << libs.toStdString();
}

} // namespace
} // namespace lark::test
