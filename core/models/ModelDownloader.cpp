#include "models/ModelDownloader.h"

#include "models/ArchiveExtractor.h"
#include "models/DownloadRetry.h"
#include "models/HFEndpoint.h"
#include "util/FileOps.h"
#include "util/Ids.h"
#include "util/NetworkError.h"
#include "util/ReplyPtr.h"
#include "util/Text.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSslError>
#include <QtConcurrent>
#include <chrono>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace lark {

// The resumable state of one transfer: the partial file and what lets the
// next attempt ask for the rest of the same resource.
struct ModelDownloader::Transfer {
    QString path;
    qint64 offset = 0;
    QByteArray validator;

    // The next attempt starts again at byte 0.
    void restart()
    {
        offset = 0;
        validator.clear();
        QFile::remove(path);
    }
};

// What one attempt learned from its response.
struct ModelDownloader::Attempt {
    QFile file;            // open while a 2xx body is being written
    bool resuming = false; // the request asked for the rest of the file
    int status = 0;
    qint64 startOffset = 0;     // where this response's body begins in the file
    qint64 expectedSize = -1;   // of the whole file once the reply has ended
    qint64 progressTotal = -1;  // the whole file as far as progress can tell
    QByteArray validator;       // ETag, else Last-Modified
    bool rangesRefused = false; // "Accept-Ranges: none"
    bool timedOut = false;
    bool writeFailed = false;
    bool untrustedCertificate = false;
};

namespace {

fs::path toPath(const QString &s)
{
    return fs::path(QFile::encodeName(s).toStdString());
}

void throwFileError(const QString &what, const std::error_code &ec)
{
    throw FileError(what + QStringLiteral("：") + QString::fromLocal8Bit(ec.message().c_str()));
}

void makeFolder(const QString &path)
{
    std::error_code ec;
    fs::create_directories(toPath(path), ec);
    if (ec)
        throwFileError(QStringLiteral("无法创建文件夹 ") + path, ec);
}

// Removes a folder only when nothing is in it.
void removeEmptyFolder(const QString &path)
{
    std::error_code ec;
    fs::remove(toPath(path), ec);
}

// What an earlier run left in a downloads folder for a file of this name: a
// transfer of the same file that never finished.
void removeStalePartials(const QString &downloads, const QString &name)
{
    const QString suffix = QLatin1Char('-') + name;
    const qsizetype uuidLength = ids::newUUID().size();
    for (const QString &entry : files::list(downloads).value_or(QStringList()))
        if (entry.size() == uuidLength + suffix.size() && entry.endsWith(suffix))
            files::removeAllQuietly(QDir(downloads).filePath(entry));
}

// Renames over the destination: atomic within one file system, and the old
// file stays until the new one is in place.
void replaceWith(const QString &from, const QString &to)
{
    std::error_code ec;
    fs::rename(toPath(from), toPath(to), ec);
    if (ec)
        throwFileError(QStringLiteral("无法移动文件到 ") + to, ec);
}

bool isSafeRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

qint64 contentRangeStart(const QByteArray &header)
{
    // "bytes 100-199/200"
    if (!header.startsWith("bytes "))
        return -1;
    const qsizetype dash = header.indexOf('-');
    bool ok = false;
    const qint64 start = header.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? start : -1;
}

qint64 contentRangeTotal(const QByteArray &header)
{
    // "bytes 100-199/200"; "*" when the server does not know the length.
    const qsizetype slash = header.lastIndexOf('/');
    if (slash < 0)
        return -1;
    bool ok = false;
    const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok ? total : -1;
}

} // namespace

ModelDownloader::ModelDownloader(QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), m_nam(nam ? nam : new QNetworkAccessManager(this))
{}

ModelDownloader::~ModelDownloader() = default;

QUrl ModelDownloader::mirrored(const QUrl &url, const QString &mirrorPrefix)
{
    const QString prefix = text::trimmedSpacesAndTabs(mirrorPrefix);
    if (prefix.isEmpty())
        return url;
    const QUrl proxied(prefix + url.toString(), QUrl::StrictMode);
    if (!proxied.isValid() || proxied.scheme().isEmpty() || proxied.host().isEmpty())
        return url;
    return proxied;
}

QString ModelDownloader::downloadsFolder(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral(".downloads"));
}

void ModelDownloader::begin(RetryHandler onRetry)
{
    if (m_cancel)
        m_cancel->deleteLater();
    m_cancel = new CancelToken(this);
    m_onRetry = onRetry ? std::move(onRetry) : RetryHandler([](int, const LarkError &) {});
}

bool ModelDownloader::isCancelled() const
{
    return m_cancel && m_cancel->isCancelled();
}

void ModelDownloader::cancel()
{
    // The token belongs to this object's thread: called there, it cancels at
    // once; from another thread the call is queued to it.
    QMetaObject::invokeMethod(this, [this] {
        if (m_cancel)
            m_cancel->cancel();
    });
}

QCoro::Task<QString> ModelDownloader::download(CatalogModel model, QString modelsDir, QString mirrorPrefix,
                                               QString hfEndpoint, RetryHandler onRetry, ProgressHandler progress)
{
    makeFolder(modelsDir);
    begin(std::move(onRetry));
    if (!progress)
        progress = [](double) {};
    try {
        // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
        QString folder;
        if (model.isHubFiles())
            folder = co_await downloadFiles(model, modelsDir, hfEndpoint, progress);
        else
            folder = co_await downloadArchive(model, modelsDir, mirrorPrefix, progress);
        removeEmptyFolder(downloadsFolder(modelsDir));
        co_return folder;
    } catch (...) {
        removeEmptyFolder(downloadsFolder(modelsDir));
        throw;
    }
}

QCoro::Task<QString> ModelDownloader::downloadArchive(CatalogModel model, QString modelsDir, QString mirrorPrefix,
                                                      ProgressHandler progress)
{
    // Everything lands in a hidden staging folder first, so an interrupted or
    // refused unpack never leaves a folder that the model scan would list.
    const QString staging = QDir(modelsDir).filePath(QLatin1Char('.') + model.name + QStringLiteral(".partial"));
    const QString target = QDir(modelsDir).filePath(model.name);
    files::removeAllQuietly(staging);
    makeFolder(staging);
    try {
        // Arguments of awaited calls are named locals: GCC 12 mishandles
        // temporaries inside co_await expressions.
        const QUrl source = mirrored(model.url(), mirrorPrefix);
        const QString archiveName = model.name + QStringLiteral(".tar.bz2");
        const QString downloads = downloadsFolder(modelsDir);
        const QString archive = co_await fetch(source, archiveName, downloads, progress);
        QFuture<void> unpacking =
            QtConcurrent::run(pools::background(), &ArchiveExtractor::extract, archive, staging, model.name);
        try {
            co_await unpacking;
        } catch (...) {
            files::removeAllQuietly(archive);
            throw;
        }
        files::removeAllQuietly(archive);

        const QString unpacked = QDir(staging).filePath(model.name);
        if (!QFileInfo(unpacked).isDir() || QFileInfo(unpacked).isSymLink())
            throw ModelDownloadError::extractFailed(QStringLiteral("压缩包里没有 ") + model.name
                                                    + QStringLiteral(" 文件夹"));

        if (asrModelKind::isOffline(model.kind)) {
            const QUrl vadSource = mirrored(model.vadURL(), mirrorPrefix);
            const QString vadName = QStringLiteral("silero_vad.onnx");
            const ProgressHandler silent = [](double) {};
            const QString vad = co_await fetch(vadSource, vadName, downloads, silent);
            // Replaces a file of that name the archive may already carry.
            replaceWith(vad, QDir(unpacked).filePath(QStringLiteral("silero_vad.onnx")));
        }
        files::removeAllQuietly(target);
        replaceWith(unpacked, target);
        files::removeAllQuietly(staging);
    } catch (...) {
        files::removeAllQuietly(staging);
        throw;
    }
    co_return target;
}

QCoro::Task<QString> ModelDownloader::downloadFiles(CatalogModel model, QString modelsDir, QString hfEndpoint,
                                                    ProgressHandler progress)
{
    const QString endpoint = resolveHFEndpoint(hfEndpoint, m_environment);
    const QString staging = QDir(modelsDir).filePath(QLatin1Char('.') + model.name + QStringLiteral(".partial"));
    const QString downloads = downloadsFolder(modelsDir);
    makeFolder(staging);
    // Finished files of an earlier run are kept; anything else there (such as
    // the partial transfers older versions left inside) never reaches the
    // model folder.
    QSet<QString> expected;
    for (const CatalogModel::File &f : model.files)
        expected.insert(f.path.section(QLatin1Char('/'), 0, 0));
    for (const QString &entry : files::list(staging).value_or(QStringList()))
        if (!expected.contains(entry))
            files::removeAllQuietly(QDir(staging).filePath(entry));

    int total = 0;
    for (const CatalogModel::File &f : model.files)
        total += f.sizeMB;
    const double divisor = total < 1 ? 1.0 : double(total);
    double done = 0;
    try {
        for (const CatalogModel::File &file : model.files) {
            if (!isSafeRelative(file.path))
                throw FileError(QStringLiteral("模型文件名不安全：") + file.path);
            const QString target = QDir(staging).filePath(file.path);
            if (QFileInfo::exists(target)) {
                done += file.sizeMB;
                progress(done / divisor);
                continue;
            }
            const QUrl url = model.fileURL(file.path, endpoint);
            if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
                throw NetworkError(NetworkError::Kind::invalidURL, url.toString());
            const double before = done;
            const int weight = file.sizeMB;
            const QString name = QFileInfo(file.path).fileName();
            const ProgressHandler weighted = [progress, before, weight, divisor](double f) {
                progress((before + f * weight) / divisor);
            };
            const QString fetched = co_await fetch(url, name, downloads, weighted);
            makeFolder(QFileInfo(target).path());
            replaceWith(fetched, target);
            done += file.sizeMB;
            progress(done / divisor);
        }
    } catch (const CancelledError &) {
        files::removeAllQuietly(staging);
        throw;
    }
    const QString target = QDir(modelsDir).filePath(model.name);
    files::removeAllQuietly(target);
    replaceWith(staging, target);
    co_return target;
}

QCoro::Task<void> ModelDownloader::downloadFile(QUrl from, QString to, qint64 expectedSize, RetryHandler onRetry,
                                                ProgressHandler progress)
{
    const QString parent = QFileInfo(to).absolutePath();
    const QString downloads = downloadsFolder(parent);
    makeFolder(parent);
    begin(std::move(onRetry));
    if (!progress)
        progress = [](double) {};
    try {
        if (!from.isValid() || from.scheme().isEmpty())
            throw NetworkError(NetworkError::Kind::invalidURL, from.toString());
        const QString name = QFileInfo(to).fileName();
        const QString fetched = co_await fetch(from, name, downloads, progress);
        if (expectedSize > 0) {
            const qint64 actual = QFileInfo(fetched).size();
            if (actual != expectedSize) {
                files::removeAllQuietly(fetched);
                throw ModelDownloadError::sizeMismatch(expectedSize, actual);
            }
        }
        try {
            replaceWith(fetched, to);
        } catch (...) {
            files::removeAllQuietly(fetched);
            throw;
        }
        removeEmptyFolder(downloads);
    } catch (...) {
        removeEmptyFolder(downloads);
        throw;
    }
}

QCoro::Task<QString> ModelDownloader::fetch(QUrl url, QString name, QString landing, ProgressHandler progress)
{
    makeFolder(landing);
    removeStalePartials(landing, name);
    Transfer transfer;
    transfer.path = QDir(landing).filePath(ids::newUUID() + QLatin1Char('-') + name);
    int retries = 0;
    for (;;) {
        std::exception_ptr failure;
        try {
            co_await fetchOnce(url, &transfer, progress);
            co_return transfer.path;
        } catch (...) {
            failure = std::current_exception();
        }
        bool cancelled = isCancelled();
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError &) {
            cancelled = true;
        } catch (const NetworkError &e) {
            cancelled = cancelled || e.kind() == NetworkError::Kind::cancelled;
        } catch (...) {
        }
        if (cancelled) {
            files::removeAllQuietly(transfer.path);
            throw CancelledError();
        }
        if (!DownloadRetry::isRetryable(failure) || retries >= DownloadRetry::maxRetries) {
            files::removeAllQuietly(transfer.path);
            std::rethrow_exception(failure);
        }
        const int n = retries + 1;
        try {
            std::rethrow_exception(failure);
        } catch (const LarkError &e) {
            m_onRetry(n, e);
        }
        co_await backOff(n, &transfer);
        retries = n;
    }
}

QCoro::Task<void> ModelDownloader::backOff(int retry, Transfer *transfer)
{
    const double seconds = DownloadRetry::delay(retry);
    const std::chrono::milliseconds wait(std::max(m_waitFor ? m_waitFor(seconds) : int(seconds * 1000), 0));
    const QPointer<CancelToken> token(m_cancel);
    try {
        co_await sleepFor(wait, token);
    } catch (const CancelledError &) {
        files::removeAllQuietly(transfer->path);
        throw;
    }
}

QCoro::Task<void> ModelDownloader::fetchOnce(QUrl url, Transfer *transfer, ProgressHandler progress)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Byte offsets and progress must count the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    Attempt attempt;
    attempt.file.setFileName(transfer->path);
    attempt.resuming = transfer->offset > 0 && !transfer->validator.isEmpty();
    if (attempt.resuming) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(transfer->offset) + '-');
        request.setRawHeader("If-Range", transfer->validator);
    }

    ReplyPtr reply(m_nam->get(request));
    QNetworkReply *r = reply.get();
    const Transfer &current = *transfer;
    QObject::connect(r, &QNetworkReply::metaDataChanged, r,
                     [r, &current, &attempt] { readHeaders(r, current, attempt); });
    // Left unanswered, the errors end the handshake; they only tell why.
    QObject::connect(r, &QNetworkReply::sslErrors, r,
                     [&attempt](const QList<QSslError> &errors) { attempt.untrustedCertificate = !errors.isEmpty(); });
    co_await streamBody(r, &attempt, progress);
    // The reply outlives this frame (it is deleted later); the handlers above
    // refer to this frame's locals.
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    attempt.file.close();

    if (isCancelled())
        throw CancelledError();
    const Outcome outcome = classifyOutcome(r, *transfer, attempt);
    if (outcome == Outcome::restartFromZero)
        co_await fetchOnce(url, transfer, progress);
}

void ModelDownloader::readHeaders(QNetworkReply *reply, const Transfer &transfer, Attempt &attempt)
{
    attempt.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt may send the request again by itself when the connection drops
    // early; the new response replaces whatever the first one wrote.
    attempt.file.close();
    attempt.expectedSize = -1;
    attempt.progressTotal = -1;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 bodyLength = length.isValid() ? length.toLongLong() : -1;
    const QByteArray contentRange = reply->rawHeader("Content-Range");
    if (attempt.status == 206 && attempt.resuming && contentRangeStart(contentRange) == transfer.offset) {
        attempt.startOffset = transfer.offset;
        attempt.expectedSize = contentRangeTotal(contentRange);
        if (attempt.file.open(QIODevice::ReadWrite)
            && !(attempt.file.resize(transfer.offset) && attempt.file.seek(transfer.offset)))
            attempt.file.close();
    } else if (attempt.status >= 200 && attempt.status <= 299 && attempt.status != 206) {
        // The whole file (also when it changed since the partial bytes were
        // fetched): what was there is dropped.
        attempt.startOffset = 0;
        attempt.expectedSize = bodyLength;
        attempt.file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (bodyLength >= 0)
        attempt.progressTotal = attempt.startOffset + bodyLength;
    attempt.validator = reply->rawHeader("ETag");
    if (attempt.validator.isEmpty())
        attempt.validator = reply->rawHeader("Last-Modified");
    attempt.rangesRefused = reply->rawHeader("Accept-Ranges").trimmed().toLower() == "none";
}

QCoro::Task<void> ModelDownloader::streamBody(QNetworkReply *reply, Attempt *attempt, ProgressHandler progress)
{
    const QPointer<CancelToken> token(m_cancel);
    const std::chrono::milliseconds idle(m_inactivityMs);
    for (;;) {
        writeAvailable(reply, *attempt, progress);
        if (reply->isFinished())
            co_return;
        const WaitOutcome outcome = co_await CancellableWait(idle, token, reply);
        if (outcome == WaitOutcome::timedOut) {
            attempt->timedOut = true;
            reply->abort();
        } else if (outcome == WaitOutcome::cancelled) {
            reply->abort();
        }
    }
}

void ModelDownloader::writeAvailable(QNetworkReply *reply, Attempt &attempt, const ProgressHandler &progress)
{
    if (reply->bytesAvailable() <= 0)
        return;
    // The body of an error status (or of a response being replaced) is read
    // and dropped, so that it never counts as unread data.
    const QByteArray chunk = reply->readAll();
    if (!attempt.file.isOpen())
        return;
    if (attempt.file.write(chunk) != chunk.size()) {
        attempt.writeFailed = true;
        reply->abort();
        return;
    }
    if (attempt.progressTotal > 0)
        progress(double(attempt.file.pos()) / double(attempt.progressTotal));
}

ModelDownloader::Outcome ModelDownloader::classifyOutcome(QNetworkReply *reply, Transfer &transfer, Attempt &attempt)
{
    if (attempt.writeFailed)
        throw files::writeError(transfer.path, attempt.file);
    const bool isHttp = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const int status = attempt.status;
    if (reply->error() == QNetworkReply::OperationCanceledError && !attempt.timedOut)
        throw CancelledError();
    if (attempt.untrustedCertificate && reply->error() == QNetworkReply::SslHandshakeFailedError) {
        transfer.restart();
        throw NetworkError(NetworkError::Kind::serverCertificateUntrusted, reply->errorString());
    }
    if (isHttp && status == 416 && attempt.resuming) {
        // The partial bytes no longer fit the resource: start again at zero.
        transfer.restart();
        return Outcome::restartFromZero;
    }
    if (isHttp && (status < 200 || status > 299)) {
        // A refused resume starts the next attempt from the beginning.
        transfer.restart();
        throw ModelDownloadError::http(status);
    }
    auto error = reply->error();
    QString errorText = reply->errorString();
    const qint64 received = QFileInfo(transfer.path).size();
    if (error == QNetworkReply::NoError && attempt.expectedSize >= 0 && received != attempt.expectedSize) {
        // Qt can end a reply without an error when the server closes the
        // connection part-way through a body of known length; a short file
        // is an interrupted transfer, never a finished one.
        error = received < attempt.expectedSize ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure;
        errorText = QStringLiteral("received %1 of %2 bytes").arg(received).arg(attempt.expectedSize);
    }
    if (error != QNetworkReply::NoError) {
        const auto kind = NetworkError::kindFor(error, attempt.timedOut);
        if (error != QNetworkReply::ProtocolFailure && !attempt.validator.isEmpty() && !attempt.rangesRefused
            && (status == 200 || status == 206)) {
            transfer.offset = received;
            transfer.validator = attempt.validator;
        } else {
            transfer.restart();
        }
        throw NetworkError(kind, errorText);
    }
    if (!isHttp) {
        QFile::remove(transfer.path);
        throw ModelDownloadError::http(0);
    }
    if (!QFileInfo::exists(transfer.path)) {
        // A 2xx without a body still gives an (empty) file.
        QFile empty(transfer.path);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw files::writeError(transfer.path, empty);
    }
    return Outcome::complete;
}

} // namespace lark
