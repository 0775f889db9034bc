#include "settings/StorageChange.h"

#include "state/AppState.h"
#include "state/Presenter.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace lark {

StorageChange::StorageChange(AppState &app, Presenter &presenter, QObject *parent)
    : QObject(parent), m_app(app), m_presenter(presenter)
{
}

bool StorageChange::sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

std::optional<QString> StorageChange::resultMessage(const StorageMigrator::Result &result)
{
    if (result.skipped <= 0)
        return std::nullopt;
    return QStringLiteral("已迁移 %1 项，%2 项在新目录里已存在，保留在旧目录").arg(result.moved).arg(result.skipped);
}

void StorageChange::change(const QString &target, const std::optional<QString> &custom)
{
    if (m_migrating)
        return;
    if (m_app.isBusy()) {
        m_app.setLastError(busyMessage);
        return;
    }
    const QString oldRoot = m_app.storageDirectory();
    if (!StorageMigrator::hasData(oldRoot) || sameFolder(oldRoot, target)) {
        store(custom);
        return;
    }
    PresenterQuestion question;
    question.message = QStringLiteral("迁移现有数据？");
    question.informativeText = QStringLiteral("把旧目录里所有用户的练习记录和题库移动到新目录，旧目录里的会被清走。"
                                              "选「只切换」则旧数据留在原处，新目录从空开始。");
    question.buttons = {{QStringLiteral("迁移"), PresenterButton::Role::normal, true},
                        {QStringLiteral("只切换"), PresenterButton::Role::normal, false},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, false}};
    QPointer<StorageChange> self(this);
    m_presenter.ask(question, [self, oldRoot, target, custom](int answer) {
        if (!self)
            return;
        // A session may have started while the question was up.
        if (answer != 2 && answer != -1 && self->m_app.isBusy()) {
            self->m_app.setLastError(busyMessage);
            return;
        }
        if (answer == 0)
            self->migrate(oldRoot, target, custom);
        else if (answer == 1)
            self->store(custom);
    });
}

void StorageChange::migrate(const QString &oldRoot, const QString &target, const std::optional<QString> &custom)
{
    setMigrating(true);
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, custom] {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        setMigrating(false);
        if (outcome.error) {
            m_app.setLastError(QStringLiteral("迁移失败：") + *outcome.error);
            emit finished();
            return;
        }
        if (const auto message = resultMessage(outcome.result))
            m_app.setLastError(*message);
        store(custom);
    });
    watcher->setFuture(QtConcurrent::run([oldRoot, target]() -> Outcome {
        try {
            return {StorageMigrator::migrateAll(oldRoot, target), std::nullopt};
        } catch (const LarkError &error) {
            return {{}, error.message()};
        } catch (const std::exception &error) {
            return {{}, QString::fromUtf8(error.what())};
        }
    }));
}

void StorageChange::store(const std::optional<QString> &custom)
{
    AppConfig config = m_app.config();
    config.storageDirectory = custom;
    m_app.setConfig(config);
    m_app.bumpHistoryRevision();
    emit finished();
}

void StorageChange::setMigrating(bool migrating)
{
    m_migrating = migrating;
    emit migratingChanged(migrating);
}

} // namespace lark
