#include "shell/Startup.h"

#include "shell/MainWindow.h"
#include "shell/MoveRecoveryWindow.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "storage/ConfigStore.h"
#include "util/ThreadPools.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "voxlark.startup")
} // namespace

Startup::Startup(AppServices services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    m_configDirectory =
        m_services.configDirectory.isEmpty() ? ConfigStore::defaultDirectory() : m_services.configDirectory;
    m_recover = [configDirectory = m_configDirectory,
                 defaultStorage = m_services.defaultStorageDirectory](const StorageMigrator::Control &control) {
        return StorageMoveRecovery::run(configDirectory, defaultStorage, control);
    };
    m_makeWindow = [](AppState &app) { return std::make_unique<MainWindow>(app); };
}

Startup::~Startup()
{
    stopAndWait();
    // The window goes before the state it shows.
    m_window.reset();
    m_app.reset();
}

void Startup::begin()
{
    m_clock.start();
    if (StorageMoveJournal(m_configDirectory).exists())
        startRecovery();
    else
        openMainWindow({});
}

void Startup::startRecovery()
{
    m_recovering = true;
    const QString target = StorageMoveRecovery::pendingTarget(m_configDirectory).value_or(QString());
    m_progress = std::make_unique<MoveRecoveryWindow>(target);
    connect(m_progress.get(), &MoveRecoveryWindow::quitRequested, this, [this] { requestQuit(false); });
    watchFirstPaint(m_progress.get());
    m_progress->show();
    qCInfo(lcStartup) << "finishing the unfinished move of the data to" << target;

    auto *watcher = new QFutureWatcher<StorageMoveRecovery::Outcome>(this);
    connect(watcher, &QFutureWatcher<StorageMoveRecovery::Outcome>::finished, this, [this, watcher] {
        const StorageMoveRecovery::Outcome outcome = watcher->result();
        watcher->deleteLater();
        recoveryEnded(outcome);
    });
    QPointer<Startup> self(this);
    m_worker = QtConcurrent::run(pools::background(), [recover = m_recover, stop = m_stop, self] {
        StorageMigrator::Control control;
        control.stop = stop.get();
        int shown = -1;
        control.progress = [self, &shown](int done, int total) {
            // A few hundred updates at most, whatever the count.
            const int step = std::max(1, total / 200);
            if (done != total && shown >= 0 && done - shown < step)
                return;
            shown = done;
            // Posted to the GUI thread; dropped when the start is gone.
            QMetaObject::invokeMethod(
                self.data(),
                [self, done, total] {
                    if (self && self->m_progress)
                        self->m_progress->setProgress(done, total);
                },
                Qt::QueuedConnection);
        };
        try {
            return recover(control);
        } catch (const std::exception &error) {
            // The recovery never throws; a fault in it must still open the
            // window, with the plan left for the next start.
            StorageMoveRecovery::Outcome failed;
            failed.found = true;
            failed.title = StorageMoveRecovery::failedTitle;
            failed.notice = QString::fromUtf8(error.what());
            return failed;
        }
    });
    watcher->setFuture(m_worker);
}

void Startup::recoveryEnded(const StorageMoveRecovery::Outcome &outcome)
{
    m_recovering = false;
    if (m_quitPending || outcome.stopped) {
        qCInfo(lcStartup) << "quitting before the main window; move completed:" << outcome.completed;
        // Gone first: the application's quit closes every window, and this
        // one refuses to close while the move runs.
        m_progress.reset();
        emit ended();
        return;
    }
    openMainWindow(outcome);
}

void Startup::openMainWindow(const StorageMoveRecovery::Outcome &recovered)
{
    m_app = std::make_unique<AppState>(std::move(m_services));
    // When the plan is still on disk (the move failed, or its end could not
    // be saved), the state has just run the recovery again and told of it.
    if (recovered.found && !StorageMoveJournal(m_configDirectory).exists())
        m_app->postNotice({recovered.title, recovered.notice});
    m_window = m_makeWindow(*m_app);
    connect(m_window.get(), &MainWindow::closed, this, &Startup::ended);
    watchFirstPaint(m_window.get());
    m_window->show();
    // Only now, so that the screen is never without a window of ours.
    m_progress.reset();
    emit mainWindowShown();
}

void Startup::watchFirstPaint(QWidget *window)
{
    window->installEventFilter(this);
}

bool Startup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        const qint64 ms = m_clock.isValid() ? m_clock.elapsed() : -1;
        if (!std::exchange(m_painted, true))
            qCInfo(lcStartup, "%s %lld ms after the start began", firstPaintLog, static_cast<long long>(ms));
        if (watched == m_window.get())
            qCInfo(lcStartup, "%s %lld ms after the start began", mainPaintLog, static_cast<long long>(ms));
    }
    return QObject::eventFilter(watched, event);
}

void Startup::requestQuit(bool urgent)
{
    if (m_window) {
        m_window->requestQuit(urgent);
        return;
    }
    if (!m_recovering) {
        emit ended();
        return;
    }
    // As while a move runs in the main window: asked twice, or by the
    // session ending, the move stops after the entry in hand.
    if (urgent || m_quitPending)
        m_stop->store(true);
    m_quitPending = true;
    m_progress->setQuit(m_stop->load() ? MoveRecoveryWindow::Quit::stopping : MoveRecoveryWindow::Quit::afterMove);
    bringToFront();
}

void Startup::bringToFront()
{
    if (m_window) {
        m_window->bringToFront();
        return;
    }
    if (m_progress) {
        m_progress->show();
        m_progress->raise();
        m_progress->activateWindow();
    }
}

void Startup::stopAndWait()
{
    m_stop->store(true);
    m_worker.waitForFinished();
    if (m_app) {
        AppActivity::of(*m_app).stopMove();
        AppActivity::of(*m_app).waitForMoveWorker();
    }
}

} // namespace lark
