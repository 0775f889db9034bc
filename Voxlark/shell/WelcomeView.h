#pragma once
// Names the first user: shown after first-run setup while no user exists.
// Data from before users existed is announced and goes to the first name.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lark {

class AppState;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AppState &app, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *startButton() const { return m_start; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *existingDataNote() const { return m_existing; }

    void submit();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void refreshExistingNote();

    AppState &m_app;
    QLabel *m_symbol = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_start = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_existing = nullptr;
};

} // namespace lark
