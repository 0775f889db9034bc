#include "update/UpdateInstaller.h"

#include "update/UpdateError.h"
#include "util/LarkError.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <filesystem>

namespace lark::UpdateInstaller {

int run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    // The tool talks to the application's own terminal, if any.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(tool, arguments);
    if (!process.waitForStarted(-1))
        throw FileError(QStringLiteral("无法启动 %1：%2").arg(tool, process.errorString()));
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        throw UpdateError::tool(tool, -1);
    const int status = process.exitCode();
    if (status != 0)
        throw UpdateError::tool(tool, status);
    return status;
}

QString replacementScript(qint64 pid)
{
    // $1 the running bundle, $2 "new.app", $3 the update folder. The copy is
    // made beside the old bundle so both renames stay on one file system; a
    // failed second rename puts the old bundle back.
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.3; done").arg(pid),
        QStringLiteral("rm -rf \"$1.new\" \"$1.old\" && cp -a \"$2\" \"$1.new\" && if mv -T \"$1\" \"$1.old\"; then "
                       "if mv -T \"$1.new\" \"$1\"; then rm -rf \"$1.old\"; else mv -T \"$1.old\" \"$1\"; "
                       "rm -rf \"$1.new\"; fi; else rm -rf \"$1.new\"; fi"),
        QStringLiteral("setsid -f \"$1/AppRun\" >/dev/null 2>&1 </dev/null"),
        QStringLiteral("rm -rf \"$3\""),
    };
    return lines.join(QLatin1Char('\n'));
}

namespace {
// Removes the unpacked image however install() ends.
class MountGuard {
public:
    explicit MountGuard(QString path) : m_path(std::move(path)) {}
    ~MountGuard()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path.toStdString(), ignored);
    }
    MountGuard(const MountGuard &) = delete;
    MountGuard &operator=(const MountGuard &) = delete;

private:
    QString m_path;
};
} // namespace

void install(const QString &image, const Target &target)
{
    // "kill -0 0" asks about the whole process group and would keep the
    // script waiting for ever.
    if (target.pid <= 0)
        throw LarkError(QStringLiteral("无效的进程号 %1").arg(target.pid));
    const QString folder = QFileInfo(image).absolutePath();
    const QString mount = folder + QStringLiteral("/mnt");
    if (!QDir().mkpath(mount))
        throw FileError(QStringLiteral("无法创建文件夹“%1”").arg(mount));
    const MountGuard guard(mount);

    // GNU tar refuses ".." members and strips leading "/" by default.
    run(QString::fromLatin1(tarTool), {QStringLiteral("-xf"), image, QStringLiteral("-C"), mount});

    QDir dir(mount);
    if (!dir.exists())
        throw FileError(QStringLiteral("无法读取文件夹“%1”").arg(mount));
    QStringList apps;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (name.endsWith(QStringLiteral(".app")))
            apps.append(name);
    if (apps.isEmpty())
        throw UpdateError::noApp();
    // The listing order is the file system's; the first by name is chosen,
    // so the choice does not depend on it.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(apps.begin(), apps.end(), collator);

    const QString newApp = folder + QStringLiteral("/new.app");
    run(QString::fromLatin1(copyTool),
        {QStringLiteral("-a"), QStringLiteral("--"), mount + QLatin1Char('/') + apps.first(), newApp});

    const QString parent = QFileInfo(target.bundle).absolutePath();
    if (!QFileInfo(parent).isWritable())
        throw UpdateError::notWritable(parent);

    const QString script = folder + QStringLiteral("/replace.sh");
    QSaveFile file(script);
    const QByteArray text = replacementScript(target.pid).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw FileError(QStringLiteral("无法写入文件“%1”：%2").arg(script, file.errorString()));

    // Detached: the script outlives this process, which quits right away.
    if (!QProcess::startDetached(QString::fromLatin1(shell), {script, target.bundle, newApp, folder}))
        throw FileError(QStringLiteral("无法启动 %1").arg(QString::fromLatin1(shell)));
}

} // namespace lark::UpdateInstaller
