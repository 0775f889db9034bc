// The packaging script makes an image the installer takes: the build's helper
// program and libraries in a relocatable Voxlark.app, put in place of an
// installed one.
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

QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PackageImage, TheBuildsImageInstallsOverAnOlderBundle)
{
    QTemporaryDir tmp;
    const QString build = QFileInfo(QStringLiteral(VOXLARK_ASR_PROBE)).absoluteDir().absolutePath() + QStringLiteral("/..");
    const QString folder = tmp.filePath(QStringLiteral("Voxlark-update-TEST"));
    const QStringList printed = run(QStringLiteral(VOXLARK_SOURCE_DIR "/scripts/package"),
                                    {QStringLiteral("--build"), build, QStringLiteral("--out"), folder,
                                     QStringLiteral("--version"), QStringLiteral("9.8.7")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(printed.size(), 2);
    const QString image = printed[0];
    EXPECT_EQ(image, folder + QStringLiteral("/Voxlark-9.8.7.tar.gz"));
    EXPECT_EQ(printed[1].size(), 64) << "the digest for the feed";

    const QStringList listing = run(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-tzf"), image}).split(QLatin1Char('\n'));
    for (const char *entry : {"Voxlark.app/AppRun", "Voxlark.app/version", "Voxlark.app/bin/voxlark-asr-probe",
                              "Voxlark.app/lib/libonnxruntime.so", "Voxlark.app/lib/libsherpa-onnx-c-api.so",
                              "Voxlark.app/plugins/"})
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 30000));
    QFile version(bundle + QStringLiteral("/version"));
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), "9.8.7\n");
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/AppRun")).isExecutable());

    // The moved helper finds its libraries inside the bundle.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), bundle + QStringLiteral("/lib"));
    const QString libs = run(QStringLiteral("/usr/bin/ldd"), {bundle + QStringLiteral("/bin/voxlark-asr-probe")}, env);
    EXPECT_TRUE(libs.contains(bundle + QStringLiteral("/lib/libonnxruntime.so"))) << libs.toStdString();
    EXPECT_FALSE(libs.contains(QStringLiteral("not found"))) << libs.toStdString();
}

} // namespace
} // namespace lark::test
