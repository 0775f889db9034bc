#pragma once
// The first screen of a new installation. Three steps: the choice (the
// recommended configuration, a way to a custom one, the download mirrors and
// a link that skips setup), the custom choice of one streaming speech model
// and one local model file or none, and the downloads with their progress.
// Every way out ends in AppState::completeSetup, after which the root view
// shows the rest of the application.
#include "llm/LocalLLM.h"
#include "models/CatalogModel.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class AppState;
class DownloadSources;
class InkLabel;
class SetupItemRow;
class SetupOptionRow;
class SetupRunner;

class SetupView : public QWidget {
    Q_OBJECT
public:
    enum class Step { choose, custom, downloading };

    explicit SetupView(AppState &app, QWidget *parent = nullptr);
    ~SetupView() override;

    Step step() const { return m_step; }
    SetupRunner &runner() { return *m_runner; }
    const QString &asrChoice() const { return m_asrChoice; }
    const std::optional<QString> &llmChoice() const { return m_llmChoice; }

    // Where the free space of the home volume comes from (tests inject it).
    void setFreeSpaceProbe(std::function<std::optional<qint64>()> probe);

    // Megabytes still to download for the two models: installed ones count 0.
    qint64 totalMB(const std::optional<CatalogModel> &asr, const std::optional<LocalLLMModel> &llm) const;
    // Whether the scanned speech models hold one of the entry's name.
    bool installed(const CatalogModel &model) const;
    // Moves to the download step and hands the two models to the runner.
    void begin(const std::optional<CatalogModel> &asr, const std::optional<LocalLLMModel> &llm);

    // The recommended local model.
    static const LocalLLMModel &defaultLLM();

private:
    QWidget *buildChoose();
    QWidget *buildCustom();
    QWidget *buildDownload();
    QWidget *modelLine(const QString &label, const QString &name, qint64 megabytes);
    QPushButton *prominentButton(const QString &text, const QString &name);
    void addReturnAction(QWidget *page, QPushButton *button);

    void setStep(Step step);
    void refreshChoose();
    void refreshCustom();
    void refreshDownload();
    std::optional<CatalogModel> chosenASR() const;
    std::optional<LocalLLMModel> chosenLLM() const;
    void showWarning(InkLabel *label, qint64 megabytes) const;
    void cancelDownload();
    // Records completion once, on the next turn of the event loop: the root
    // view then replaces this screen, which must not happen inside one of
    // its own signals.
    void complete(const std::optional<QString> &asr, const std::optional<QString> &llm);
    void runnerChanged(int field);

    AppState &m_app;
    SetupRunner *m_runner;
    Step m_step = Step::choose;
    QString m_asrChoice;
    std::optional<QString> m_llmChoice;
    std::function<std::optional<qint64>()> m_freeSpace;
    bool m_completing = false;
    bool m_wasAllDone = false;

    QStackedWidget *m_steps;
    // choose
    InkLabel *m_defaultTotal;
    InkLabel *m_defaultWarning;
    // custom
    QHash<QString, SetupOptionRow *> m_asrRows;
    QHash<QString, SetupOptionRow *> m_llmRows; // "" is the row without a local model
    InkLabel *m_customTotal;
    InkLabel *m_customWarning;
    // downloading
    QLabel *m_statusIcon;
    QLabel *m_statusLine;
    QVBoxLayout *m_itemColumn;
    QList<SetupItemRow *> m_itemRows;
    QPushButton *m_retry;
    QPushButton *m_skipAfterFailure;
    QPushButton *m_back;
    QPushButton *m_cancel;
};

} // namespace lark
