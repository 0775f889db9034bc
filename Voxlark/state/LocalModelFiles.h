#pragma once
// The local model files of the models page: the GGUF files installed in the
// "llm" folder of the configuration folder, and the one download or import of
// such a file that runs at a time, with its progress and retry note. Downloads
// go through a downloader of their own, so a speech-model download can run
// beside one. Lives on the GUI thread; the page's section observes it.
//
// Held by a shared pointer (create()): every running operation holds it too,
// so a download or import runs to its end when the page is closed meanwhile.
// No operation lets an error out; failures go to AppState::lastError as
// "下载失败：", "导入失败：" or "删除失败：" followed by the reason, and a
// cancelled download reports nothing.
#include "llm/LocalLLM.h"
#include "state/Observable.h"
#include "state/ProgressThrottle.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class AppState;
class ModelDownloader;
class Presenter;

class LocalModelFiles : public Observable, public std::enable_shared_from_this<LocalModelFiles> {
    Q_OBJECT

public:
    enum class Field { LlmFiles, LlmDownloading, LlmProgress, LlmRetryNote };

    // Stops the local model server before a file is deleted; by default the
    // process-wide server's stop().
    using StopServer = std::function<void()>;

    // Reads the installed list of the application's configuration folder.
    static std::shared_ptr<LocalModelFiles> create(AppState &app, StopServer stopServer = {});
    ~LocalModelFiles() override;

    const QList<LocalLLMFile> &llmFiles() const { return m_files; }
    // The file being downloaded or imported; set while busy.
    const std::optional<QString> &llmDownloading() const { return m_downloading; }
    bool isBusy() const { return m_downloading.has_value(); }
    double llmProgress() const { return m_progress; }
    const std::optional<QString> &llmRetryNote() const { return m_retryNote; }

    // The folder whose "llm" holds the files.
    const QString &baseFolder() const { return m_base; }
    // Where the file of that name is (or would be).
    QString pathOf(const QString &name) const;
    ModelDownloader &downloader() { return *m_downloader; }

    // Downloads repo's file (trimmed) from the hub chosen by the mirror
    // setting of this moment; a positive size must match. Does nothing while
    // busy. Ends when the download has.
    QCoro::Task<void> downloadLLM(QString repo, QString file, qint64 size);
    // Copies a chosen GGUF file into the folder, replacing a file of the same
    // name. Does nothing while busy; a file that already is the destination
    // stays as it is and the user is told so through `presenter`, the one of
    // the window the file was chosen in (skipped once it is gone).
    QCoro::Task<void> importLLM(QString path, Presenter *presenter);
    // Stops the local server, removes the file, reads the list again (also
    // when the removal failed).
    void deleteLLM(const LocalLLMFile &file);
    // Ends the running download as a cancellation; an import runs on.
    void cancel();

    // Text with tabs and Unicode space separators (U+0020, U+00A0, U+3000,
    // ...) removed from both ends; line breaks stay.
    static QString trimmed(const QString &text);
    // Whether a custom download's two fields form a request: the trimmed
    // repository has exactly two non-empty segments between "/" and no space
    // (U+0020); the trimmed file ends in ".gguf" (any case) and holds no "/".
    static bool customFileValid(const QString &repo, const QString &file);

    // The note of a running import.
    static QString copyingNote();
    // Told when the chosen file is the one the import would write.
    static QString alreadyThereMessage();

    // Shortest gap between two progress updates, in ms.
    static constexpr int progressInterval = ProgressThrottle::defaultInterval;

private:
    LocalModelFiles(AppState &app, StopServer stopServer);

    void reload();
    void begin(const QString &name, const std::optional<QString> &note);
    void retryReported(quint64 generation, int retry);
    void applyProgress(double value);
    void setDownloading(const std::optional<QString> &name);
    void setProgress(double value);
    void setRetryNote(const std::optional<QString> &note);
    void fail(const QString &prefix, const std::exception_ptr &error);

    QPointer<AppState> m_app;
    QString m_base;
    StopServer m_stopServer;
    std::shared_ptr<ModelDownloader> m_downloader;
    QList<LocalLLMFile> m_files;
    std::optional<QString> m_downloading;
    double m_progress = 0;
    std::optional<QString> m_retryNote;
    // Progress reaches the page at most about ten times a second. Its
    // generation tells which operation the downloader's reports belong to;
    // older ones are dropped.
    ProgressThrottle m_progressThrottle;
};

} // namespace lark
