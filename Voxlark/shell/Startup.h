#pragma once
// The application's start once it holds the single-instance lock: when the
// last run left a move of the data root unfinished, the move is finished
// first, off the GUI thread, behind a window that shows how far it is (a
// move onto another disk copies every file and takes seconds); only then
// are the application state and the main window made, so that nothing reads
// a root that is half moved. Without such a move the main window comes at
// once.
//
// Quitting while the move is finished works as quitting while a move runs
// in the main window: asked once, the application ends when the move is
// done; asked again, or by a signal from the session, the move stops after
// the entry in hand, its plan kept, and the next start finishes it.
#include "state/AppServices.h"
#include "storage/StorageMove.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QWidget;

namespace lark {

class AppState;
class MainWindow;
class MoveRecoveryWindow;

class Startup : public QObject {
    Q_OBJECT
public:
    // What finishes the move (on a worker thread); by default the recovery
    // of the configuration folder of the services.
    using Recover = std::function<StorageMoveRecovery::Outcome(const StorageMigrator::Control &)>;
    // What makes the main window (tests give one with their own presenter).
    using MakeWindow = std::function<std::unique_ptr<MainWindow>(AppState &)>;

    explicit Startup(AppServices services, QObject *parent = nullptr);
    // Stops and waits for a move still under way.
    ~Startup() override;

    void setRecover(Recover recover) { m_recover = std::move(recover); }
    void setMakeWindow(MakeWindow make) { m_makeWindow = std::move(make); }

    // Shows the progress window and starts finishing the move when a plan
    // is on disk; otherwise makes and shows the main window.
    void begin();

    // "退出", Ctrl+Q, closing a window (urgent false) or a signal from the
    // session (urgent true).
    void requestQuit(bool urgent);
    // A second start asked for the running one.
    void bringToFront();
    // At the end of the process, however the event loop ended: a move still
    // under way (the unfinished one, or one the settings started) stops
    // after the entry in hand and is waited for.
    void stopAndWait();

    bool isRecovering() const { return m_recovering; }
    MoveRecoveryWindow *progressWindow() const { return m_progress.get(); }
    AppState *app() const { return m_app.get(); }
    MainWindow *window() const { return m_window.get(); }

    static constexpr char firstPaintLog[] = "first window painted";
    static constexpr char mainPaintLog[] = "main window painted";

signals:
    void mainWindowShown();
    // The application is to end.
    void ended();

protected:
    // Notes in the log when the first window and the main window are first
    // painted (the time a learner waits for something to appear).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFirstPaint(QWidget *window);
    void startRecovery();
    void recoveryEnded(const StorageMoveRecovery::Outcome &outcome);
    void openMainWindow(const StorageMoveRecovery::Outcome &recovered);

    AppServices m_services;
    QString m_configDirectory;
    Recover m_recover;
    MakeWindow m_makeWindow;
    std::unique_ptr<MoveRecoveryWindow> m_progress;
    // The state outlives the window made on it.
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<MainWindow> m_window;
    QFuture<StorageMoveRecovery::Outcome> m_worker;
    QElapsedTimer m_clock;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    bool m_recovering = false;
    bool m_quitPending = false;
    bool m_painted = false;
};

} // namespace lark
