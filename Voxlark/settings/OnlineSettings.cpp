/*
 * Edits the two index addresses of the online content, storing each keystroke in the
 * configuration. Both rows share the same code: a UrlRow pairs its widgets with a default address
 * and a pointer to the AppConfig string it edits. User input goes through write(), and sync()
 * carries stored values back to the fields and sets the state of the reset buttons.
 */
#include "settings/OnlineSettings.h"

#include "settings/SettingsForm.h"
#include "state/AppState.h"
#include "widgets/FollowField.h"
#include "widgets/Theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

// Empty text counts as blank because the loop finds nothing to reject: "" and " \t" give true, "
// a" gives false.
bool OnlineSettings::isBlank(const QString &text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

OnlineSettings::OnlineSettings(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("onlineSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm;
    layout->addWidget(form);

    // The default address must be set before urlRow() runs, which uses it as the placeholder. The
    // two null widget pointers are filled in there.
    m_rows[0] = {nullptr, nullptr, AppConfig::defaultBankIndexURL(), &AppConfig::bankIndexURL};
    m_rows[1] = {nullptr, nullptr, AppConfig::defaultTopicIndexURL(), &AppConfig::topicIndexURL};
    QFormLayout *rows = form->addSection(QStringLiteral("在线内容"));
    rows->addRow(QStringLiteral("题库网址"), urlRow(m_rows[0], QStringLiteral("bankIndexURL")));
    rows->addRow(QStringLiteral("话题网址"), urlRow(m_rows[1], QStringLiteral("topicIndexURL")));
    rows->addRow(SettingsForm::caption(QStringLiteral("指向索引 JSON（只含 .json 相对路径的数组）。留空会恢复默认网址；"
                                                      "改网址后在对应页面点「刷新」生效。")));
    sync();
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            sync();
    });
}

QWidget *OnlineSettings::urlRow(UrlRow &row, const QString &name)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    row.field = new QLineEdit;
    row.field->setObjectName(name);
    row.field->setFont(Theme::monoFont(larkBody().pixelSize()));
    row.field->setPlaceholderText(row.defaultValue);
    row.reset = new QPushButton(QStringLiteral("恢复默认"));
    row.reset->setObjectName(name + QStringLiteral("Reset"));
    layout->addWidget(row.field, 1);
    layout->addWidget(row.reset);

    // Rows live in a fixed array, so the pointer stays valid.
    const UrlRow *self = &row;
    connect(row.field, &QLineEdit::textEdited, this, [this, self](const QString &text) { write(*self, text); });
    // Return has work to do only on a blank field, since other text was already stored while it
    // was typed. textEdited does not fire for setText(), so this handler and the reset button must
    // call write() themselves.
    connect(row.field, &QLineEdit::returnPressed, this, [this, self] {
        if (isBlank(self->field->text())) {
            self->field->setText(self->defaultValue);
            write(*self, self->defaultValue);
        }
    });
    connect(row.reset, &QPushButton::clicked, this, [this, self] {
        self->field->setText(self->defaultValue);
        write(*self, self->defaultValue);
    });
    return box;
}

void OnlineSettings::write(const UrlRow &row, const QString &text)
{
    const auto member = row.value;
    m_app.updateConfig([member, text](AppConfig &config) { config.*member = text; });
}

void OnlineSettings::sync()
{
    for (UrlRow &row : m_rows) {
        // The member access binds tighter than `.*`, so row.value is read first and then applied
        // to the configuration.
        const QString &stored = m_app.config().*row.value;
        followField(row.field, stored);
        // The comparison is exact, so an empty stored address leaves the reset button enabled even
        // though the default is used for it.
        row.reset->setEnabled(stored != row.defaultValue);
    }
}

} // namespace lark
