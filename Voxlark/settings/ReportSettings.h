#pragma once
// The "分析报告" page: the LLM profile that writes the reports and the two
// prompt templates, each with a button that puts the built-in one back.
#include <QString>
#include <QWidget>

class QComboBox;
class QPlainTextEdit;

namespace lark {

class AppState;
class PromptBlock;
class SettingsPicker;
struct PromptTemplate;
struct ReportConfig;

class ReportSettings : public QWidget {
    Q_OBJECT
public:
    explicit ReportSettings(AppState &app, QWidget *parent = nullptr);

    QComboBox *profilePicker() const;
    QPlainTextEdit *promptSystem() const;
    QPlainTextEdit *promptUser() const;
    QPlainTextEdit *briefSystem() const;
    QPlainTextEdit *briefUser() const;

    static QString briefCaption();

private:
    void bind(PromptBlock *block, PromptTemplate ReportConfig::*prompt, const PromptTemplate &builtIn);
    void sync();

    AppState &m_app;
    SettingsPicker *m_profile;
    PromptBlock *m_prompt;
    PromptBlock *m_brief;
};

} // namespace lark
