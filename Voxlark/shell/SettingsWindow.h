#pragma once
// The settings window, "设置": a window of its own over the main window,
// which owns it and is its transient parent, so the window manager places it
// over the main window. It owns its presenter: every question, alert and file
// dialog its pages open is modal to it and centred on it. Made once and only
// hidden when closed, so its pages keep their state between openings.
#include <QWidget>

#include <memory>

namespace lark {

class AppState;
class Presenter;
class SettingsView;
class WindowPresenter;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(AppState &app, QWidget *mainWindow);
    ~SettingsWindow() override;

    SettingsView *view() const { return m_view; }
    Presenter &presenter() const;

    // Shows the window in front, on the tab the preferences' "settings.tab"
    // names.
    void present();

private:
    // Made before the pages, which hold it, and gone after them.
    std::unique_ptr<WindowPresenter> m_presenter;
    SettingsView *m_view = nullptr;
};

} // namespace lark
