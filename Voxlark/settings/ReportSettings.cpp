#include "settings/ReportSettings.h"

#include "config/DefaultPrompts.h"
#include "config/RetellMode.h"
#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "widgets/Theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

namespace {

QPushButton *leadingButton(QFormLayout *rows, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    auto *line = new QHBoxLayout;
    line->addWidget(button);
    line->addStretch(1);
    rows->addRow(line);
    return button;
}

} // namespace

QString ReportSettings::briefCaption()
{
    return QStringLiteral("复述「") + QString::number(retellMode::briefLimit) +
           QStringLiteral(" 字极简总结」专用 · System 提示词");
}

ReportSettings::ReportSettings(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("reportSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    QFormLayout *rows = form->addSection(QStringLiteral("复述 / 口述日记"));
    m_profile = new QComboBox;
    m_profile->setObjectName(QStringLiteral("reportProfile"));
    rows->addRow(QStringLiteral("LLM 档案"), m_profile);

    rows->addRow(SettingsForm::caption(QStringLiteral("System 提示词")));
    m_system = editor(QStringLiteral("reportSystem"), 110);
    rows->addRow(m_system);
    rows->addRow(SettingsForm::caption(
        QStringLiteral("User 提示词（占位符 {{label}} {{material}} {{transcript}} {{metrics}} {{lexicon}}）")));
    m_user = editor(QStringLiteral("reportUser"), 110);
    rows->addRow(m_user);
    rows->addRow(SettingsForm::caption(QStringLiteral("结果页点「分析报告」生成 6 维度分析（逻辑 / 直接性 / 填充词 / 密度 / 词汇 / 亮点）。"
                                                      "输出必须保持 JSON 字段不变。")));
    QPushButton *reset = leadingButton(rows, QStringLiteral("resetReportPrompt"), QStringLiteral("恢复默认提示词"));

    rows->addRow(SettingsForm::caption(briefCaption()));
    m_briefSystem = editor(QStringLiteral("briefSystem"), 160);
    rows->addRow(m_briefSystem);
    rows->addRow(SettingsForm::caption(
        QStringLiteral("User 提示词（占位符 {{original}} {{transcript}} {{metrics}} {{lexicon}} {{limit}} {{count}}）")));
    m_briefUser = editor(QStringLiteral("briefUser"), 110);
    rows->addRow(m_briefUser);
    rows->addRow(SettingsForm::caption(QStringLiteral("极简总结模式的报告包含 4 维度点评、总结思路、方法、参考总结和改写；"
                                                      "输出必须保持 JSON 字段不变。")));
    QPushButton *resetBrief =
        leadingButton(rows, QStringLiteral("resetBriefPrompt"), QStringLiteral("恢复极简总结默认提示词"));

    bindEditor(m_system, &PromptTemplate::system, false);
    bindEditor(m_user, &PromptTemplate::user, false);
    bindEditor(m_briefSystem, &PromptTemplate::system, true);
    bindEditor(m_briefUser, &PromptTemplate::user, true);
    connect(reset, &QPushButton::clicked, this,
            [this] { m_app.updateConfig([](AppConfig &c) { c.report.prompt = DefaultPrompts::report(); }); });
    connect(resetBrief, &QPushButton::clicked, this, [this] {
        m_app.updateConfig([](AppConfig &c) { c.report.briefPrompt = DefaultPrompts::reportBrief(); });
    });
    connect(m_profile, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_profile->itemData(index);
        std::optional<QString> id;
        if (data.isValid())
            id = data.toString();
        m_app.updateConfig([id](AppConfig &c) { c.report.llmProfileID = id; });
    });

    sync();
    connect(&app, &Observable::changed, this, [this](int field) {
        if (field == AppState::Config)
            sync();
    });
}

QPlainTextEdit *ReportSettings::editor(const QString &name, int height)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setFont(larkMono());
    edit->setFixedHeight(height);
    edit->setTabChangesFocus(true);
    return edit;
}

void ReportSettings::bindEditor(QPlainTextEdit *editor, QString PromptTemplate::*text, bool brief)
{
    // Programmatic updates are made under a signal blocker, so textChanged
    // here is always the user's edit.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, text, brief] {
        const QString value = editor->toPlainText();
        m_app.updateConfig([&](AppConfig &c) { (brief ? c.report.briefPrompt : c.report.prompt).*text = value; });
    });
}

void ReportSettings::sync()
{
    const AppConfig &config = m_app.config();
    {
        const QSignalBlocker blocker(m_profile);
        QList<std::pair<QString, QVariant>> entries{{QStringLiteral("自动（第一个档案）"), QVariant()}};
        for (const LLMProfile &profile : config.llmProfiles)
            entries.append({profile.name + QStringLiteral("（") + profile.model + QStringLiteral("）"), profile.id});
        bool same = m_profile->count() == entries.size();
        for (int i = 0; same && i < entries.size(); ++i)
            same = m_profile->itemText(i) == entries[i].first && m_profile->itemData(i) == entries[i].second;
        if (!same) {
            m_profile->clear();
            for (const auto &[label, id] : entries)
                m_profile->addItem(label, id);
        }
        int chosen = 0;
        if (config.report.llmProfileID)
            chosen = m_profile->findData(*config.report.llmProfileID); // -1: a removed profile, nothing shown
        if (m_profile->currentIndex() != chosen)
            m_profile->setCurrentIndex(chosen);
    }
    const auto follow = [](QPlainTextEdit *editor, const QString &value) {
        if (editor->toPlainText() == value || editor->hasFocus())
            return;
        const QSignalBlocker blocker(editor);
        editor->setPlainText(value);
    };
    follow(m_system, config.report.prompt.system);
    follow(m_user, config.report.prompt.user);
    follow(m_briefSystem, config.report.briefPrompt.system);
    follow(m_briefUser, config.report.briefPrompt.user);
}

} // namespace lark
