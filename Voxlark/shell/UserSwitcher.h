#pragma once
// The current user's name below the sidebar; its menu switches to another
// user and opens the users tab of the settings window ("管理用户…").
#include <QToolButton>

namespace lark {

class AppState;

class UserSwitcher : public QToolButton {
    Q_OBJECT
public:
    explicit UserSwitcher(AppState &app, QWidget *parent = nullptr);

    // Fills the menu from the current user list (also done before it opens).
    void rebuildMenu();

private:
    void showUser();

    AppState &m_app;
};

} // namespace lark
