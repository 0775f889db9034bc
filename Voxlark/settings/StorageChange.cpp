/*
 * Changes the folder the app stores its data in and, if the user agrees, moves the existing data
 * there. change refuses while something else is running, then stores the choice at once or asks;
 * answer checks again and either stores it or calls migrate. migrate runs the move on a background
 * pool, and finishMove stores the choice once the move has succeeded. The stage kept in
 * AppActivity is shared by all pages: it goes from idle to asking and back, then to moving and
 * back, and a change starts only from idle.
 */
#include "settings/StorageChange.h"

#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "util/LarkError.h"
#include "util/ThreadPools.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace lark {

StorageChange::StorageChange(AppState &app, Presenter &presenter, QObject *parent)
    : QObject(parent), m_app(app), m_appAlive(&app), m_presenter(presenter)
{
    // Taken from the shared stage, so a page built during a move starts out as migrating and
    // signals only its end.
    m_migrating = isMigrating();
    // Every page hears of a move, also of one another page started.
    observe(&AppActivity::of(m_app), this, [this](AppActivity::Field field) {
        if (field != AppActivity::Field::StorageStage)
            return;
        const bool migrating = isMigrating();
        // A step such as idle to asking does not alter the flag and emits nothing.
        if (migrating == m_migrating)
            return;
        m_migrating = migrating;
        // The flag is updated before the signals go out. `finished` means only that the move is
        // over: it is emitted after a failed move too.
        emit migratingChanged(migrating);
        if (!migrating)
            emit finished();
    });
}

// m_asking tells this object's own question from one another page is asking, whose stage must be
// left alone. m_appAlive is tested before m_app is used, as the state may have been destroyed
// first.
StorageChange::~StorageChange()
{
    // A question that can no longer be answered here must not block the
    // next change.
    if (m_asking && m_appAlive && AppActivity::of(m_app).storageStage() == AppActivity::StorageStage::asking)
        AppActivity::of(m_app).setStorageStage(AppActivity::StorageStage::idle);
}

bool StorageChange::isMigrating() const
{
    return AppActivity::of(m_app).storageStage() == AppActivity::StorageStage::moving;
}

// Compares cleaned absolute paths as text, so "/data/x/../y/" equals "/data/y" and neither folder
// has to exist.
bool StorageChange::sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// With 12 moved and 3 skipped the text reports both counts; with nothing skipped there is no
// message, so a complete move ends quietly.
std::optional<QString> StorageChange::resultMessage(const StorageMigrator::Result &result)
{
    if (result.skipped <= 0)
        return std::nullopt;
    return QStringLiteral("已迁移 %1 项，%2 项在新目录里已存在，保留在旧目录").arg(result.moved).arg(result.skipped);
}

// target is the folder to move into, while custom is the value written to the configuration and
// may be empty. Each refusal sets the last error and leaves the configuration unchanged.
void StorageChange::change(const QString &target, const std::optional<QString> &custom)
{
    if (AppActivity::of(m_app).storageStage() != AppActivity::StorageStage::idle) {
        m_app.setLastError(AppActivity::storageChangeRunningMessage);
        return;
    }
    // A bank import writes into the current root until its worker ends.
    if (const std::optional<QString> importing = AppActivity::of(m_app).dataWriteRefusal()) {
        m_app.setLastError(*importing);
        return;
    }
    if (m_app.isBusy()) {
        m_app.setLastError(busyMessage);
        return;
    }
    // The journal of an earlier move still exists, so that move has to be completed before the
    // root changes again.
    if (StorageMoveJournal(m_app.configStore().directory()).exists()) {
        m_app.setLastError(unfinishedMessage);
        return;
    }
    const QString oldRoot = m_app.storageDirectory();
    // Nothing has to be moved here. The choice is still stored for the same folder, because custom
    // can differ from the stored setting even when both lead to one place.
    if (!StorageMigrator::hasData(oldRoot) || sameFolder(oldRoot, target)) {
        store(m_app, custom);
        return;
    }
    PresenterQuestion question;
    question.message = QStringLiteral("迁移现有数据？");
    question.informativeText = QStringLiteral("把旧目录里所有用户的练习记录和题库移动到新目录，旧目录里的会被清走。"
                                              "选「只切换」则旧数据留在原处，新目录从空开始。");
    // The order matters: answer takes 0 as move and 1 as switch only, and treats any other number
    // as cancel.
    question.buttons = {{QStringLiteral("迁移"), PresenterButton::Role::normal, true},
                        {QStringLiteral("只切换"), PresenterButton::Role::normal, false},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, false}};
    // Both marks are set before ask, so an answer given during that call finds them and can clear
    // them.
    m_asking = true;
    AppActivity::of(m_app).setStorageStage(AppActivity::StorageStage::asking);
    QPointer<StorageChange> self(this);
    m_presenter.ask(question, [self, target, custom](int answer) {
        // The page may be gone by the time the answer comes; its destructor has then already
        // released the stage.
        if (!self)
            return;
        self->m_asking = false;
        AppActivity &activity = AppActivity::of(self->m_app);
        if (activity.storageStage() == AppActivity::StorageStage::asking)
            activity.setStorageStage(AppActivity::StorageStage::idle);
        self->answer(answer, target, custom);
    });
}

void StorageChange::answer(int answer, const QString &target, const std::optional<QString> &custom)
{
    // Cancelling changes nothing, and the stage is already idle again.
    if (answer != 0 && answer != 1)
        return;
    // A session or an import may have started while the question was up.
    if (m_app.isBusy()) {
        m_app.setLastError(busyMessage);
        return;
    }
    if (const std::optional<QString> importing = AppActivity::of(m_app).dataWriteRefusal()) {
        m_app.setLastError(*importing);
        return;
    }
    if (StorageMoveJournal(m_app.configStore().directory()).exists()) {
        m_app.setLastError(unfinishedMessage);
        return;
    }
    if (answer == 1) {
        store(m_app, custom);
        return;
    }
    // The root in force now, not the one the question was asked about.
    const QString oldRoot = m_app.storageDirectory();
    if (!StorageMigrator::hasData(oldRoot) || sameFolder(oldRoot, target)) {
        store(m_app, custom);
        return;
    }
    migrate(oldRoot, target, custom);
}

void StorageChange::migrate(const QString &oldRoot, const QString &target, const std::optional<QString> &custom)
{
    AppActivity &activity = AppActivity::of(m_app);
    activity.setMoveProgress({});
    // From here a second change is refused. The progress is cleared first, so whoever reacts to
    // the new stage does not see figures from the last move.
    activity.setStorageStage(AppActivity::StorageStage::moving);
    // The application state, not this page, sees the move to its end: the
    // data may have moved already, so the choice must be stored even when
    // the settings window has closed meanwhile.
    AppState *app = &m_app;
    // Copied here so that the worker gets a plain string and does not have to read the application
    // state from its own thread.
    const QString configDirectory = m_app.configStore().directory();
    auto *watcher = new QFutureWatcher<StorageMove::Outcome>(app);
    connect(watcher, &QFutureWatcher<StorageMove::Outcome>::finished, app, [app, watcher, custom, configDirectory] {
        const StorageMove::Outcome outcome = watcher->result();
        watcher->deleteLater();
        finishMove(*app, outcome, custom, configDirectory);
    });
    // The worker's lambda and AppActivity share ownership of the flag. control.stop is a bare
    // pointer into it, valid because the lambda holds its copy for the whole run.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QPointer<AppActivity> progressTo(&activity);
    const StorageMovePlan plan{oldRoot, target, custom};
    QFuture<StorageMove::Outcome> worker =
        QtConcurrent::run(pools::background(), [plan, configDirectory, stop, progressTo]() -> StorageMove::Outcome {
            StorageMigrator::Control control;
            control.stop = stop.get();
            int shown = -1;
            control.progress = [progressTo, &shown](int done, int total) {
                // A few hundred updates at most, whatever the count.
                const int step = std::max(1, total / 200);
                // With 10000 items the step is 50, so updates go out about every 50 items; with
                // 150 the step is 1 and none is held back. The first call passes because shown is
                // -1, and the last because done equals total.
                if (done != total && shown >= 0 && done - shown < step)
                    return;
                shown = done;
                QMetaObject::invokeMethod(
                    progressTo.data(),
                    [progressTo, done, total] {
                        if (progressTo)
                            progressTo->setMoveProgress({done, total});
                    },
                    Qt::QueuedConnection);
            };
            StorageMoveJournal journal(configDirectory);
            // Exceptions become an outcome with an error, so finishMove can report them and reset
            // the stage. Left uncaught, they would be thrown again by result() in the watcher's
            // handler.
            try {
                return StorageMove::run(journal, plan, control);
            } catch (const LarkError &error) {
                StorageMove::Outcome refused;
                refused.error = error.message();
                return refused;
            } catch (const std::exception &error) {
                StorageMove::Outcome refused;
                refused.error = QString::fromUtf8(error.what());
                return refused;
            }
        });
    // Passes on the future and the stop flag, so the running move can be reached without this
    // page.
    activity.setMoveWorker(QFuture<void>(worker), stop);
    // Set only after `finished` is connected, so even a worker that is already done is noticed.
    watcher->setFuture(worker);
}

// Works only on what it is given, because the StorageChange that began the move may no longer
// exist.
void StorageChange::finishMove(AppState &app, const StorageMove::Outcome &outcome, const std::optional<QString> &custom,
                               const QString &configDirectory)
{
    AppActivity &activity = AppActivity::of(app);
    if (outcome.stopped) {
        // The process is ending: the plan stays, and the next start finishes
        // the move before it reads anything.
    } else if (outcome.error) {
        // The configuration is left alone on failure, so the old root stays in force. The added
        // sentence tells the user where the records are: kept in the new folder for the next start
        // to continue, or moved back.
        QString text = QStringLiteral("迁移失败：") + *outcome.error;
        if (outcome.planKept)
            text += QStringLiteral("。已迁移的记录留在新目录，下次启动时会继续完成迁移");
        else if (outcome.movedBack > 0)
            text += QStringLiteral("。已迁移的 %1 项已移回原目录").arg(outcome.movedBack);
        app.setLastError(text);
    } else {
        // Read now and not when the move began, so settings changed meanwhile are kept.
        AppConfig config = app.config();
        config.storageDirectory = custom;
        const bool saved = app.storeConfig(config);
        app.bumpHistoryRevision();
        // Only once "config.json" names the new root does the plan go;
        // unsaved, it stays, and the next start saves the choice again.
        if (saved) {
            try {
                StorageMoveJournal(configDirectory).finish();
            } catch (const LarkError &error) {
                // Failing to remove the plan is only logged: the data has moved and the new root
                // is saved.
                qWarning("voxlark: the finished storage move's plan stays: %s", qPrintable(error.message()));
            }
        }
        if (const auto message = resultMessage(outcome.result))
            app.postNotice({resultTitle, *message});
    }
    // Comes last, so pages that hear `finished` through the stage already read the new folder from
    // the configuration.
    activity.setStorageStage(AppActivity::StorageStage::idle);
}

// The path without a move: only the setting changes, and any data in the old folder stays there.
void StorageChange::store(AppState &app, const std::optional<QString> &custom)
{
    AppConfig config = app.config();
    config.storageDirectory = custom;
    app.setConfig(config);
    app.bumpHistoryRevision();
}

} // namespace lark
