#pragma once
// The list of the main window's pages in three titled sections ("训练",
// "回顾", "素材"), in the order of SidebarItem::all(), with the user switcher
// below. One entry is always selected: the application state's selection.
#include "state/SidebarItem.h"

#include <QWidget>

class QListWidget;

namespace lark {

class AppState;
class UserSwitcher;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(AppState &app, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    UserSwitcher *switcher() const { return m_switcher; }
    // The row of an entry in the list (section headers take rows too).
    int rowOf(const SidebarItem &item) const;

    static constexpr int minimumWidth = 160;
    static constexpr int idealWidth = 190;
    static constexpr int maximumWidth = 240;
    // The section header an entry sits under.
    static QString sectionOf(const SidebarItem &item);

    QSize sizeHint() const override { return {idealWidth, 600}; }

private:
    void showSelection();

    AppState &m_app;
    QListWidget *m_list = nullptr;
    UserSwitcher *m_switcher = nullptr;
};

} // namespace lark
