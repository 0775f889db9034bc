#pragma once
// The speech-model half of the models page, without widgets: the one
// download of a catalogue entry that may run at a time (its progress and
// retry note), deleting an installed model, and choosing the models folder.
// After every change it makes in the models folder it rescans that folder
// into AppState::availableModels. Lives on the GUI thread; the page observes
// it. A download keeps running while the page is hidden; destroying this
// object cancels it.
#include "audio/ASRModel.h"
#include "models/CatalogModel.h"
#include "state/Observable.h"
#include "state/ProgressThrottle.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace lark {

class AppState;
class ModelDownloader;

class SpeechModelDownloads : public Observable {
    Q_OBJECT

public:
    enum class Field { Downloading, Progress, RetryNote };

    explicit SpeechModelDownloads(AppState &app, QObject *parent = nullptr);
    ~SpeechModelDownloads() override;

    // The name of the catalogue entry whose download runs, if any.
    const std::optional<QString> &downloading() const { return m_downloading; }
    // Fraction done of the running download (kept after it ends).
    double progress() const { return m_progress; }
    // "网络中断，重试 n/5…" after a retry, until the next progress report.
    const std::optional<QString> &retryNote() const { return m_retryNote; }

    ModelDownloader &downloader() { return *m_downloader; }

    // Starts downloading the entry into the models folder of this moment,
    // through the mirrors of this moment; returns at once. Does nothing while
    // another download runs. The end rescans the models folder configured
    // then; a failure goes to AppState::lastError as "下载失败：…", a
    // cancellation says nothing.
    void download(const CatalogModel &model);
    // Cancels the running download, also while it waits to retry.
    void cancel();

    // Whether the model's folder is the models folder itself (which is never
    // deleted).
    bool isModelsFolder(const ASRModel &model) const;
    // Whether the page may offer to delete the model now.
    bool canRemove(const ASRModel &model) const;
    // Removes the model's folder with everything in it (a folder that is a
    // symbolic link loses only the link; links inside are never followed),
    // then rescans. A failure goes to lastError as "删除失败：…" and leaves
    // the list as it was. Refused (returns false, no message) when
    // canRemove() says no. Returns whether the folder was removed.
    bool remove(const ASRModel &model);

    // Stores the chosen models folder (none: the default one) and rescans it.
    // Nothing is moved: the models of the old folder stay where they are.
    void chooseModelsFolder(const std::optional<QString> &folder);

    // Shortest gap between two announced progress values, in ms.
    static constexpr int progressInterval = ProgressThrottle::defaultInterval;

private:
    static QCoro::Task<void> run(QPointer<SpeechModelDownloads> self, QPointer<AppState> app,
                                 std::shared_ptr<ModelDownloader> downloader, CatalogModel model, QString folder,
                                 QString mirror, QString hfMirror, quint64 generation);
    void finish(quint64 generation);
    void reportProgress(quint64 generation, double value);
    void reportRetry(quint64 generation, int retry);
    void applyProgress(double value);

    AppState &m_app;
    std::shared_ptr<ModelDownloader> m_downloader;
    std::optional<QString> m_downloading;
    double m_progress = 0;
    std::optional<QString> m_retryNote;
    // Every network chunk reports; the page needs a few values a second. Its
    // generation tells which download the callbacks belong to: late reports
    // of an ended one change nothing.
    ProgressThrottle m_progressThrottle;
};

} // namespace lark
