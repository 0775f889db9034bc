#pragma once
// The first screen of a new installation. Three steps, each a widget of its
// own: the choice (SetupChooseStep), the custom choice of one streaming
// speech model and one local model file or none (SetupCustomStep), and the
// downloads with their progress (SetupDownloadStep). This screen holds the
// flow: the choice, the runner, which step shows and the way out. Every way
// out ends in AppState::completeSetup, after which the stage view shows the
// rest of the application.
#include "llm/LocalLLM.h"
#include "models/CatalogModel.h"
#include "update/SetupRunner.h"

#include <QWidget>
#include <functional>
#include <optional>

class QStackedWidget;

namespace lark {

class AppState;
class SetupChooseStep;
class SetupCustomStep;
class SetupDownloadStep;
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
    void setStep(Step step);
    void refreshChoose();
    void refreshCustom();
    void refreshDownload();
    std::optional<CatalogModel> chosenASR() const;
    std::optional<LocalLLMModel> chosenLLM() const;
    // The free-space warning for a download of that size, if any.
    std::optional<QString> warningFor(qint64 megabytes) const;
    void cancelDownload();
    // Records completion once, on the next turn of the event loop: the root
    // view then replaces this screen, which must not happen inside one of
    // its own signals.
    void complete(const std::optional<QString> &asr, const std::optional<QString> &llm);
    void runnerChanged(SetupRunner::Field field);

    AppState &m_app;
    SetupRunner *m_runner;
    Step m_step = Step::choose;
    QString m_asrChoice;
    std::optional<QString> m_llmChoice;
    std::function<std::optional<qint64>()> m_freeSpace;
    bool m_completing = false;
    bool m_wasAllDone = false;

    QStackedWidget *m_steps;
    SetupChooseStep *m_choose;
    SetupCustomStep *m_custom;
    SetupDownloadStep *m_download;
};

} // namespace lark
