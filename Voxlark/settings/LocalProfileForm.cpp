/*
 * Edits one stored profile in place, with m_id telling which. A user's change in a widget goes
 * through ProfileEditing::edit into that profile, and a config change comes back through sync,
 * which copies the stored values into the widgets. showProfile and setLocalFiles store their
 * argument and then run the same sync. Since data flows both ways between the same widgets and the
 * config, sync must not let its own filling count as an edit.
 */
#include "settings/LocalProfileForm.h"

#include "settings/ProfileTestRow.h"
#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "state/ConnectionTest.h"
#include "state/ProfileEditing.h"
#include "util/ByteSize.h"
#include "widgets/FollowField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

QString LocalProfileForm::notInstalledText()
{
    return QStringLiteral("这个模型还没有安装：到 设置 → 模型 下载或导入。");
}

QString LocalProfileForm::helpText()
{
    return QStringLiteral("本地模型由 App 内置的 llama-server 运行，完全离线，转写文本和素材不会发给任何服务。"
                          "放进模型目录的任何 GGUF 都能选；第一次使用时加载模型需要几秒，空闲 5 分钟后自动释放内存；"
                          "不同档案选了不同模型时，切换会重新加载。");
}

LocalProfileForm::LocalProfileForm(AppState &app, ProfileConnectionTest &test, QWidget *parent)
    : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("localProfileForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);
    QFormLayout *rows = form->addSection(QStringLiteral("本地模型档案"));

    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("profileName"));
    rows->addRow(QStringLiteral("名称"), m_name);
    // textEdited reports typing but not setText, so text put in by the program is not written back
    // to the profile.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        ProfileEditing::edit(m_app, m_id, [&text](LLMProfile &p) { p.name = text; });
    });

    m_model = new QComboBox;
    m_model->setObjectName(QStringLiteral("localModel"));
    m_model->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_model->setMinimumContentsLength(16);
    rows->addRow(QStringLiteral("模型"), m_model);
    // activated fires for a choice by the user, not for setCurrentIndex. The file comes from the
    // item's data, because the label is display text.
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        const QString file = m_model->itemData(index).toString();
        ProfileEditing::edit(m_app, m_id, [&file](LLMProfile &p) { p.model = file; });
    });

    m_notInstalled = new QLabel(notInstalledText());
    m_notInstalled->setObjectName(QStringLiteral("notInstalled"));
    m_notInstalled->setFont(larkMeta());
    m_notInstalled->setWordWrap(true);
    SettingsForm::tint(m_notInstalled, Tone::record);
    rows->addRow(m_notInstalled);

    m_thinking = new QCheckBox(QStringLiteral("思考模式"));
    m_thinking->setObjectName(QStringLiteral("thinking"));
    m_thinking->setToolTip(QStringLiteral("让支持思考的模型（如 Qwen3）先想再答：更慢，但可能更准。2B 小模型默认关"));
    rows->addRow(m_thinking);
    // Unlike textEdited and activated, toggled also fires for setChecked, so sync has to block it
    // when it fills the box.
    connect(m_thinking, &QCheckBox::toggled, this,
            [this](bool on) { ProfileEditing::edit(m_app, m_id, [on](LLMProfile &p) { p.thinking = on; }); });

    m_stream = new QCheckBox(QStringLiteral("流式输出"));
    m_stream->setObjectName(QStringLiteral("stream"));
    m_stream->setToolTip(QStringLiteral("分析报告生成时边生成边显示"));
    rows->addRow(m_stream);
    connect(m_stream, &QCheckBox::toggled, this,
            [this](bool on) { ProfileEditing::edit(m_app, m_id, [on](LLMProfile &p) { p.stream = on; }); });

    // The row gets a function instead of an id, so it reads the m_id current at the time of the
    // call, even after showProfile.
    m_testRow = new ProfileTestRow(app, test, [this] { return m_id; });
    rows->addRow(m_testRow);
    rows->addRow(SettingsForm::caption(helpText()));

    observe(&app, this, [this](AppState::Field changed) {
        if (changed == AppState::Field::Config)
            sync(false);
    });
}

void LocalProfileForm::showProfile(const QString &id)
{
    // Compared before m_id is overwritten, since afterwards both would be equal. Another profile
    // forces the name field to its text; the same id again does not.
    const bool other = id != m_id;
    m_id = id;
    sync(other);
}

void LocalProfileForm::setLocalFiles(const QList<LocalLLMFile> &files)
{
    m_files = files;
    sync(false);
}

void LocalProfileForm::sync(bool force)
{
    const LLMProfile *p = ProfileEditing::find(m_app.config(), m_id);
    // With no profile of this id the widgets keep what they last showed.
    if (!p)
        return;
    followField(m_name, p->name, force);

    const QList<ProfileEditing::LocalModelChoice> choices =
        ProfileEditing::localModelChoices(p->model, m_files, &byteSize::text);
    {
        const QSignalBlocker blocker(m_model);
        // The items are rebuilt only if a label or value differs. With 3 items and 2 choices the
        // counts differ, so the loop is skipped and the list is refilled.
        bool same = m_model->count() == choices.size();
        for (int i = 0; same && i < choices.size(); ++i)
            same = m_model->itemText(i) == choices[i].label && m_model->itemData(i).toString() == choices[i].value;
        if (!same) {
            m_model->clear();
            for (const ProfileEditing::LocalModelChoice &choice : choices)
                m_model->addItem(choice.label, choice.value);
        }
        // findData gives -1 for a model without an item, and index -1 leaves the picker with no
        // selection.
        const int current = m_model->findData(p->model);
        if (m_model->currentIndex() != current)
            m_model->setCurrentIndex(current);
    }
    // Asks about the config store's directory, not m_files, so the warning does not depend on
    // setLocalFiles having been called.
    m_notInstalled->setVisible(!LocalLLM::isInstalled(p->model, m_app.configStore().directory()));

    for (auto [toggle, value] : {std::pair{m_thinking, p->thinking}, std::pair{m_stream, p->stream}}) {
        if (toggle->isChecked() != value) {
            // Without the blocker, setChecked would emit toggled and start another edit from
            // inside the handling of a config change.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(value);
        }
    }
}

} // namespace lark
