#pragma once
// The users tab of the settings window: one row per user (switch, rename,
// delete) and a row that adds a user and makes it current. Failures go to the
// main window's "出错了" alert; deleting asks first.
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace lark {

class AppState;
class Presenter;

class UsersSettingsPage : public QWidget {
    Q_OBJECT
public:
    // The delete question goes through `presenter`, the window's own.
    UsersSettingsPage(AppState &app, Presenter &presenter, QWidget *parent = nullptr);

    QLineEdit *newNameField() const { return m_newName; }
    QPushButton *addButton() const { return m_add; }
    // The user whose row is in rename mode.
    const std::optional<QString> &renaming() const { return m_renaming; }
    // The widget of a user's row (objectName "userRow:<name>").
    QWidget *row(const QString &name) const;

    void add();
    void beginRename(const QString &name);
    void cancelRename();
    void commitRename(const QString &name);
    void confirmDelete(const QString &name);

private:
    void rebuildRows();
    QWidget *makeRow(const QString &name, bool current);

    AppState &m_app;
    Presenter &m_presenter;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QLineEdit *m_newName = nullptr;
    QPushButton *m_add = nullptr;
    std::optional<QString> m_renaming;
    QString m_renameText;
    // What the rows show, so that unrelated configuration changes leave them.
    QStringList m_shownUsers;
    std::optional<QString> m_shownCurrent;
};

} // namespace lark
