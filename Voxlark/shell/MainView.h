#pragma once
// The main window's content once a user exists: the sidebar (the seven pages
// in three sections, the user switcher below) and the page of the selected
// entry. While any session records, the sidebar is collapsed and the earlier
// layout comes back exactly when recording ends; with the recording glow on,
// the breathing border shows. The last error is shown in an "出错了" alert
// and cleared when the alert goes.
#include "state/SidebarItem.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <optional>

class QSplitter;

namespace lark {

class AppState;
class BreathingBorder;
class SessionHost;
class Sidebar;

class MainView : public QWidget {
    Q_OBJECT
public:
    MainView(AppState &app, SessionHost &host, QWidget *parent = nullptr);
    ~MainView() override;

    // Whether any of the three sessions is recording a take.
    bool isRecording() const;
    bool isSidebarVisible() const;
    // The user's own show/hide of the sidebar (the 显示 menu).
    void setSidebarVisible(bool visible);

    Sidebar *sidebar() const { return m_sidebar; }
    QWidget *page() const { return m_page; }
    BreathingBorder *border() const { return m_border; }
    QSplitter *splitter() const { return m_splitter; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The layout of the two columns: which shows and how wide.
    struct Columns {
        bool sidebarVisible = true;
        QByteArray splitterState;
    };
    Columns columns() const;
    void setColumns(const Columns &columns);

    void recordingChanged();
    void updateBorder();
    void showPage();
    void showError();

    AppState &m_app;
    SessionHost &m_host;
    QSplitter *m_splitter = nullptr;
    Sidebar *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QPointer<QWidget> m_page;
    std::optional<SidebarItem> m_pageItem;
    BreathingBorder *m_border = nullptr;
    bool m_recording = false;
    std::optional<Columns> m_columnsBeforeRecording;
    bool m_alertUp = false;
};

} // namespace lark
