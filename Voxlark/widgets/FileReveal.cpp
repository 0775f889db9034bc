/*
 * Sends an asynchronous ShowItems call on the session bus and falls back to opening the parent
 * folder when there is no bus or the reply is an error.
 */
#include "widgets/FileReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace lark::FileReveal {

namespace {

void openParent(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
}

} // namespace

void reveal(const QString &path, const QString &service)
{
    // Made absolute here because another process receives it and cannot resolve a path relative to
    // this one.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openParent(absolute);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The URI travels as an argument; the path is never part of a command.
    call << QStringList{QString::fromUtf8(QUrl::fromLocalFile(absolute).toEncoded())} << QString();
    // The application owns the watcher, so it outlives this call; the lambda copies the path for
    // the same reason.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [absolute](QDBusPendingCallWatcher *w) {
        // Deferred, since the watcher is still emitting finished.
        w->deleteLater();
        if (w->isError())
            openParent(absolute);
    });
}

} // namespace lark::FileReveal
