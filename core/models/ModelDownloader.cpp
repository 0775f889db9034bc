#include "models/ModelDownloader.h"

#include "util/ReplyPtr.h"

#include "models/ArchiveExtractor.h"
#include "models/DownloadRetry.h"
#include "models/HFEndpoint.h"
#include "util/Ids.h"
#include "util/NetworkError.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>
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
};

namespace {

fs::path toPath(const QString &s) { return fs::path(QFile::encodeName(s).toStdString()); }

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

void removeQuietly(const QString &path)
{
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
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

QString trimSpacesAndTabs(QString s)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!s.isEmpty() && blank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && blank(s.back()))
        s.chop(1);
    return s;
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
{
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &ModelDownloader::waitEnded);
}

ModelDownloader::~ModelDownloader() = default;

QUrl ModelDownloader::mirrored(const QUrl &url, const QString &mirrorPrefix)
{
    const QString prefix = trimSpacesAndTabs(mirrorPrefix);
    if (prefix.isEmpty())
        return url;
    const QUrl proxied(prefix + url.toString(), QUrl::StrictMode);
    if (!proxied.isValid() || proxied.scheme().isEmpty() || proxied.host().isEmpty())
        return url;
    return proxied;
}

void ModelDownloader::begin(RetryHandler onRetry)
{
    {
        std::lock_guard guard(m_lock);
        m_cancelled = false;
    }
    m_onRetry = onRetry ? std::move(onRetry) : RetryHandler([](int, const LarkError &) {});
}

void ModelDownloader::finish()
{
    std::lock_guard guard(m_lock);
    m_task.clear();
}

bool ModelDownloader::isCancelled()
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

void ModelDownloader::cancel()
{
    QPointer<QNetworkReply> task;
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
        task = m_task;
    }
    // The reply and the wait timer belong to this object's thread.
    QMetaObject::invokeMethod(
        this,
        [this, task] {
            if (task)
                task->abort();
            if (m_waitTimer.isActive()) {
                m_waitTimer.stop();
                Q_EMIT waitEnded();
            }
        },
        Qt::QueuedConnection);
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
        finish();
        co_return folder;
    } catch (...) {
        finish();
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
    removeQuietly(staging);
    makeFolder(staging);
    try {
        // Arguments of awaited calls are named locals: GCC 12 mishandles
        // temporaries inside co_await expressions.
        const QUrl source = mirrored(model.url(), mirrorPrefix);
        const QString archiveName = model.name + QStringLiteral(".tar.bz2");
        const QString archive = co_await fetch(source, archiveName, staging, progress);
        QFuture<void> unpacking = QtConcurrent::run(&ArchiveExtractor::extract, archive, staging, model.name);
        try {
            co_await unpacking;
        } catch (...) {
            removeQuietly(archive);
            throw;
        }
        removeQuietly(archive);

        const QString unpacked = QDir(staging).filePath(model.name);
        if (!QFileInfo(unpacked).isDir() || QFileInfo(unpacked).isSymLink())
            throw ModelDownloadError::extractFailed(QStringLiteral("压缩包里没有 ") + model.name + QStringLiteral(" 文件夹"));

        if (asrModelKind::isOffline(model.kind)) {
            const QUrl vadSource = mirrored(model.vadURL(), mirrorPrefix);
            const QString vadName = QStringLiteral("silero_vad.onnx");
            const ProgressHandler silent = [](double) {};
            const QString vad = co_await fetch(vadSource, vadName, staging, silent);
            // Replaces a file of that name the archive may already carry.
            replaceWith(vad, QDir(unpacked).filePath(QStringLiteral("silero_vad.onnx")));
        }
        removeQuietly(target);
        replaceWith(unpacked, target);
        removeQuietly(staging);
    } catch (...) {
        removeQuietly(staging);
        throw;
    }
    co_return target;
}

QCoro::Task<QString> ModelDownloader::downloadFiles(CatalogModel model, QString modelsDir, QString hfEndpoint,
                                                    ProgressHandler progress)
{
    const QString endpoint = resolveHFEndpoint(hfEndpoint, m_environment);
    const QString staging = QDir(modelsDir).filePath(QLatin1Char('.') + model.name + QStringLiteral(".partial"));
    makeFolder(staging);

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
            const QString fetched = co_await fetch(url, name, staging, weighted);
            makeFolder(QFileInfo(target).path());
            replaceWith(fetched, target);
            done += file.sizeMB;
            progress(done / divisor);
        }
    } catch (const CancelledError &) {
        removeQuietly(staging);
        throw;
    }
    const QString target = QDir(modelsDir).filePath(model.name);
    removeQuietly(target);
    replaceWith(staging, target);
    co_return target;
}

QCoro::Task<void> ModelDownloader::downloadFile(QUrl from, QString to, qint64 expectedSize, RetryHandler onRetry,
                                                ProgressHandler progress)
{
    const QString parent = QFileInfo(to).absolutePath();
    makeFolder(parent);
    begin(std::move(onRetry));
    if (!progress)
        progress = [](double) {};
    try {
        if (!from.isValid() || from.scheme().isEmpty())
            throw NetworkError(NetworkError::Kind::invalidURL, from.toString());
        // The transfer lands beside the destination (hidden), so the final
        // rename is atomic and never crosses file systems.
        const QString name = QFileInfo(to).fileName();
        const QString fetched = co_await fetch(from, name, parent, progress);
        if (expectedSize > 0) {
            const qint64 actual = QFileInfo(fetched).size();
            if (actual != expectedSize) {
                removeQuietly(fetched);
                throw ModelDownloadError::sizeMismatch(expectedSize, actual);
            }
        }
        try {
            replaceWith(fetched, to);
        } catch (...) {
            removeQuietly(fetched);
            throw;
        }
        finish();
    } catch (...) {
        finish();
        throw;
    }
}

QCoro::Task<QString> ModelDownloader::fetch(QUrl url, QString name, QString landing, ProgressHandler progress)
{
    Transfer transfer;
    transfer.path = QDir(landing).filePath(QLatin1Char('.') + ids::newUUID() + QLatin1Char('-') + name);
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
            removeQuietly(transfer.path);
            throw CancelledError();
        }
        if (!DownloadRetry::isRetryable(failure) || retries >= DownloadRetry::maxRetries) {
            removeQuietly(transfer.path);
            std::rethrow_exception(failure);
        }
        const int n = retries + 1;
        try {
            std::rethrow_exception(failure);
        } catch (const LarkError &e) {
            m_onRetry(n, e);
        }
        co_await backOff(n);
        if (isCancelled()) {
            removeQuietly(transfer.path);
            throw CancelledError();
        }
        retries = n;
    }
}

QCoro::Task<void> ModelDownloader::backOff(int retry)
{
    const double seconds = DownloadRetry::delay(retry);
    const int ms = m_waitFor ? m_waitFor(seconds) : int(seconds * 1000);
    m_waitTimer.start(std::max(ms, 0));
    co_await qCoro(this, &ModelDownloader::waitEnded);
}

QCoro::Task<void> ModelDownloader::fetchOnce(QUrl url, Transfer *transfer, ProgressHandler progress)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Byte offsets and progress must count the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    const bool resuming = transfer->offset > 0 && !transfer->validator.isEmpty();
    if (resuming) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(transfer->offset) + '-');
        request.setRawHeader("If-Range", transfer->validator);
    }

    QFile file(transfer->path);
    bool timedOut = false;
    bool writeFailed = false;
    qint64 startOffset = 0;
    int status = 0;
    QByteArray validator;
    bool rangesRefused = false;
    qint64 expectedSize = -1; // of the whole file once this reply has ended
    QTimer inactivity;
    inactivity.setSingleShot(true);

    ReplyPtr reply(m_nam->get(request));
    QNetworkReply *r = reply.get();
    auto onData = [&] {
        inactivity.start(m_inactivityMs);
        if (!file.isOpen())
            return;
        const QByteArray chunk = r->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            r->abort();
        }
    };
    QObject::connect(&inactivity, &QTimer::timeout, r, [&] {
        timedOut = true;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt may send the request again by itself when the connection drops
        // early; the new response replaces whatever the first one wrote.
        if (file.isOpen())
            file.close();
        expectedSize = -1;
        if (status == 206 && resuming && contentRangeStart(r->rawHeader("Content-Range")) == transfer->offset) {
            startOffset = transfer->offset;
            expectedSize = contentRangeTotal(r->rawHeader("Content-Range"));
            if (file.open(QIODevice::ReadWrite) && !(file.resize(transfer->offset) && file.seek(transfer->offset)))
                file.close();
        } else if (status >= 200 && status <= 299 && status != 206) {
            startOffset = 0;
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            expectedSize = length.isValid() ? length.toLongLong() : -1;
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        validator = r->rawHeader("ETag");
        if (validator.isEmpty())
            validator = r->rawHeader("Last-Modified");
        rangesRefused = r->rawHeader("Accept-Ranges").trimmed().toLower() == "none";
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, onData);
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [&](qint64 received, qint64 total) {
        inactivity.start(m_inactivityMs);
        if (total > 0 && file.isOpen())
            progress(double(startOffset + received) / double(startOffset + total));
    });

    bool cancelledNow = false;
    {
        std::lock_guard guard(m_lock);
        m_task = r;
        cancelledNow = m_cancelled;
    }
    if (cancelledNow)
        r->abort();
    else
        inactivity.start(m_inactivityMs);

    if (!r->isFinished())
        co_await r;
    // The reply outlives this frame (it is deleted later); the handlers above
    // refer to this frame's locals.
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    inactivity.stop();
    if (file.isOpen()) {
        if (r->bytesAvailable() > 0)
            onData();
        file.close();
    }
    {
        std::lock_guard guard(m_lock);
        m_task.clear();
    }

    if (isCancelled())
        throw CancelledError();
    if (writeFailed)
        throw FileError(QStringLiteral("无法写入文件 ") + transfer->path + QStringLiteral("：") + file.errorString());

    const bool isHttp = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (isHttp && status == 416 && resuming) {
        // The partial bytes no longer fit the resource: start again at zero.
        transfer->offset = 0;
        transfer->validator.clear();
        QFile::remove(transfer->path);
        co_await fetchOnce(url, transfer, progress);
        co_return;
    }
    if (isHttp && (status < 200 || status > 299)) {
        // A refused resume starts the next attempt from the beginning.
        transfer->offset = 0;
        transfer->validator.clear();
        QFile::remove(transfer->path);
        throw ModelDownloadError::http(status);
    }
    auto error = r->error();
    QString errorText = r->errorString();
    const qint64 received = QFileInfo(transfer->path).size();
    if (error == QNetworkReply::NoError && expectedSize >= 0 && received != expectedSize) {
        // Qt can end a reply without an error when the server closes the
        // connection part-way through a body of known length; a short file
        // is an interrupted transfer, never a finished one.
        error = received < expectedSize ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure;
        errorText = QStringLiteral("received %1 of %2 bytes").arg(received).arg(expectedSize);
    }
    if (error != QNetworkReply::NoError) {
        const auto kind = NetworkError::kindFor(error, timedOut);
        if (error != QNetworkReply::ProtocolFailure && !validator.isEmpty() && !rangesRefused &&
            (status == 200 || status == 206)) {
            transfer->offset = received;
            transfer->validator = validator;
        } else {
            transfer->offset = 0;
            transfer->validator.clear();
            QFile::remove(transfer->path);
        }
        throw NetworkError(kind, errorText);
    }
    if (!isHttp) {
        QFile::remove(transfer->path);
        throw ModelDownloadError::http(0);
    }
    if (!QFileInfo::exists(transfer->path)) {
        // A 2xx without a body still gives an (empty) file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileError(QStringLiteral("无法写入文件 ") + transfer->path);
        file.close();
    }
    co_return;
}

} // namespace lark
