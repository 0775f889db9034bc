#pragma once
// The content of the settings window: a row of tabs (icon over title) above a
// stack of pages. The window is made once and only hidden when closed, so the
// pages keep what they hold between openings. Its pages ask through the
// window's own presenter, so their dialogs belong to the settings window. The selected tab is kept in
// QSettings under "settings.tab"; another view may store a tag there before
// opening the window (the user switcher stores "users"), and the window
// follows it.
#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;

namespace lark {

class AppState;
class Presenter;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppState &app, Presenter &presenter, QWidget *parent = nullptr);

    // Adds a page under its tag at `position` among the tabs (-1: last). The
    // view takes the page. When the stored tag names this page, it is shown.
    void addPage(const QString &tag, QWidget *page, const QString &title, const QString &symbol, int position = -1);

    QStringList tags() const;
    QString currentTag() const;
    // Shows the page of the tag and stores the tag; an unknown tag shows the
    // general page.
    void selectTag(const QString &tag);
    QWidget *page(const QString &tag) const;
    QToolButton *tabButton(const QString &tag) const;

    QSize sizeHint() const override;

private:
    struct Tab {
        QString tag;
        QToolButton *button;
        QWidget *page;
    };
    void showTag(const QString &tag);
    int indexOf(const QString &tag) const;

    AppState &m_app;
    QList<Tab> m_tabs;
    QHBoxLayout *m_tabRow;
    QStackedWidget *m_stack;
};

} // namespace lark
