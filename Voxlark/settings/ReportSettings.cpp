/*
 * Lets the user pick the LLM profile for reports and edit two prompt templates, writing each edit
 * straight into the app's configuration. Data runs in a loop: a widget signal calls updateConfig,
 * a notification for the Config field calls sync, and sync puts the stored values back into the
 * widgets. The loop ends there because the picker and the editors take those values without
 * signalling.
 */
#include "settings/ReportSettings.h"

#include "config/DefaultPrompts.h"
#include "config/RetellMode.h"
#include "settings/PromptBlock.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsPicker.h"
#include "state/AppState.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

// The number is read from retellMode::briefLimit, so the caption changes with the limit.
QString ReportSettings::briefCaption()
{
    return QStringLiteral("复述「") + QString::number(retellMode::briefLimit)
         + QStringLiteral(" 字极简总结」专用 · System 提示词");
}

ReportSettings::ReportSettings(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("reportSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    QFormLayout *rows = form->addSection(QStringLiteral("复述 / 口述日记"));
    m_profile = new SettingsPicker(QStringLiteral("reportProfile"));
    rows->addRow(QStringLiteral("LLM 档案"), m_profile);

    PromptBlock::Texts report;
    report.systemName = QStringLiteral("reportSystem");
    report.userName = QStringLiteral("reportUser");
    report.resetName = QStringLiteral("resetReportPrompt");
    report.userCaption =
        QStringLiteral("User 提示词（占位符 {{label}} {{material}} {{transcript}} {{metrics}} {{lexicon}}）");
    report.note = QStringLiteral("结果页点「分析报告」生成 6 维度分析（逻辑 / 直接性 / 填充词 / 密度 / 词汇 / 亮点）。"
                                 "输出必须保持 JSON 字段不变。");
    m_prompt = new PromptBlock(report);
    rows->addRow(m_prompt);

    PromptBlock::Texts brief;
    brief.systemName = QStringLiteral("briefSystem");
    brief.userName = QStringLiteral("briefUser");
    brief.resetName = QStringLiteral("resetBriefPrompt");
    brief.systemCaption = briefCaption();
    brief.systemHeight = 160;
    brief.userCaption =
        QStringLiteral("User 提示词（占位符 {{original}} {{transcript}} {{metrics}} {{lexicon}} {{limit}} {{count}}）");
    brief.note = QStringLiteral("极简总结模式的报告包含 4 维度点评、总结思路、方法、参考总结和改写；"
                                "输出必须保持 JSON 字段不变。");
    brief.resetText = QStringLiteral("恢复极简总结默认提示词");
    m_brief = new PromptBlock(brief);
    rows->addRow(m_brief);

    bind(m_prompt, &ReportConfig::prompt, DefaultPrompts::report());
    bind(m_brief, &ReportConfig::briefPrompt, DefaultPrompts::reportBrief());
    // `activated` reports a choice made by the user, so the rows and selection set by sync never
    // reach this write. The automatic row gives no id, which clears the stored profile.
    connect(m_profile, &QComboBox::activated, this, [this](int index) {
        const std::optional<QString> id = m_profile->profileAt(index);
        m_app.updateConfig([id](AppConfig &c) { c.report.llmProfileID = id; });
    });

    sync();
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            sync();
    });
}

QComboBox *ReportSettings::profilePicker() const
{
    return m_profile;
}
QPlainTextEdit *ReportSettings::promptSystem() const
{
    return m_prompt->system();
}
QPlainTextEdit *ReportSettings::promptUser() const
{
    return m_prompt->user();
}
QPlainTextEdit *ReportSettings::briefSystem() const
{
    return m_brief->system();
}
QPlainTextEdit *ReportSettings::briefUser() const
{
    return m_brief->user();
}

// The pointer to member lets one routine serve both templates: bind(m_brief,
// &ReportConfig::briefPrompt, ...) writes only to c.report.briefPrompt. It is applied inside
// updateConfig, so no reference into the configuration is kept between edits.
void ReportSettings::bind(PromptBlock *block, PromptTemplate ReportConfig::*prompt, const PromptTemplate &builtIn)
{
    const auto edit = [this, prompt](PromptEditor *editor, QString PromptTemplate::*text) {
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, prompt, text] {
            // Runs on every change of the text and stores the whole text, so there is no separate
            // save step.
            const QString value = editor->toPlainText();
            m_app.updateConfig([&](AppConfig &c) { (c.report.*prompt).*text = value; });
        });
    };
    edit(block->system(), &PromptTemplate::system);
    edit(block->user(), &PromptTemplate::user);
    // builtIn is captured by value, because the reference passed to bind need not outlive the
    // call. The editors are not touched here; they get the restored text through sync.
    connect(block->resetButton(), &QPushButton::clicked, this,
            [this, prompt, builtIn] { m_app.updateConfig([&](AppConfig &c) { c.report.*prompt = builtIn; }); });
}

void ReportSettings::sync()
{
    const AppConfig &config = m_app.config();
    // Rows come before the selection: replacing them loses the shown row, and showProfile searches
    // the rows that are present.
    m_profile->setRows(SettingsPicker::profileRows(config.llmProfiles, true));
    // A removed profile shows no row: the reports then use the first one.
    m_profile->showProfile(config.report.llmProfileID, -1);
    m_prompt->follow(config.report.prompt);
    m_brief->follow(config.report.briefPrompt);
}

} // namespace lark
