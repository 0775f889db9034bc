/*
 * Holds the stage view as the window's centre and builds the menus around it. Title and content
 * signals from the stage keep the window title and the sidebar action up to date, the latter
 * through followPagesView. Both closing the window and the quit action respect a running move of
 * the stored data: requestQuit then waits, shows the progress in the status bar and closes the
 * window once the move has ended. A further request asks the move to stop early.
 */
#include "shell/MainWindow.h"

#include "shell/AboutDialog.h"
#include "shell/PageFactory.h"
#include "shell/PagesView.h"
#include "shell/SessionHost.h"
#include "shell/SettingsWindow.h"
#include "shell/StageView.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "widgets/WindowPresenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

namespace lark {

MainWindow::MainWindow(AppState &app, QWidget *parent) : MainWindow(app, nullptr, parent) {}

MainWindow::MainWindow(AppState &app, Presenter &presenter, QWidget *parent) : MainWindow(app, &presenter, parent) {}

// Both public constructors end here. Without a given presenter the window makes one of its own,
// which must exist before m_presenter is bound to it.
MainWindow::MainWindow(AppState &app, Presenter *given, QWidget *parent)
    : QMainWindow(parent), m_app(app), m_ownPresenter(given ? nullptr : std::make_unique<WindowPresenter>(this)),
      m_presenter(given ? *given : *m_ownPresenter)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("禾声"));
    setMinimumSize(minimumSize);
    resize(defaultSize);
    m_root = new StageView(app, m_presenter, this);
    setCentralWidget(m_root);
    connect(m_root, &StageView::titleChanged, this, &MainWindow::refreshTitle);
    refreshTitle();
    // Has to come before followPagesView, which uses the sidebar action created here.
    buildMenus();
    connect(m_root, &StageView::contentChanged, this, &MainWindow::followPagesView);
    followPagesView();
}

void MainWindow::followPagesView()
{
    // Cuts the earlier view off from the action, so that only the current one can change the check
    // mark.
    if (m_pagesView)
        disconnect(m_pagesView, nullptr, m_sidebarAction, nullptr);
    const SessionHost *host = m_root->host();
    m_pagesView = host ? host->pagesView() : nullptr;
    // Setup and the welcome view have no sidebar.
    m_sidebarAction->setEnabled(m_pagesView != nullptr);
    m_sidebarAction->setChecked(m_pagesView && m_pagesView->isSidebarVisible());
    if (m_pagesView)
        connect(m_pagesView, &PagesView::sidebarVisibilityChanged, m_sidebarAction, &QAction::setChecked);
}

void MainWindow::refreshTitle()
{
    const QString title = m_root->title();
    setWindowTitle(title.isEmpty() ? QStringLiteral("禾声") : title);
}

MainWindow::~MainWindow()
{
    // The pages hold the presenter: they go first.
    delete m_root;
}

void MainWindow::buildMenus()
{
    QMenu *appMenu = menuBar()->addMenu(QStringLiteral("禾声"));
    appMenu->setObjectName(QStringLiteral("appMenu"));
    QAction *about = appMenu->addAction(QStringLiteral("关于 禾声"));
    about->setObjectName(QStringLiteral("aboutAction"));
    // On macOS Qt otherwise may move an entry to the application menu by guessing from its text.
    // NoRole keeps this entry and those below where they are put.
    about->setMenuRole(QAction::NoRole);
    connect(about, &QAction::triggered, this, [this] { showAbout(); });
    QAction *settings = appMenu->addAction(QStringLiteral("设置…"));
    settings->setObjectName(QStringLiteral("settingsAction"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::NoRole);
    connect(settings, &QAction::triggered, this, [this] { showSettings(); });
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QStringLiteral("退出 禾声"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::NoRole);
    connect(quit, &QAction::triggered, this, [this] { requestQuit(false); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("视图"));
    view->setObjectName(QStringLiteral("viewMenu"));
    m_sidebarAction = view->addAction(QStringLiteral("显示侧边栏"));
    m_sidebarAction->setObjectName(QStringLiteral("sidebarAction"));
    m_sidebarAction->setCheckable(true);
    // The desktop's usual key for a sidebar.
    m_sidebarAction->setShortcut(QKeySequence(Qt::Key_F9));
    m_sidebarAction->setShortcutContext(Qt::WindowShortcut);
    // Bound to triggered and not to toggled: triggered comes from the user, while setChecked in
    // followPagesView does not emit it. The view's state can thus be copied to the action without
    // being sent back.
    connect(m_sidebarAction, &QAction::triggered, this, [this](bool checked) {
        if (m_pagesView)
            m_pagesView->setSidebarVisible(checked);
    });

    QMenu *go = menuBar()->addMenu(QStringLiteral("前往"));
    go->setObjectName(QStringLiteral("goMenu"));
    const QList<SidebarItem> &items = SidebarItem::all();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const SidebarItem item = items.at(i);
        QAction *action = go->addAction(item.label());
        action->setObjectName(QStringLiteral("goTo:%1").arg(i + 1));
        // Relies on the digit keys having consecutive codes: i = 0 gives Ctrl+1 and i = 2 gives
        // Ctrl+3, beside the name "goTo:3". This holds for the first nine entries, as the key
        // after 9 is no digit.
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
        // The shortcuts work whichever widget of the window has focus.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, item] { m_app.setSelection(item); });
    }
}

AboutDialog *MainWindow::showAbout()
{
    if (!m_about) {
        m_about =
            new AboutDialog(AboutDialog::buildVersion(), AboutDialog::buildWebsite(), AboutDialog::buildEmail(), this);
        // Closing the dialog destroys it, so the pointer returned from here is good only while the
        // dialog is open.
        m_about->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    return m_about;
}

SettingsWindow *MainWindow::showSettings()
{
    // An existing settings window is brought up again instead of a second one being made.
    if (!m_settings)
        m_settings = new SettingsWindow(m_app, this);
    m_settings->present();
    return m_settings;
}

SettingsWindow *MainWindow::settingsWindow() const
{
    return m_settings;
}

void MainWindow::bringToFront()
{
    // show alone leaves a minimized window minimized, so it is restored first.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::requestQuit(bool urgent)
{
    AppActivity &activity = AppActivity::of(m_app);
    // With no move running the quit is an ordinary close, and closeEvent lets it pass by the same
    // test.
    if (activity.storageStage() != AppActivity::StorageStage::moving) {
        close();
        return;
    }
    // Asked twice, or by the session ending: the move stops after the entry
    // in hand, with its plan kept, and the next start finishes it.
    if (urgent || m_quitPending)
        activity.stopMove();
    // The callbacks are registered with the first request only. Later ones just stop the move and
    // refresh the text, so the window is not closed or redrawn several times over.
    if (!m_quitPending) {
        m_quitPending = true;
        // Closing goes through closeEvent again, which checks the storage stage once more.
        AppActivity::onMoveEnded(m_app, this, [this] {
            if (m_quitPending)
                close();
        });
        observe(&activity, this, [this](AppActivity::Field field) {
            if (field == AppActivity::Field::MoveProgress && m_quitPending)
                showQuitWait();
        });
    }
    // Comes after a possible stopMove, so the text can already say that the move is being stopped.
    showQuitWait();
    bringToFront();
}

void MainWindow::showQuitWait()
{
    // The two status bar widgets are made on the first call and reused; later calls change only
    // text and values.
    if (!m_quitText) {
        m_quitText = new QLabel(this);
        m_quitText->setObjectName(QStringLiteral("quitWaitText"));
        m_quitText->setTextFormat(Qt::PlainText);
        m_quitText->setWordWrap(true);
        m_quitText->setContentsMargins(12, 4, 0, 4);
        m_quitProgress = new QProgressBar(this);
        m_quitProgress->setObjectName(QStringLiteral("quitWaitProgress"));
        m_quitProgress->setTextVisible(false);
        m_quitProgress->setFixedWidth(220);
        m_quitProgress->setContentsMargins(0, 0, 12, 0);
        statusBar()->addWidget(m_quitText, 1);
        statusBar()->addPermanentWidget(m_quitProgress);
    }
    const AppActivity &activity = AppActivity::of(m_app);
    const AppActivity::MoveProgress progress = activity.moveProgress();
    // With 3 of 10 entries done the text carries "（3 / 10）". The count is left out while the total
    // is unknown or 0.
    const QString count =
        progress.total > 0 ? QStringLiteral("（%1 / %2）").arg(progress.done).arg(progress.total) : QString();
    if (activity.isMoveStopRequested())
        m_quitText->setText(QStringLiteral("正在中止迁移%1，马上退出；下次启动时会先完成迁移。").arg(count));
    else
        m_quitText->setText(
            QStringLiteral("正在迁移历史记录和题库%1，完成后自动退出。再退出一次会中止迁移，下次启动时继续完成。")
                .arg(count));
    // A total of 0 makes the range 0 to 0, which Qt shows as a busy bar without a position. The
    // lower bound keeps a negative total from giving a reversed range.
    m_quitProgress->setRange(0, std::max(progress.total, 0));
    m_quitProgress->setValue(progress.done);
    statusBar()->show();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the application: not while the data moves
    // (see requestQuit).
    if (AppActivity::of(m_app).storageStage() == AppActivity::StorageStage::moving) {
        // The window must stay open to show the progress. requestQuit does not call close while
        // the stage is moving, so this does not recurse. Closing the window a second time counts
        // as asking twice and stops the move.
        event->ignore();
        requestQuit(false);
        return;
    }
    QMainWindow::closeEvent(event);
    // The base class has the last word on the event, so closed is sent only for a close that
    // really takes place.
    if (event->isAccepted())
        emit closed();
}

} // namespace lark
