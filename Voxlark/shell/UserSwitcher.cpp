/*
 * Shows the current user's name on a flat tool button and offers the other users in its popup
 * menu. Both are drawn from the application's configuration: a Config notification refreshes the
 * name, while the menu is refilled just before it opens. Choosing a name hands the switch to the
 * application state through runUserAction, and the resulting configuration change is what updates
 * the text here.
 */
#include "shell/UserSwitcher.h"

#include "shell/MainWindow.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "state/UserAction.h"
#include "widgets/ButtonText.h"
#include "widgets/Icons.h"

#include <QMenu>

namespace lark {

UserSwitcher::UserSwitcher(AppState &app, QWidget *parent) : QToolButton(parent), m_app(app)
{
    setObjectName(QStringLiteral("userSwitcher"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setIcon(Icons::icon(QStringLiteral("person.crop.circle")));
    setIconSize(QSize(18, 18));
    setStyleSheet(QStringLiteral("QToolButton { padding: 8px 12px; text-align: left; }"
                                 "QToolButton::menu-indicator { image: none; }"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("userMenu"));
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &UserSwitcher::rebuildMenu);
    observe(&app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            showUser();
    });
    showUser();
    rebuildMenu();
}

void UserSwitcher::showUser()
{
    // A name is shown as typed: "Tom&Jerry" keeps its "&" and gains no
    // Alt shortcut.
    const QString name = buttonText(m_app.config().currentUser.value_or(QString()));
    if (text() != name)
        setText(name);
}

void UserSwitcher::rebuildMenu()
{
    QMenu *m = menu();
    // Clearing deletes the actions the menu owns and their connections with them, so repeated
    // rebuilds do not stack up entries.
    m->clear();
    const AppConfig &config = m_app.config();
    for (const QString &name : config.users) {
        QAction *action = m->addAction(buttonText(name));
        action->setObjectName(QStringLiteral("switchTo:") + name);
        // With no current user set, no entry gets the checkmark.
        if (config.currentUser && *config.currentUser == name)
            action->setIcon(Icons::icon(QStringLiteral("checkmark")));
        // The handler keeps its own copy of the name, since the loop's reference is gone when the
        // action fires.
        connect(action, &QAction::triggered, this,
                [this, name] { runUserAction(m_app, [this, &name] { m_app.switchUser(name); }); });
    }
    m->addSeparator();
    QAction *manage = m->addAction(QStringLiteral("管理用户…"));
    manage->setObjectName(QStringLiteral("manageUsers"));
    connect(manage, &QAction::triggered, this, [this] {
        // Stored first, so the preference already names the users tab when showSettings runs.
        m_app.prefs().setSettingsTab(QStringLiteral("users"));
        // The settings window belongs to the main window the switcher is in.
        if (auto *main = qobject_cast<MainWindow *>(window()))
            main->showSettings();
    });
}

} // namespace lark
