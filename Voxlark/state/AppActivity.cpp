/*
 * Tracks application-wide work and tells observers when it changes. Storage moves are a stage,
 * with progress, a worker and a shared stop flag; bank imports are counted and model downloads are
 * kept as a set of ids. The refusal methods turn this state into a message that callers can check
 * before they write.
 */
#include "state/AppActivity.h"

#include "state/AppState.h"

#include <QPointer>

namespace lark {

AppActivity::AppActivity(QObject *parent) : Observable(parent) {}

AppActivity &AppActivity::of(AppState &app)
{
    if (auto *existing = app.findChild<AppActivity *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new AppActivity(&app);
}

void AppActivity::setStorageStage(StorageStage stage)
{
    assign(m_storageStage, stage, Field::StorageStage);
}

void AppActivity::onMoveEnded(AppState &app, QObject *context, std::function<void()> ended)
{
    AppActivity &activity = of(app);
    // Starts from the present stage, so a move already under way is noticed when it ends. Moving
    // to idle runs the callback; asking to idle does not.
    auto moving = std::make_shared<bool>(activity.storageStage() == StorageStage::moving);
    observe(&activity, context, [&activity, moving, ended = std::move(ended)](Field field) {
        if (field != Field::StorageStage)
            return;
        const bool now = activity.storageStage() == StorageStage::moving;
        const bool wasMoving = std::exchange(*moving, now);
        if (wasMoving && !now)
            ended();
    });
}

bool AppActivity::isMoveRefusal(const std::optional<QString> &message)
{
    return message && message->contains(dataMovingMessage);
}

void AppActivity::setMoveProgress(MoveProgress progress)
{
    assign(m_moveProgress, progress, Field::MoveProgress);
}

void AppActivity::setMoveWorker(QFuture<void> worker, std::shared_ptr<std::atomic<bool>> stop)
{
    m_moveWorker = std::move(worker);
    m_moveStop = std::move(stop);
}

void AppActivity::stopMove()
{
    if (m_moveStop)
        m_moveStop->store(true);
}

bool AppActivity::isMoveStopRequested() const
{
    return m_moveStop && m_moveStop->load();
}

void AppActivity::waitForMoveWorker()
{
    // Returns at once if no worker was ever set, since a default QFuture counts as finished.
    m_moveWorker.waitForFinished();
}

std::optional<QString> AppActivity::dataMoveRefusal() const
{
    // An open question does not refuse writes; only the move itself does.
    if (m_storageStage == StorageStage::moving)
        return dataMovingMessage;
    return std::nullopt;
}

std::shared_ptr<void> AppActivity::claimBankImport()
{
    assertMainThread();
    ++m_bankImports;
    announce(Field::BankImports);
    // The claim wraps a null pointer, so it tests false even while held; its deleter still runs
    // once, when the last copy goes. The guarded pointer covers this object being destroyed first.
    QPointer<AppActivity> self(this);
    // The last holder may be a worker thread: the count is kept on the GUI
    // thread, so the release is posted there.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        AppActivity *activity = self.data();
        if (!activity)
            return;
        // Queued even on the GUI thread, so the count drops only when the event loop gets to it.
        QMetaObject::invokeMethod(
            activity,
            [self] {
                if (!self)
                    return;
                --self->m_bankImports;
                self->announce(Field::BankImports);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QString> AppActivity::dataWriteRefusal() const
{
    if (const std::optional<QString> moving = dataMoveRefusal())
        return moving;
    if (m_bankImports > 0)
        return bankImportRunningMessage;
    return std::nullopt;
}

bool AppActivity::claimModelDownload(const QString &id)
{
    assertMainThread();
    // A refused claim changes nothing, so its caller must not release the id: that would end the
    // running download's claim.
    if (m_modelDownloads.contains(id))
        return false;
    m_modelDownloads.insert(id);
    announce(Field::ModelDownloads);
    return true;
}

void AppActivity::releaseModelDownload(const QString &id)
{
    assertMainThread();
    if (m_modelDownloads.remove(id))
        announce(Field::ModelDownloads);
}

} // namespace lark
