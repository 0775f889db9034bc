#pragma once
// The content of the models page's section "本地 LLM（离线）": the installed
// GGUF files (reveal, delete after a confirmation), the import of a GGUF file
// from the disk, the recommended models with their download, progress, retry
// note and cancel, and the collapsible download of any single GGUF file of a
// hub repository. The page puts it under its own section title.
//
// The files and the running download or import live in a LocalModelFiles the
// section shares with its operations, so they run to their end when the page
// is closed.
#include "llm/LocalLLM.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AppState;
class LocalModelFiles;
class Presenter;

class LocalLLMSection : public QWidget {
    Q_OBJECT
public:
    // Shows the file in the file manager.
    using Reveal = std::function<void(const QString &path)>;

    // Dialogs of the section go through `presenter`, the window's own.
    LocalLLMSection(AppState &app, Presenter &presenter, QWidget *parent = nullptr);
    LocalLLMSection(AppState &app, Presenter &presenter, std::shared_ptr<LocalModelFiles> files,
                    QWidget *parent = nullptr);
    ~LocalLLMSection() override;

    LocalModelFiles &files() { return *m_files; }
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    bool isCustomOpen() const;
    void setCustomOpen(bool open);

private:
    // The retry note, the bar and "取消" of a running download.
    struct Running {
        QWidget *box = nullptr;
        QLabel *note = nullptr;
        QProgressBar *bar = nullptr;
        QPushButton *cancel = nullptr;
    };
    struct RecommendedRow {
        LocalLLMModel model;
        Running running;
        QLabel *installed = nullptr;
        QPushButton *download = nullptr;
    };

    QWidget *makeRunning(Running &running, const QString &name);
    QWidget *makeRecommendedRow(RecommendedRow &row);
    QWidget *makeInstalledRow(const LocalLLMFile &file);
    QWidget *makeCustomGroup();
    void showFiles();
    void showProgress();
    void showRunning(Running &running) const;
    void showCustom();
    void askDelete(const LocalLLMFile &file);
    void chooseImport();

    AppState &m_app;
    Presenter &m_presenter;
    std::shared_ptr<LocalModelFiles> m_files;
    Reveal m_reveal;

    QLabel *m_empty = nullptr;
    QVBoxLayout *m_installed = nullptr;
    QHash<QString, QWidget *> m_installedRows;
    QPushButton *m_import = nullptr;
    QList<RecommendedRow> m_recommended;
    QToolButton *m_customToggle = nullptr;
    QWidget *m_customBody = nullptr;
    QLineEdit *m_customRepo = nullptr;
    QLineEdit *m_customFile = nullptr;
    QPushButton *m_customDownload = nullptr;
    Running m_customRunning;
};

} // namespace lark
