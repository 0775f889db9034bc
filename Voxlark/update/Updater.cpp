/*
 * Carries one update check from the feed to the restart in a single coroutine, run(), which
 * checkOnLaunch() and checkNow() both start. It moves m_phase along for observers, keeps m_running
 * set so that runs do not overlap, and turns exceptions into text for fail(). The updater can be
 * destroyed while a step is awaited, so run() tests its QPointer before it uses members again.
 * download() makes the image's folder and removes it on failure; after a success run() removes it
 * when the offer is declined or the updater is gone.
 */
#include "update/Updater.h"

#include "state/Presenter.h"
#include "update/UpdateError.h"
#include "update/UpdateInstaller.h"
#include "util/LarkError.h"
#include "util/NetworkError.h"
#include "util/ReplyPtr.h"
#include "util/ThreadPools.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>
#include <QtConcurrent>

#include <filesystem>
#include <sys/stat.h>

namespace lark {

namespace {
// Best effort: a folder that cannot be removed stays behind.
void removeFolder(const QString &path)
{
    // The error_code overload reports filesystem errors without throwing, so download() can still
    // rethrow its original exception after the clean-up.
    std::error_code ignored;
    std::filesystem::remove_all(path.toStdString(), ignored);
}

// The unchecked outcome of hashing in a worker: the digest, or why not.
struct HashResult {
    QString hex;
    QString error;
};

// Runs on a pool thread, so it works on its argument alone and hands failures back as text;
// sha256Hex() turns them into exceptions.
HashResult hashFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法读取文件“%1”").arg(path)};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The result must be checked: after a read error the hash would cover only part of the file.
    if (!hash.addData(&file))
        return {{}, QStringLiteral("无法读取文件“%1”").arg(path)};
    return {QString::fromLatin1(hash.result().toHex()), {}};
}
} // namespace

Updater::Updater(QObject *parent) : Updater(Environment{}, parent) {}

Updater::Updater(Environment environment, QObject *parent) : Observable(parent), m_env(std::move(environment)) {}

Updater::~Updater() = default;

QString Updater::version() const
{
    return m_env.currentVersion.isEmpty() ? currentVersion() : m_env.currentVersion;
}

// Tests two folder levels. For a program in "/opt/Voxlark.app/bin" the parent "/opt/Voxlark.app"
// is returned; one in "/usr/bin" passes the first test but fails the second, as "/usr" does not
// end in ".app".
std::optional<QString> Updater::runningBundle()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    if (bin.dirName() != QStringLiteral("bin"))
        return std::nullopt;
    const QString bundle = QFileInfo(bin.absolutePath()).absolutePath();
    if (!bundle.endsWith(QStringLiteral(".app")))
        return std::nullopt;
    return bundle;
}

QString Updater::currentVersion()
{
    const std::optional<QString> bundle = runningBundle();
    if (!bundle) {
        // Not running from an installed bundle (a build tree, a distribution
        // package): the version this program was built as.
        return QStringLiteral(VOXLARK_VERSION);
    }
    QFile file(*bundle + QStringLiteral("/version"));
    if (file.open(QIODevice::ReadOnly)) {
        // Trimming drops a final newline. A missing, unreadable or blank file falls through to
        // "0.0.0".
        const QString text = QString::fromUtf8(file.read(256)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("0.0.0");
}

QNetworkAccessManager *Updater::network()
{
    if (m_env.network)
        return m_env.network;
    // Made at first use and parented to the updater, which therefore destroys it; a manager from
    // the environment is not owned.
    if (!m_ownNetwork)
        m_ownNetwork = new QNetworkAccessManager(this);
    return m_ownNetwork;
}

void Updater::setPhase(const Phase &phase)
{
    assign(m_phase, phase, Field::Phase);
}

void Updater::checkOnLaunch(bool enabled, Presenter *asker)
{
    // A call with `enabled` false leaves m_started unset, so a later call with it true can still
    // run the launch check.
    if (!enabled || m_started)
        return;
    m_started = true;
    // The coroutine starts at once, and dropping the returned task does not cancel it.
    run(false, asker);
}

void Updater::checkNow(Presenter *asker)
{
    run(true, asker);
}

Presenter *Updater::presenterOf(const std::optional<PresenterRef> &asker)
{
    // Looked up afresh for each use instead of keeping a raw pointer, because the window may close
    // between two awaits. Callers must handle null.
    return asker ? asker->get() : nullptr;
}

void Updater::showAlert(bool manual, const QString &message, const QString &informative,
                        const std::optional<PresenterRef> &asker)
{
    Presenter *presenter = presenterOf(asker);
    if (manual && presenter)
        presenter->alert(message, informative);
}

void Updater::fail(bool manual, const QString &message, const std::optional<PresenterRef> &asker)
{
    // The phase is set for launch checks too, so a failure that raises no alert can still be read
    // from phase().
    setPhase(Phase::failed(message));
    showAlert(manual, QStringLiteral("检查更新失败"), message, asker);
}

QCoro::Task<void> Updater::run(bool manual, Presenter *asker)
{
    // A window that asked may close (and take its presenter) during the run.
    std::optional<PresenterRef> askedBy;
    if (asker)
        askedBy = PresenterRef(asker);
    if (m_phase.kind == Phase::Kind::checking || m_phase.kind == Phase::Kind::downloading)
        co_return;
    // The offer is window-modal, not application-modal: while it is up the
    // settings window could start a second check, download and offer.
    if (m_running)
        co_return;
    m_running = true;
    const QPointer<Updater> self(this);
    // Clears the flag on each way out of the coroutine, exceptions included, unless the updater
    // itself has gone.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_running = false;
    });
    const QString current = version();
    setPhase(Phase::checking());

    std::optional<AvailableUpdate> update;
    // Failures leave the try blocks as text and are acted on only after `self` has been tested,
    // because fail() uses members. Empty means no failure.
    QString error;
    try {
        QNetworkAccessManager *nam = network();
        // A copy in the coroutine frame, so it outlasts the updater if that is destroyed during
        // the await.
        const QUrl base = m_env.feedBase;
        std::optional<AvailableUpdate> found = co_await UpdateChecker::check(current, nam, base);
        update = std::move(found);
    } catch (const LarkError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        fail(manual, error, askedBy);
        // m_running is still set while directly connected slots run, so a checkNow() called from
        // such a slot is ignored.
        emit runFinished(manual);
        co_return;
    }
    if (!update) {
        setPhase(Phase::upToDate());
        showAlert(manual, QStringLiteral("已是最新版本"), QStringLiteral("当前版本 %1。").arg(current), askedBy);
        emit runFinished(manual);
        co_return;
    }
    const QString newVersion = update->latest.version;
    const std::optional<QString> bundle = m_env.bundle ? m_env.bundle() : runningBundle();
    // Without a bundle there is nothing to replace, so the run ends before any download. The phase
    // becomes idle and not upToDate, since a newer version does exist.
    if (!bundle) {
        setPhase(Phase::idle());
        showAlert(manual, QStringLiteral("发现新版本 %1").arg(newVersion),
                  QStringLiteral("当前不是以 .app 方式运行，无法自动安装。"), askedBy);
        emit runFinished(manual);
        co_return;
    }

    setPhase(Phase::downloading());
    QNetworkAccessManager *nam = network();
    // The release notes come in while the image downloads.
    QCoro::Task<std::optional<QString>> notes = UpdateChecker::fetchChangelog(update->changelogURL, nam);
    // Stays empty when download() throws, as that has already removed its folder. Once it is set,
    // this run is responsible for the folder around it.
    QString image;
    try {
        const QString temporary = m_env.temporaryDirectory.isEmpty() ? QDir::tempPath() : m_env.temporaryDirectory;
        QString downloaded = co_await download(*update, nam, temporary);
        image = std::move(downloaded);
    } catch (const LarkError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The notes are awaited either way, so nothing outlives this run.
    std::optional<QString> changelog = co_await std::move(notes);
    if (!self) {
        if (!image.isEmpty())
            removeFolder(QFileInfo(image).absolutePath());
        co_return;
    }
    if (!error.isEmpty()) {
        fail(manual, error, askedBy);
        emit runFinished(manual);
        co_return;
    }
    // The phase is already idle while the offer is up; from here only m_running keeps a second run
    // out.
    setPhase(Phase::idle());

    const bool accepted = co_await ask(*update, changelog, askedBy);
    if (!self) {
        removeFolder(QFileInfo(image).absolutePath());
        co_return;
    }
    if (!accepted) {
        // A declined image is not kept, so the next check downloads it again.
        removeFolder(QFileInfo(image).absolutePath());
        emit runFinished(manual);
        co_return;
    }
    try {
        if (m_env.install) {
            m_env.install(image);
        } else {
            // The script waits for this very process to end, so the bundles are swapped only after
            // the quit at the end of this function.
            const UpdateInstaller::Target target{*bundle, QCoreApplication::applicationPid()};
            UpdateInstaller::install(image, target);
        }
    } catch (const LarkError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        fail(manual, error, askedBy);
        emit runFinished(manual);
        co_return;
    }
    emit runFinished(manual);
    if (m_env.quit)
        m_env.quit();
    else
        QCoreApplication::quit();
}

QString Updater::offerMessage(const AvailableUpdate &update)
{
    return QStringLiteral("发现新版本 %1").arg(update.latest.version);
}

QString Updater::offerInformativeText(const AvailableUpdate &update, const QString &current)
{
    QString text = QStringLiteral("当前版本 %1，新版本已下载完成。").arg(current);
    if (update.latest.date && !update.latest.date->isEmpty())
        text += QStringLiteral("\n发布时间：") + *update.latest.date;
    if (update.isForced)
        text += QStringLiteral("\n这是一次强制更新，需要更新后才能继续使用。");
    return text;
}

// The parameters are taken by value because the coroutine is suspended while the question is open,
// and references could dangle by then.
QCoro::Task<bool> Updater::ask(AvailableUpdate update, std::optional<QString> changelog,
                               std::optional<PresenterRef> asker)
{
    PresenterQuestion question;
    question.message = offerMessage(update);
    question.informativeText = offerInformativeText(update, version());
    if (changelog && !changelog->trimmed().isEmpty())
        question.notes = *changelog;
    // The order matters: the answer is compared with 0, the index of the update button.
    question.buttons = {
        PresenterButton{QStringLiteral("立即更新"), PresenterButton::Role::normal, true},
        PresenterButton{update.isForced ? QStringLiteral("退出") : QStringLiteral("稍后"),
                        PresenterButton::Role::cancel, false},
    };
    question.activate = true;

    // Stays -1 when no presenter is left to ask, which counts as declined.
    int answer = -1;
    Presenter *presenter = presenterOf(asker);
    if (presenter) {
        const QPointer<Updater> self(this);
        const int chosen = co_await presenter->askAsync(question);
        // run() finds its own pointer null as well and removes the image.
        if (!self)
            co_return false;
        answer = chosen;
    }
    // Any answer but the first ends the application when the update is forced, -1 included. The
    // default quit() only asks the event loop to end, so false still reaches run(), which removes
    // the image.
    if (answer != 0 && update.isForced) {
        if (m_env.quit)
            m_env.quit();
        else
            QCoreApplication::quit();
    }
    co_return answer == 0;
}

QCoro::Task<QString> Updater::sha256Hex(QString path)
{
    // Images are a few hundred megabytes: read and hash them off the GUI thread.
    QFuture<HashResult> future = QtConcurrent::run(pools::background(), hashFile, path);
    co_await future;
    const HashResult result = future.result();
    if (!result.error.isEmpty())
        throw FileError(result.error);
    QString hex = result.hex;
    co_return hex;
}

namespace {
QCoro::Task<void> fetchTo(QNetworkAccessManager *nam, QUrl url, QString path)
{
    QFile file(path);
    // NewOnly makes the open fail if the file already exists, so nothing is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Byte counts must be those of the file on the server.
    request.setRawHeader("Accept-Encoding", "identity");
    // A server that stops sending ends the download instead of hanging it.
    request.setTransferTimeout(60000);
    ReplyPtr reply(nam->get(request));
    // Caps what Qt holds in memory at about 4 MiB; it reads on from the network only as the slot
    // below empties the buffer.
    reply->setReadBufferSize(4 * 1024 * 1024);
    bool writeFailed = false;
    qint64 received = 0;
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &file, &writeFailed, &received] {
        // Read even after a failed write: a buffer left full would stall the transfer, and the
        // reply would not finish normally.
        const QByteArray chunk = raw->readAll();
        received += chunk.size();
        if (!writeFailed && file.write(chunk) != chunk.size())
            writeFailed = true;
    });
    co_await raw;
    QObject::disconnect(raw, &QNetworkReply::readyRead, raw, nullptr);
    // Bytes may still be buffered when the reply finishes; without this last read the end of the
    // image could be missing.
    const QByteArray rest = raw->readAll();
    received += rest.size();
    if (!writeFailed && file.write(rest) != rest.size())
        writeFailed = true;

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the reply's error, because Qt reports a 404 as an error too and the status
    // says more. Without an HTTP response the status is invalid and the error check below decides.
    if (status.isValid()) {
        const int code = status.toInt();
        if (code < 200 || code > 299)
            throw UpdateError::http(code);
    }
    if (raw->error() != QNetworkReply::NoError) {
        // Nothing here aborts the reply but Qt's own transfer time-out.
        const bool timedOut = raw->error() == QNetworkReply::OperationCanceledError;
        throw NetworkError(NetworkError::kindFor(raw->error(), timedOut), raw->errorString());
    }
    // A connection that ends early is an interrupted transfer, not an image.
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    // With a declared length of 1000 and 900 bytes received this throws. A response without the
    // header skips the test and is left to the digest comparison in download().
    if (length.isValid() && length.toLongLong() != received)
        throw NetworkError(NetworkError::Kind::networkConnectionLost,
                           QStringLiteral("received %1 of %2 bytes").arg(received).arg(length.toLongLong()));
    // flush() pushes out buffered data, so a full disk shows here and not as a wrong digest later.
    if (writeFailed || !file.flush())
        throw FileError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
    file.close();
}
} // namespace

QCoro::Task<QString> Updater::download(AvailableUpdate update, QNetworkAccessManager *network,
                                       QString temporaryDirectory)
{
    // Without a digest to compare with, the image is never fetched.
    const QString expected = update.latest.sha256.value_or(QString()).toLower();
    if (expected.isEmpty())
        throw UpdateError::checksum();

    // The system temporary folder is shared with other users: the update
    // folder is private, so nobody can swap the image or the script.
    if (!QDir().mkpath(temporaryDirectory))
        throw FileError(QStringLiteral("无法创建文件夹“%1”").arg(temporaryDirectory));
    const QString folder = temporaryDirectory + QLatin1Char('/') + folderPrefix
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir() sets the owner-only mode at creation and, unlike mkpath(), fails when the path
    // already exists, so a folder made by someone else is not adopted. Failures up to here leave
    // no update folder to remove.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw FileError(QStringLiteral("无法创建文件夹“%1”").arg(folder));
    const QString image = folder + QLatin1Char('/') + imageName;

    QString error;
    std::exception_ptr failure;
    try {
        const QUrl url = update.downloadURL;
        co_await fetchTo(network, url, image);
        const QString digest = co_await sha256Hex(image);
        // Both sides are lower case: `expected` was lowered above and toHex() gives lower-case
        // digits, so "AB12" in the feed matches "ab12".
        if (digest != expected)
            throw UpdateError::checksum();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing of a failed download stays behind, so failing launch
        // checks do not pile images up in the temporary folder.
        removeFolder(folder);
        // Keeps the exception's own type, by which the catch clauses in run() choose.
        std::rethrow_exception(failure);
    }
    co_return image;
}

} // namespace lark
