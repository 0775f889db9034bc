/*
 * Shows the configured users as rows that are thrown away and built anew whenever the list, the
 * current user or the rename state changes. The buttons of a row call the public methods, which
 * change AppState through runUserAction; a configuration notice then brings the page back in line.
 * Rename mode lives in m_renaming and m_renameText, not in the widgets, so it outlasts a rebuild.
 * Both must be set before rebuildRows, since makeRow reads them to choose between the rename form
 * and the normal row.
 */
#include "settings/UsersSettingsPage.h"

#include "state/AppState.h"
#include "state/Presenter.h"
#include "state/UserAction.h"
#include "util/Text.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

UsersSettingsPage::UsersSettingsPage(AppState &app, Presenter &presenter, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter)
{
    setObjectName(QStringLiteral("usersSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(16);

    auto *usersBox = new QGroupBox(QStringLiteral("用户（数据在 历史目录/users/<名字>/ 下，互相隔离）"), this);
    usersBox->setObjectName(QStringLiteral("usersSection"));
    auto *usersLayout = new QVBoxLayout(usersBox);
    m_rows = new QWidget(usersBox);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    auto *scroll = new QScrollArea(usersBox);
    scroll->setWidget(m_rows);
    // The rows widget follows the width of the scroll area, so that long names are shortened
    // instead of making the page scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    usersLayout->addWidget(scroll);
    outer->addWidget(usersBox, 1);

    auto *addBox = new QGroupBox(QStringLiteral("添加用户"), this);
    addBox->setObjectName(QStringLiteral("addSection"));
    auto *addLayout = new QHBoxLayout(addBox);
    m_newName = new QLineEdit(addBox);
    m_newName->setObjectName(QStringLiteral("newUserName"));
    m_newName->setPlaceholderText(QStringLiteral("名字"));
    m_add = new QPushButton(QStringLiteral("添加并切换"), addBox);
    m_add->setObjectName(QStringLiteral("addUser"));
    // The field starts empty and textChanged has not fired yet, so the disabled state is set by
    // hand. From then on the handler below enables the button once the name holds more than spaces
    // and tabs.
    m_add->setEnabled(false);
    addLayout->addWidget(m_newName, 1);
    addLayout->addWidget(m_add);
    outer->addWidget(addBox);

    connect(m_newName, &QLineEdit::textChanged, this,
            [this](const QString &name) { m_add->setEnabled(!text::trimmedSpacesAndTabs(name).isEmpty()); });
    connect(m_newName, &QLineEdit::returnPressed, this, &UsersSettingsPage::add);
    connect(m_add, &QPushButton::clicked, this, &UsersSettingsPage::add);
    // Config is reported for every setting, so the users are compared with what the rows show.
    // Without the comparison an unrelated change would replace the rows and take the focus and
    // cursor out of a rename field in use.
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config
            && (m_app.config().users != m_shownUsers || m_app.config().currentUser != m_shownCurrent))
            rebuildRows();
    });
    rebuildRows();
}

QWidget *UsersSettingsPage::row(const QString &name) const
{
    return m_rows->findChild<QWidget *>(QStringLiteral("userRow:") + name, Qt::FindDirectChildrenOnly);
}

void UsersSettingsPage::rebuildRows()
{
    // The copies are taken first: they are what the observer compares with later, and the loop
    // below builds from them, so the rows and the record of what they show cannot differ.
    m_shownUsers = m_app.config().users;
    m_shownCurrent = m_app.config().currentUser;
    // A row in rename mode whose user went away elsewhere leaves rename mode.
    if (m_renaming && !m_shownUsers.contains(*m_renaming))
        m_renaming.reset();
    // takeAt hands over the layout item but not its widget, so each is disposed of separately; the
    // stretch at the end has no widget. The widgets go by deleteLater because a rebuild can run
    // inside the click handler of a button in one of these rows, as with renameConfirm, and
    // deleting the sender there would crash. hide takes them off the screen until then.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // With no current user set, no row is marked and each normal row gets a switch button.
    for (const QString &name : m_shownUsers)
        m_rowsLayout->addWidget(makeRow(name, m_shownCurrent && *m_shownCurrent == name));
    // Takes the height left over, so that a few rows stay together at the top.
    m_rowsLayout->addStretch(1);
}

QWidget *UsersSettingsPage::makeRow(const QString &name, bool current)
{
    auto *row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("userRow:") + name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    // An empty m_renaming equals no name, so outside rename mode each row takes the normal form
    // below.
    if (m_renaming == name) {
        // Filled from m_renameText, not from the name, so a rebuild in the middle of a rename
        // brings back what was typed.
        auto *field = new QLineEdit(m_renameText, row);
        field->setObjectName(QStringLiteral("renameField"));
        field->setPlaceholderText(QStringLiteral("名字"));
        auto *ok = new QPushButton(QStringLiteral("确定"), row);
        ok->setObjectName(QStringLiteral("renameConfirm"));
        auto *cancel = new QPushButton(QStringLiteral("取消"), row);
        cancel->setObjectName(QStringLiteral("renameCancel"));
        layout->addWidget(field, 1);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { m_renameText = text; });
        // The name is captured by value: the reference passed to makeRow points into m_shownUsers,
        // which the next rebuild overwrites.
        connect(field, &QLineEdit::returnPressed, this, [this, name] { commitRename(name); });
        connect(ok, &QPushButton::clicked, this, [this, name] { commitRename(name); });
        connect(cancel, &QPushButton::clicked, this, &UsersSettingsPage::cancelRename);
        return row;
    }
    auto *icon = new QLabel(row);
    icon->setPixmap(
        Icons::pixmap(current ? QStringLiteral("person.crop.circle.fill") : QStringLiteral("person.crop.circle"), 18,
                      Theme::color(Tone::primary, palette()), devicePixelRatioF()));
    // One line: a long name ends in "…" (whole in its tooltip) and leaves
    // the row's buttons in view.
    auto *label = new InkLabel(name, row);
    label->setObjectName(QStringLiteral("userName"));
    label->setMaxLines(1);
    setPlainToolTip(label, name);
    layout->addWidget(icon);
    layout->addWidget(label);
    if (current) {
        auto *mark = new QLabel(QStringLiteral("当前"), row);
        mark->setObjectName(QStringLiteral("currentMark"));
        mark->setFont(larkMeta());
        QPalette p = mark->palette();
        p.setColor(QPalette::WindowText, Theme::color(Tone::secondary, palette()));
        mark->setPalette(p);
        layout->addWidget(mark);
    }
    layout->addStretch(1);
    // The current user has nothing to switch to, but can still be renamed or deleted.
    if (!current) {
        auto *switchButton = new QPushButton(QStringLiteral("切换"), row);
        switchButton->setObjectName(QStringLiteral("switchUser"));
        connect(switchButton, &QPushButton::clicked, this,
                [this, name] { runUserAction(m_app, [this, &name] { m_app.switchUser(name); }); });
        layout->addWidget(switchButton);
    }
    auto *rename = new QPushButton(QStringLiteral("改名"), row);
    rename->setObjectName(QStringLiteral("renameUser"));
    connect(rename, &QPushButton::clicked, this, [this, name] { beginRename(name); });
    layout->addWidget(rename);
    auto *remove = new QPushButton(QStringLiteral("删除"), row);
    remove->setObjectName(QStringLiteral("deleteUser"));
    {
        // Starts from the button's own palette and replaces one role, so the other colours stay
        // those of the style.
        QPalette p = remove->palette();
        p.setColor(QPalette::ButtonText, ScorePalette::record.in(palette()));
        remove->setPalette(p);
    }
    connect(remove, &QPushButton::clicked, this, [this, name] { confirmDelete(name); });
    layout->addWidget(remove);
    return row;
}

void UsersSettingsPage::add()
{
    // The text goes to addUser as typed, with any outer spaces. It is cleared only on success, so
    // a refused name stays in the field to be corrected.
    if (runUserAction(m_app, [this] { m_app.addUser(m_newName->text()); }))
        m_newName->clear();
}

void UsersSettingsPage::beginRename(const QString &name)
{
    // Only one row can be in rename mode: starting here while another row is being renamed drops
    // that row's typed text and returns it to normal.
    m_renaming = name;
    m_renameText = name;
    rebuildRows();
    if (QWidget *r = row(name)) {
        if (auto *field = r->findChild<QLineEdit *>(QStringLiteral("renameField"))) {
            field->setFocus();
            field->selectAll();
        }
    }
}

void UsersSettingsPage::cancelRename()
{
    m_renaming.reset();
    rebuildRows();
}

void UsersSettingsPage::commitRename(const QString &name)
{
    // On failure m_renaming and m_renameText stay as they are, so the form remains open with the
    // typed name.
    if (!runUserAction(m_app, [this, &name] { m_app.renameUser(name, m_renameText); }))
        return;
    // Reset before the rebuild, or a row still bearing the old name, as after confirming an
    // unchanged one, would come back as a rename form.
    m_renaming.reset();
    rebuildRows();
}

void UsersSettingsPage::confirmDelete(const QString &name)
{
    PresenterQuestion question;
    question.message = QStringLiteral("删除用户「%1」？").arg(name);
    question.informativeText = QStringLiteral("该用户的所有练习记录、录音和题库会被永久删除，无法恢复。");
    // The answer is compared with 0, the place of the destructive button in this list. Reordering
    // the buttons means changing that check as well.
    question.buttons = {PresenterButton{QStringLiteral("删除用户和全部数据"), PresenterButton::Role::destructive},
                        PresenterButton{QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    // The answer can arrive after the page has been destroyed, so the callback holds a guarded
    // pointer and its own copy of the name. Any answer but the first button, or a page that is
    // gone, deletes nothing.
    QPointer<UsersSettingsPage> self(this);
    m_presenter.ask(question, [self, name](int answer) {
        if (!self || answer != 0)
            return;
        runUserAction(self->m_app, [&] { self->m_app.deleteUser(name); });
    });
}

} // namespace lark
