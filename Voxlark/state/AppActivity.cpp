#include "state/AppActivity.h"

#include "state/AppState.h"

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
    assign(m_storageStage, stage, StorageStageField);
}

std::optional<QString> AppActivity::dataMoveRefusal() const
{
    if (m_storageStage == StorageStage::moving)
        return dataMovingMessage;
    return std::nullopt;
}

bool AppActivity::claimModelDownload(const QString &id)
{
    assertMainThread();
    if (m_modelDownloads.contains(id))
        return false;
    m_modelDownloads.insert(id);
    emit changed(ModelDownloads);
    return true;
}

void AppActivity::releaseModelDownload(const QString &id)
{
    assertMainThread();
    if (m_modelDownloads.remove(id))
        emit changed(ModelDownloads);
}

} // namespace lark
