/*
 * Hands the request to a dbus-send process and returns without waiting for it. The folder is
 * opened instead when the program is not found, cannot start, or ends with a failure, and each run
 * of the process ends in one handler that also deletes the process object.
 */
#include "settings/FileManagerReveal.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace lark {

void revealInFileManager(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Captures the folder by value because the process handlers call this after the function has
    // returned.
    const auto openFolder = [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (dbusSend.isEmpty()) {
        openFolder();
        return;
    }
    // dbus-send splits array items at ",", which a file URI may hold; its
    // percent-encoded form names the same file.
    QString uri = QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
    uri.replace(QLatin1Char(','), QStringLiteral("%2C"));
    auto *process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process,
                     [process, openFolder](int code, QProcess::ExitStatus status) {
                         // With --print-reply dbus-send waits for the answer and exits with a
                         // non-zero code when the call fails.
                         if (status != QProcess::NormalExit || code != 0)
                             openFolder();
                         process->deleteLater();
                     });
    // A process that fails to start never emits finished, so fallback and deletion happen here.
    // Other errors are left alone: a crash also emits finished, and handling both would open the
    // folder twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, openFolder](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            openFolder();
            process->deleteLater();
        }
    });
    // The path travels as one argument of its own, never through a shell.
    process->start(dbusSend, {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                              QStringLiteral("--dest=org.freedesktop.FileManager1"),
                              QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
                              QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                              QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
}

} // namespace lark
