#pragma once
// The one main window, "禾声": the root view and the menus. The "禾声" menu
// holds "关于 禾声", "设置…" (Ctrl+,) and "退出"; the "前往" menu jumps to
// every sidebar entry with Ctrl+1 … Ctrl+7. Closing it ends the application.
#include <QMainWindow>
#include <QPointer>

#include <memory>

namespace lark {

class AboutDialog;
class AppState;
class RootView;
class SettingsWindow;
class WindowPresenter;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState &app, QWidget *parent = nullptr);
    ~MainWindow() override;

    RootView *rootView() const { return m_root; }
    // Shows the about dialog (one at a time).
    AboutDialog *showAbout();
    // Shows the settings window, made at first use and then only hidden, so
    // its pages keep their state.
    SettingsWindow *showSettings();
    SettingsWindow *settingsWindow() const;
    // Brings the window to the front (a second start asked for it).
    void bringToFront();

    static constexpr QSize defaultSize{1100, 760};
    static constexpr QSize minimumSize{900, 600};

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();

    AppState &m_app;
    RootView *m_root = nullptr;
    std::unique_ptr<WindowPresenter> m_presenter;
    QPointer<AboutDialog> m_about;
    QPointer<SettingsWindow> m_settings;
};

} // namespace lark
