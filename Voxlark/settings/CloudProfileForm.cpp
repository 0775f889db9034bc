#include "settings/CloudProfileForm.h"

#include "llm/LLMPreset.h"
#include "settings/ProfileTestRow.h"
#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "state/ConnectionTest.h"
#include "state/ProfileEditing.h"
#include "widgets/FollowField.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

QString CloudProfileForm::helpText()
{
    return QStringLiteral("OpenAI 兼容接口，请求发往 Base URL + /chat/completions。"
                          "API Key 保存在系统钥匙环里，不写入配置文件。"
                          "Groq / OpenAI / DeepSeek / Ollama 都可以用预设一键填入；Ollama 等本地服务 Key 留空即可。");
}

CloudProfileForm::CloudProfileForm(AppState &app, ProfileConnectionTest &test, QWidget *parent)
    : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("cloudProfileForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);
    QFormLayout *rows = form->addSection(QStringLiteral("云端档案"));

    m_presets = new QPushButton(QStringLiteral("从预设填入"));
    m_presets->setObjectName(QStringLiteral("presets"));
    auto *menu = new QMenu(m_presets);
    for (const LLMPreset &preset : LLMPreset::all()) {
        QAction *action = menu->addAction(preset.name);
        connect(action, &QAction::triggered, this,
                [this, preset] { ProfileEditing::edit(m_app, m_id, [&preset](LLMProfile &p) { preset.apply(p); }); });
    }
    m_presets->setMenu(menu);
    auto *presetLine = new QHBoxLayout;
    presetLine->addWidget(m_presets);
    presetLine->addStretch(1);
    rows->addRow(presetLine);

    m_name = field(QStringLiteral("profileName"), [](LLMProfile &p, const QString &v) { p.name = v; });
    rows->addRow(QStringLiteral("名称"), m_name);
    m_baseURL = field(QStringLiteral("baseURL"), [](LLMProfile &p, const QString &v) { p.baseURL = v; });
    m_baseURL->setPlaceholderText(QStringLiteral("https://api.deepseek.com/v1"));
    rows->addRow(QStringLiteral("Base URL"), m_baseURL);
    // The key is stored when its editing ends (Return, or focus moving on,
    // which a click on "测试连接" also does), not on every keystroke: each
    // stored key is a keyring write, and a keyring that refuses it brings up
    // a notice, which must not take the keyboard from the learner in the
    // middle of typing the key. Focus does not always move before the key
    // is needed: a menu (another profile added) takes it without ending the
    // editing, and closing the window or quitting from the keyboard ends
    // nothing. So the key is also stored when the form shows another
    // profile, when it is hidden (its window closed) and when the
    // application quits.
    m_key = new QLineEdit;
    m_key->setObjectName(QStringLiteral("apiKey"));
    connect(m_key, &QLineEdit::editingFinished, this, &CloudProfileForm::storeKey);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CloudProfileForm::storeKey);
    m_key->setEchoMode(QLineEdit::Password);
    // The CJK font's "●" is nearly as wide as a character; a bullet reads
    // as a masked key.
    m_key->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    rows->addRow(QStringLiteral("API Key"), m_key);
    m_clearKey = new QLabel(ProfileEditing::clearKeyWarning());
    m_clearKey->setObjectName(QStringLiteral("clearKeyWarning"));
    m_clearKey->setFont(larkMeta());
    m_clearKey->setWordWrap(true);
    SettingsForm::tint(m_clearKey, Tone::record);
    rows->addRow(m_clearKey);
    m_model = field(QStringLiteral("model"), [](LLMProfile &p, const QString &v) { p.model = v; });
    m_model->setPlaceholderText(QStringLiteral("deepseek-chat"));
    rows->addRow(QStringLiteral("模型"), m_model);

    m_stream = new QCheckBox(QStringLiteral("流式输出"));
    m_stream->setObjectName(QStringLiteral("stream"));
    m_stream->setToolTip(
        QStringLiteral("分析报告生成时边生成边显示；如果这个服务不支持流式、报错或一直没有内容，请关掉"));
    rows->addRow(m_stream);
    connect(m_stream, &QCheckBox::toggled, this,
            [this](bool on) { ProfileEditing::edit(m_app, m_id, [on](LLMProfile &p) { p.stream = on; }); });

    m_testRow = new ProfileTestRow(app, test, [this] { return m_id; });
    rows->addRow(m_testRow);
    rows->addRow(SettingsForm::caption(helpText()));

    observe(&app, this, [this](AppState::Field changed) {
        if (changed == AppState::Field::Config)
            sync(false);
    });
}

QLineEdit *CloudProfileForm::field(const QString &name, void (*write)(LLMProfile &, const QString &))
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    connect(edit, &QLineEdit::textEdited, this, [this, write](const QString &text) {
        ProfileEditing::edit(m_app, m_id, [write, &text](LLMProfile &p) { write(p, text); });
    });
    return edit;
}

void CloudProfileForm::storeKey()
{
    const LLMProfile *p = ProfileEditing::find(m_app.config(), m_id);
    const QString text = m_key->text();
    // Taken in: what the configuration says from now on may replace it.
    m_key->setModified(false);
    if (p && p->apiKey != text)
        ProfileEditing::edit(m_app, m_id, [&text](LLMProfile &profile) { profile.apiKey = text; });
}

void CloudProfileForm::hideEvent(QHideEvent *event)
{
    storeKey();
    QWidget::hideEvent(event);
}

void CloudProfileForm::showProfile(const QString &id)
{
    const bool other = id != m_id;
    // What was typed belongs to the profile shown until now.
    if (other)
        storeKey();
    m_id = id;
    sync(other);
}

void CloudProfileForm::sync(bool force)
{
    const LLMProfile *p = ProfileEditing::find(m_app.config(), m_id);
    if (!p)
        return; // removed: the page shows its placeholder
    followField(m_name, p->name, force);
    followField(m_baseURL, p->baseURL, force);
    // A key typed and not yet stored is the learner's, focused or not: a
    // menu popup takes the focus before its entry changes the configuration.
    if (force || !m_key->isModified())
        followField(m_key, p->apiKey, force);
    followField(m_model, p->model, force);
    if (m_stream->isChecked() != p->stream) {
        const QSignalBlocker blocker(m_stream);
        m_stream->setChecked(p->stream);
    }
    m_clearKey->setVisible(ProfileEditing::sendsKeyInClear(*p));
}

} // namespace lark
