#include "state/SpeechModelDownloads.h"

#include "audio/ASRModelDetector.h"
#include "models/DownloadRetry.h"
#include "models/ModelDownloader.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "util/ErrorText.h"
#include "util/FileOps.h"
#include "util/NetworkError.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>

namespace lark {

namespace {

QString standardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

SpeechModelDownloads::SpeechModelDownloads(AppState &app, QObject *parent)
    : Observable(parent), m_app(app),
      // Deleted on the GUI thread's next turn, after a run that still holds
      // it has unwound.
      m_downloader(new ModelDownloader, [](ModelDownloader *d) { d->deleteLater(); }),
      m_progressThrottle([this](double value) { applyProgress(value); }, progressInterval)
{}

SpeechModelDownloads::~SpeechModelDownloads()
{
    // The run in flight ends as a cancellation, possibly right here (a
    // cancelled back-off wait resumes it at once): it must find its download
    // no longer current, and nobody may hear of it, since whoever observes
    // this object is being torn down too.
    blockSignals(true);
    m_progressThrottle.restart();
    m_downloader->cancel();
}

void SpeechModelDownloads::download(const CatalogModel &model)
{
    assertMainThread();
    if (m_downloading)
        return;
    // The setup screen may be fetching the same model into the same folder.
    if (!AppActivity::of(m_app).claimModelDownload(model.name)) {
        m_app.setLastError(QStringLiteral("下载失败：") + AppActivity::downloadRunningMessage.arg(model.name));
        return;
    }
    const quint64 generation = m_progressThrottle.restart();
    assign(m_downloading, std::optional<QString>(model.name), Field::Downloading);
    assign(m_progress, 0.0, Field::Progress);
    assign(m_retryNote, std::optional<QString>(), Field::RetryNote);
    // The folder and the mirrors as they are now: later edits do not move a
    // running download.
    const QString folder = m_app.modelsDirectory();
    const QString mirror = m_app.config().downloadMirror;
    const QString hfMirror = m_app.config().hfMirror;
    run(QPointer<SpeechModelDownloads>(this), QPointer<AppState>(&m_app), m_downloader, model, folder, mirror, hfMirror,
        generation);
}

void SpeechModelDownloads::cancel()
{
    m_downloader->cancel();
}

QCoro::Task<void> SpeechModelDownloads::run(QPointer<SpeechModelDownloads> self, QPointer<AppState> app,
                                            std::shared_ptr<ModelDownloader> downloader, CatalogModel model,
                                            QString folder, QString mirror, QString hfMirror, quint64 generation)
{
    // Started from a click and never awaited: nothing may escape.
    std::exception_ptr failure;
    try {
        const ModelDownloader::RetryHandler onRetry = [self, generation](int retry, const LarkError &) {
            if (self)
                self->reportRetry(generation, retry);
        };
        const ModelDownloader::ProgressHandler onProgress = [self, generation](double value) {
            if (self)
                self->reportProgress(generation, value);
        };
        const QString installed = co_await downloader->download(model, folder, mirror, hfMirror, onRetry, onProgress);
        Q_UNUSED(installed); // the list comes from a fresh scan instead
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (app) {
            AppActivity::of(*app).releaseModelDownload(model.name);
            if (!failure)
                // The folder configured now: a model that went into a folder
                // the user has left meanwhile is not listed.
                app->rescanModels();
            else if (!isCancellation(failure))
                app->setLastError(QStringLiteral("下载失败：") + errorText(failure));
        }
    } catch (...) {
        // Only observers of the list can throw here; the download has ended.
    }
    if (self)
        self->finish(generation);
}

void SpeechModelDownloads::finish(quint64 generation)
{
    if (!m_progressThrottle.isCurrent(generation))
        return;
    m_progressThrottle.restart(); // late reports of this download change nothing
    assign(m_downloading, std::optional<QString>(), Field::Downloading);
}

void SpeechModelDownloads::reportProgress(quint64 generation, double value)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, value] {
            if (m_downloading)
                m_progressThrottle.report(generation, value);
        },
        Qt::QueuedConnection);
}

void SpeechModelDownloads::reportRetry(quint64 generation, int retry)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, retry] {
            if (!m_progressThrottle.isCurrent(generation) || !m_downloading)
                return;
            // Progress held back from before the retry is older than it; the
            // first report after it goes through at once, ending the note.
            m_progressThrottle.reopen();
            assign(m_retryNote, std::optional<QString>(DownloadRetry::note(retry)), Field::RetryNote);
        },
        Qt::QueuedConnection);
}

void SpeechModelDownloads::applyProgress(double value)
{
    assign(m_progress, value, Field::Progress);
    // The transfer moves again: the retry is over.
    assign(m_retryNote, std::optional<QString>(), Field::RetryNote);
}

bool SpeechModelDownloads::isModelsFolder(const ASRModel &model) const
{
    const QString root = m_app.modelsDirectory();
    return standardized(model.directory) == standardized(root) || files::sameFile(model.directory, root);
}

bool SpeechModelDownloads::canRemove(const ASRModel &model) const
{
    // A model being downloaded again is replaced by the download's end.
    return !m_app.isBusy() && !isModelsFolder(model) && !AppActivity::of(m_app).isDownloadingModel(model.name);
}

bool SpeechModelDownloads::remove(const ASRModel &model)
{
    assertMainThread();
    // Asked again at the moment of deletion: a session may have started, or
    // the folder become the models folder, while the question was up.
    if (!canRemove(model))
        return false;
    try {
        // Symbolic links are removed, never followed.
        files::removeAll(model.directory);
    } catch (const LarkError &e) {
        m_app.setLastError(QStringLiteral("删除失败：") + e.message());
        return false;
    }
    m_app.rescanModels();
    return true;
}

void SpeechModelDownloads::chooseModelsFolder(const std::optional<QString> &folder)
{
    assertMainThread();
    m_app.updateConfig([&](AppConfig &c) { c.modelsDirectory = folder; });
    m_app.setAvailableModels(ASRModelDetector::scan(m_app.modelsDirectory()));
}

} // namespace lark
