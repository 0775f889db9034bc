#pragma once
// The one main window: the stage view and the menus. The "禾声" menu holds
// "关于 禾声", "设置…" (Ctrl+,) and "退出"; the "视图" menu hides and shows
// the sidebar (F9); the "前往" menu jumps to every sidebar entry with
// Ctrl+1 … Ctrl+7. The title is the shown page's, or "禾声". Closing the
// window ends the application. Every question its pages ask, and the
// dialogs they open, go through the window's presenter, given to each at
// construction; the settings window has a presenter of its own.
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QProgressBar;

#include <memory>

namespace lark {

class AboutDialog;
class AppState;
class PagesView;
class Presenter;
class StageView;
class SettingsWindow;
class WindowPresenter;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Asks through a presenter of its own, modal to this window.
    explicit MainWindow(AppState &app, QWidget *parent = nullptr);
    // Asks through `presenter` instead (tests answer the questions
    // themselves); it must outlive the window.
    MainWindow(AppState &app, Presenter &presenter, QWidget *parent = nullptr);
    ~MainWindow() override;

    Presenter &presenter() const { return m_presenter; }

    StageView *stageView() const { return m_root; }
    // Shows the about dialog (one at a time).
    AboutDialog *showAbout();
    // Shows the settings window, made at first use and then only hidden, so
    // its pages keep their state.
    SettingsWindow *showSettings();
    SettingsWindow *settingsWindow() const;
    // Brings the window to the front (a second start asked for it).
    void bringToFront();
    // Ends the application ("退出", Ctrl+Q, closing the window, SIGTERM).
    // While the data moves, the window stays and shows the move's progress,
    // and the application ends when the move has: asked again, or
    // `urgent` (a signal from the session), the move stops after the entry
    // in hand, and the next start finishes it.
    void requestQuit(bool urgent);
    bool isWaitingToQuit() const { return m_quitPending; }
    // "显示侧边栏" of the "视图" menu: checked while the sidebar shows.
    QAction *sidebarAction() const { return m_sidebarAction; }

    static constexpr QSize defaultSize{1100, 760};
    static constexpr QSize minimumSize{900, 600};

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    // The shown page's title, or the application's name when it has none.
    void refreshTitle();
    // Points the sidebar item at the pages view of the stage now shown.
    void followPagesView();
    void showQuitWait();

    // With `given` null, the window makes its own presenter.
    MainWindow(AppState &app, Presenter *given, QWidget *parent);

    AppState &m_app;
    // Made before the pages, which hold it, and gone after them.
    std::unique_ptr<WindowPresenter> m_ownPresenter;
    Presenter &m_presenter;
    StageView *m_root = nullptr;
    QPointer<AboutDialog> m_about;
    QAction *m_sidebarAction = nullptr;
    QPointer<PagesView> m_pagesView;
    QPointer<SettingsWindow> m_settings;
    bool m_quitPending = false;
    QLabel *m_quitText = nullptr;
    QProgressBar *m_quitProgress = nullptr;
};

} // namespace lark
