#pragma once
// The main window's content: first-run setup until it is completed, then the
// welcome view while no user exists, then a session host for the current
// user. A change of current user (switch, rename, delete) replaces the host
// and with it the three sessions. The automatic update check starts once,
// when the content is first shown. The last error is shown in an "出错了"
// alert, whatever the stage, and cleared when the alert goes. The alerts,
// the update offer and the pages' questions go through the presenter of the
// window the view is in.
#include <QPointer>
#include <QWidget>

#include <optional>

namespace lark {

class AppState;
class Presenter;
class SessionHost;

class StageView : public QWidget {
    Q_OBJECT
public:
    enum class Stage { setup, welcome, main };

    StageView(AppState &app, Presenter &presenter, QWidget *parent = nullptr);

    Stage stage() const { return m_stage; }
    // The content of the stage shown (the setup screen, the welcome view or
    // the session host).
    QWidget *content() const { return m_content; }
    // The host of the current user, when the main stage shows.
    SessionHost *host() const;

    static Stage stageFor(AppState &app);

    // The title of what is shown: the page's in the main stage, else empty.
    QString title() const;

signals:
    void titleChanged(const QString &title);
    // Another stage, or a new host for another user, is shown.
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void update();
    void tint();
    void showError();
    // The oldest notice waiting (once the window has been shown), when no
    // alert is up; an error goes first.
    void showNotice();
    // Starts the shared read of the user's history in the background.
    void readHistoryAhead();

    AppState &m_app;
    Presenter &m_presenter;
    Stage m_stage = Stage::setup;
    std::optional<QString> m_user;
    QPointer<QWidget> m_content;
    bool m_launched = false;
    bool m_tinting = false;
    bool m_alertUp = false;
};

} // namespace lark
