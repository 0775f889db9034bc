#pragma once
// The custom step of setup: one streaming speech model and one local model
// file (or none) out of the recommended ones, the download mirrors, what the
// choice downloads, and the way back or on. It shows the choice the setup
// screen holds and reports each pick.
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace lark {

class AppState;
class InkLabel;
class SetupOptionRow;

class SetupCustomStep : public QWidget {
    Q_OBJECT
public:
    explicit SetupCustomStep(AppState &app, QWidget *parent = nullptr);

    // Marks the chosen rows and the installed ones (asked by speech model
    // name and by local model file), and shows the megabytes to download
    // with the free-space warning, if any.
    void showChoice(const QString &asr, const std::optional<QString> &llm,
                    const std::function<bool(const QString &name)> &asrInstalled,
                    const std::function<bool(const QString &file)> &llmInstalled, qint64 megabytes,
                    const std::optional<QString> &warning);

signals:
    void asrChosen(const QString &name);
    // An empty file: no local model.
    void llmChosen(const QString &file);
    void back();
    void start();

private:
    void buildSpeechChoices(QVBoxLayout *listColumn);
    void buildLocalChoices(QVBoxLayout *listColumn);
    QHash<QString, SetupOptionRow *> m_asrRows;
    QHash<QString, SetupOptionRow *> m_llmRows; // "" is the row without a local model
    InkLabel *m_total;
    InkLabel *m_warning;
};

} // namespace lark
