#pragma once
// The first step of setup: the recommended configuration with what it
// downloads, the way to a custom one, the download mirrors and a link that
// skips setup. It shows what the setup screen works out and reports the
// learner's choice.
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace lark {

class AppState;
class InkLabel;

class SetupChooseStep : public QWidget {
    Q_OBJECT
public:
    explicit SetupChooseStep(AppState &app, QWidget *parent = nullptr);

    // Megabytes the recommended models still need, and the free-space
    // warning for them, if any.
    void showTotal(qint64 megabytes, const std::optional<QString> &warning);

signals:
    void startDefault();
    void customize();
    void skip();

private:
    // The recommended configuration; its start button is the step's Return key.
    QPushButton *buildDefaultCard(QVBoxLayout *column);
    void buildCustomCard(QVBoxLayout *column);
    InkLabel *m_total;
    InkLabel *m_warning;
};

} // namespace lark
