#pragma once
// The "分析报告" page: the LLM profile that writes the reports and the two
// prompt templates, each with a button that puts the built-in one back.
#include <QString>
#include <QWidget>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace lark {

class AppState;
struct PromptTemplate;

class ReportSettings : public QWidget {
    Q_OBJECT
public:
    explicit ReportSettings(AppState &app, QWidget *parent = nullptr);

    QComboBox *profilePicker() const { return m_profile; }
    QPlainTextEdit *promptSystem() const { return m_system; }
    QPlainTextEdit *promptUser() const { return m_user; }
    QPlainTextEdit *briefSystem() const { return m_briefSystem; }
    QPlainTextEdit *briefUser() const { return m_briefUser; }

    static QString briefCaption();

private:
    QPlainTextEdit *editor(const QString &name, int height);
    void bindEditor(QPlainTextEdit *editor, QString PromptTemplate::*text, bool brief);
    void sync();

    AppState &m_app;
    QComboBox *m_profile;
    QPlainTextEdit *m_system;
    QPlainTextEdit *m_user;
    QPlainTextEdit *m_briefSystem;
    QPlainTextEdit *m_briefUser;
};

} // namespace lark
