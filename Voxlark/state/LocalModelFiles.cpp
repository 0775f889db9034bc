/*
 * Keeps the list of installed model files in step with the folder while downloads, imports and
 * deletions change it. Downloads and imports are coroutines on the same pattern: refuse if busy,
 * begin(), await the work, keep any exception, then reload the list or report the failure, and
 * clear the busy name last. That name, m_downloading, is the lock between them. State changes
 * after construction go through assign(), so observers hear only real differences, and the
 * throttle's generation ties each downloader report to the operation that started it.
 */
#include "state/LocalModelFiles.h"

#include "llm/LocalLLMImport.h"
#include "llm/LocalLLMServer.h"
#include "models/DownloadRetry.h"
#include "models/ModelDownloader.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "util/ErrorText.h"
#include "util/FileOps.h"
#include "util/NetworkError.h"
#include "util/Text.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QtConcurrent>

namespace lark {

namespace {

// Runs the update at once on the object's own thread, so that it comes
// before the end of the download that reported it; from any other thread it
// is queued there.
template <class Update>
void onOwnThread(const QPointer<LocalModelFiles> &target, Update update)
{
    if (!target)
        return;
    if (QThread::currentThread() == target->thread())
        update();
    else
        QMetaObject::invokeMethod(target.data(), std::move(update), Qt::QueuedConnection);
}

} // namespace

std::shared_ptr<LocalModelFiles> LocalModelFiles::create(AppState &app, StopServer stopServer)
{
    // Deleted on the GUI thread's next turn, after whatever operation held
    // the last reference has unwound.
    return std::shared_ptr<LocalModelFiles>(new LocalModelFiles(app, std::move(stopServer)),
                                            [](LocalModelFiles *f) { f->deleteLater(); });
}

LocalModelFiles::LocalModelFiles(AppState &app, StopServer stopServer)
    : m_app(&app), m_base(app.configStore().directory()), m_stopServer(std::move(stopServer)),
      m_downloader(new ModelDownloader, [](ModelDownloader *d) { d->deleteLater(); }),
      m_progressThrottle([this](double value) { applyProgress(value); }, progressInterval)
{
    // Calling an empty std::function throws, so the default goes in here and deleteLLM() can call
    // without checking.
    if (!m_stopServer)
        m_stopServer = [] { LocalLLMServer::shared().stop(); };
    // Stored without assign(): nothing can be observing the object during construction.
    m_files = LocalLLM::installedFiles(m_base);
}

LocalModelFiles::~LocalModelFiles() = default;

QString LocalModelFiles::pathOf(const QString &name) const
{
    return LocalLLM::modelPath(name, m_base);
}

QString LocalModelFiles::trimmed(const QString &text)
{
    return text::trimmedSpacesAndTabs(text);
}

bool LocalModelFiles::customFileValid(const QString &repo, const QString &file)
{
    const QString r = trimmed(repo);
    const QString f = trimmed(file);
    // "owner/name" splits into two parts and passes; "owner" gives one and "a/b/c" three, so both
    // fail. Lowering the case lets "Model.GGUF" through.
    return r.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 2 && !r.contains(QLatin1Char(' '))
        && f.toLower().endsWith(QStringLiteral(".gguf")) && !f.contains(QLatin1Char('/'));
}

QString LocalModelFiles::copyingNote()
{
    return QStringLiteral("正在复制…");
}

QString LocalModelFiles::alreadyThereMessage()
{
    return QStringLiteral("这个模型已经在模型目录里");
}

QCoro::Task<void> LocalModelFiles::downloadLLM(QString repo, QString file, qint64 size)
{
    // Started from a click and never awaited there: nothing may escape.
    const std::shared_ptr<LocalModelFiles> self = shared_from_this();
    // m_downloading is tested and set with no suspension between, so a second click on the GUI
    // thread cannot slip past.
    if (m_downloading)
        co_return;
    const QString r = trimmed(repo);
    const QString f = trimmed(file);
    // First-run setup may be fetching the same file.
    if (m_app && !AppActivity::of(*m_app).claimModelDownload(f)) {
        // A refused claim returns before begin(): the page never turns busy, and there is no claim
        // of ours to release.
        m_app->setLastError(QStringLiteral("下载失败：") + AppActivity::downloadRunningMessage.arg(f));
        co_return;
    }
    const QPointer<AppState> claimedBy = m_app;
    begin(f, std::nullopt);
    // Read after begin() has restarted the throttle, so the handlers below carry this download's
    // generation and not the previous one's.
    const quint64 generation = m_progressThrottle.generation();

    std::exception_ptr failure;
    try {
        const QString mirror = m_app ? m_app->config().hfMirror : QString();
        const QUrl from = LocalLLM::downloadURL(r, f, mirror);
        // The file name becomes a path in the folder: only a plain GGUF name
        // of an owner/name repository may get that far.
        if (!customFileValid(r, f) || !from.isValid())
            throw NetworkError(NetworkError::Kind::invalidURL, LocalLLM::downloadAddress(r, f, mirror));
        const QString to = pathOf(f);
        const std::shared_ptr<ModelDownloader> downloader = m_downloader;
        const QPointer<LocalModelFiles> weak(this);
        const ModelDownloader::RetryHandler onRetry = [weak, generation](int retry, const LarkError &) {
            onOwnThread(weak, [weak, generation, retry] {
                if (weak)
                    weak->retryReported(generation, retry);
            });
        };
        const ModelDownloader::ProgressHandler progress = [weak, generation](double value) {
            onOwnThread(weak, [weak, generation, value] {
                if (weak)
                    weak->m_progressThrottle.report(generation, value);
            });
        };
        co_await downloader->downloadFile(from, to, size, onRetry, progress);
    } catch (...) {
        // Kept instead of handled here, so that releasing the claim and clearing the busy name
        // happen on success, failure and cancellation alike. An invalid request throws inside the
        // try for the same reason.
        failure = std::current_exception();
    }
    if (claimedBy)
        AppActivity::of(*claimedBy).releaseModelDownload(f);
    if (!failure) {
        m_progressThrottle.flush();
        reload();
    } else if (!isCancellation(failure))
        fail(QStringLiteral("下载失败："), failure);
    // Cleared last: when observers hear that the download is over, a new list or an error text is
    // already in place.
    setDownloading(std::nullopt);
}

QCoro::Task<void> LocalModelFiles::importLLM(QString path, Presenter *presenter)
{
    const std::shared_ptr<LocalModelFiles> self = shared_from_this();
    if (m_downloading)
        co_return;
    // Only the last segment counts: "/a/b/x.gguf" gives "x.gguf", while a path ending in "/" gives
    // an empty name and is ignored.
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        co_return;
    const QString to = pathOf(name);
    // The copy may end after the window that asked for it has gone.
    const PresenterRef asker(presenter);
    const auto tellAlreadyThere = [&asker] {
        if (Presenter *p = asker.get())
            p->alert(alreadyThereMessage());
    };
    // Tested before begin(), so choosing the installed file itself never shows the page as busy.
    if (files::sameFile(path, to)) {
        tellAlreadyThere();
        co_return;
    }
    // The copying note uses the retry note's slot. An import reports no progress, so the value
    // stays at 0 and applyProgress() does not wipe the note.
    begin(name, copyingNote());

    std::exception_ptr failure;
    LocalLLMImport::Result result = LocalLLMImport::Result::copied;
    try {
        QFuture<LocalLLMImport::Result> copying =
            QtConcurrent::run(pools::background(), &LocalLLMImport::copy, path, to);
        result = co_await copying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        fail(QStringLiteral("导入失败："), failure);
    } else {
        reload();
        // The copy can also find the file in place; the list is reloaded either way. After a
        // failure `result` still holds its initial value, so it is read only in this branch.
        if (result == LocalLLMImport::Result::alreadyThere)
            tellAlreadyThere();
    }
    setRetryNote(std::nullopt);
    setDownloading(std::nullopt);
}

void LocalModelFiles::deleteLLM(const LocalLLMFile &file)
{
    // The server may have the file open; it is told to end before the file
    // goes, whatever model it serves, and the next request starts it anew.
    m_stopServer();
    try {
        // A name such as "sub/x.gguf" would lead out of the flat folder. Throwing inside the try
        // turns the refusal into an ordinary deletion error message.
        if (file.name.isEmpty() || file.name.contains(QLatin1Char('/')))
            throw FileError(QStringLiteral("无法删除文件 %1：文件名无效").arg(file.name));
        files::removeFile(pathOf(file.name));
    } catch (...) {
        fail(QStringLiteral("删除失败："), std::current_exception());
    }
    reload();
}

void LocalModelFiles::cancel()
{
    // Only the downloader is told. The busy name goes when the await in downloadLLM() comes back,
    // so isBusy() may stay true for a while after this returns.
    m_downloader->cancel();
}

void LocalModelFiles::reload()
{
    assign(m_files, LocalLLM::installedFiles(m_base), Field::LlmFiles);
}

void LocalModelFiles::begin(const QString &name, const std::optional<QString> &note)
{
    // Restarted before the new name is announced, so that late reports of the previous download
    // already count as old.
    m_progressThrottle.restart();
    setDownloading(name);
    setProgress(0.0);
    setRetryNote(note);
}

void LocalModelFiles::retryReported(quint64 generation, int retry)
{
    // A retry queued by a finished download may arrive during the next operation; its note must
    // not replace that operation's own.
    if (!m_progressThrottle.isCurrent(generation))
        return;
    // Progress held back from before the retry is older than the note.
    m_progressThrottle.discard();
    setRetryNote(DownloadRetry::note(retry));
}

void LocalModelFiles::applyProgress(double value)
{
    // Called by the throttle. Moving progress means the connection works again, so the retry note
    // is taken down with it.
    setProgress(value);
    setRetryNote(std::nullopt);
}

void LocalModelFiles::fail(const QString &prefix, const std::exception_ptr &error)
{
    // Once the application state is gone there is nowhere to show the message, and it is dropped.
    if (m_app)
        m_app->setLastError(prefix + errorText(error));
}

void LocalModelFiles::setDownloading(const std::optional<QString> &name)
{
    assign(m_downloading, name, Field::LlmDownloading);
}

void LocalModelFiles::setProgress(double value)
{
    // Equal values are silent: the 0.0 of a new operation announces nothing if the last one also
    // stopped at 0.0.
    assign(m_progress, value, Field::LlmProgress);
}

void LocalModelFiles::setRetryNote(const std::optional<QString> &note)
{
    assign(m_retryNote, note, Field::LlmRetryNote);
}

} // namespace lark
