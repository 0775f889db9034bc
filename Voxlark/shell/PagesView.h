#pragma once
// The main window's content once a user exists: the sidebar (the seven pages
// in three sections, the user switcher below) and the page of the selected
// entry. The learner hides and shows the sidebar from the window's menu or
// by dragging the divider fully to the left. While any session records, the
// sidebar is hidden and the layout from before comes back exactly when
// recording ends; with the recording glow on, the breathing border shows.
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

class PagesView : public QWidget {
    Q_OBJECT
public:
    PagesView(AppState &app, SessionHost &host, QWidget *parent = nullptr);
    ~PagesView() override;

    // Whether any of the three sessions is recording a take.
    bool isRecording() const;
    // Whether the sidebar shows: neither hidden nor dragged shut.
    bool isSidebarVisible() const;
    // The learner's own show/hide of the sidebar (the window's menu). Shown
    // again after a drag shut, it takes its usual width.
    void setSidebarVisible(bool visible);

    // The title the shown page gives the window; empty when the page names
    // itself in its own header (or has no title).
    QString pageTitle() const;

    Sidebar *sidebar() const { return m_sidebar; }
    QWidget *page() const { return m_page; }
    BreathingBorder *border() const { return m_border; }
    QSplitter *splitter() const { return m_splitter; }

signals:
    void pageTitleChanged(const QString &title);
    void sidebarVisibilityChanged(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The layout of the two columns: which shows and how wide.
    struct Columns {
        bool sidebarHidden = false;
        bool sidebarCollapsed = false;
        QByteArray splitterState;
    };
    Columns columns() const;
    void setColumns(const Columns &columns);

    void recordingChanged();
    // After any change of the columns: announces a change of visibility.
    void noteSidebar();
    void updateBorder();
    void showPage();

    AppState &m_app;
    SessionHost &m_host;
    QSplitter *m_splitter = nullptr;
    Sidebar *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QPointer<QWidget> m_page;
    std::optional<SidebarItem> m_pageItem;
    BreathingBorder *m_border = nullptr;
    bool m_recording = false;
    // The learner dragged the divider to the left edge.
    bool m_collapsed = false;
    bool m_sidebarShown = true;
    std::optional<Columns> m_columnsBeforeRecording;
};

} // namespace lark
