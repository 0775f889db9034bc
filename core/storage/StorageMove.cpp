#include "storage/StorageMove.h"

#include "config/AppConfig.h"
#include "storage/APIKeyStore.h"
#include "storage/ConfigStore.h"
#include "util/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>

namespace lark {

namespace {

Q_LOGGING_CATEGORY(lcMove, "voxlark.storage-move")

// A keyring that is never reached: every call fails as an unreachable one
// does, so that a configuration loaded and saved through it keeps each key
// where it was (an unread key is not written back, and a key an older
// version left in the file stays there).
class UntouchedKeyring : public APIKeyStore {
public:
    std::optional<QString> readKey(const QString &) override { throw refusal(); }
    void writeKey(const QString &, const QString &) override { throw refusal(); }
    void deleteKey(const QString &) override { throw refusal(); }

private:
    static KeychainError refusal() { return KeychainError(QStringLiteral("迁移时不读写钥匙串")); }
};

QJsonObject encodeCopy(const StorageMoveJournal::Copy &copy)
{
    return QJsonObject{{QStringLiteral("source"), copy.source},
                       {QStringLiteral("target"), copy.target},
                       {QStringLiteral("staging"), copy.staging}};
}

QString requiredText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        throw DecodeError(QStringLiteral("迁移记录缺少“%1”").arg(key));
    return value.toString();
}

// Removes a folder the move made that stayed empty; anything in it keeps it.
void removeEmptyParents(const QString &path, const QString &stopAt)
{
    QString folder = QFileInfo(path).absolutePath();
    const QString top = QDir::cleanPath(stopAt);
    while (folder.startsWith(top + QLatin1Char('/')) && QDir().rmdir(folder))
        folder = QFileInfo(folder).absolutePath();
}

} // namespace

// --- the journal

StorageMoveJournal::StorageMoveJournal(const QString &configDirectory)
    : m_path(configDirectory + QLatin1Char('/') + fileName)
{}

bool StorageMoveJournal::exists() const
{
    return files::exists(m_path);
}

std::optional<StorageMoveJournal::Contents> StorageMoveJournal::read() const
{
    if (!exists())
        return std::nullopt;
    const std::optional<QByteArray> bytes = files::readAll(m_path);
    if (!bytes)
        throw DecodeError(QStringLiteral("无法读取迁移记录 %1").arg(m_path));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (!document.isObject())
        throw DecodeError(QStringLiteral("迁移记录 %1 已损坏").arg(m_path));
    const QJsonObject object = document.object();
    Contents contents;
    contents.plan.from = requiredText(object, QStringLiteral("from"));
    contents.plan.to = requiredText(object, QStringLiteral("to"));
    const QJsonValue custom = object.value(QStringLiteral("custom"));
    if (custom.isString())
        contents.plan.custom = custom.toString();
    else if (!custom.isNull() && !custom.isUndefined())
        throw DecodeError(QStringLiteral("迁移记录 %1 已损坏").arg(m_path));
    const QJsonValue user = object.value(QStringLiteral("user"));
    if (user.isString() && !user.toString().isEmpty())
        contents.plan.user = user.toString();
    else if (!user.isNull() && !user.isUndefined())
        throw DecodeError(QStringLiteral("迁移记录 %1 已损坏").arg(m_path));
    const QJsonValue copy = object.value(QStringLiteral("copy"));
    if (copy.isObject()) {
        const QJsonObject c = copy.toObject();
        contents.copy = Copy{requiredText(c, QStringLiteral("source")), requiredText(c, QStringLiteral("target")),
                             requiredText(c, QStringLiteral("staging"))};
    }
    return contents;
}

void StorageMoveJournal::write(const Contents &contents, bool flush)
{
    QJsonObject object{{QStringLiteral("from"), contents.plan.from}, {QStringLiteral("to"), contents.plan.to}};
    object.insert(QStringLiteral("custom"), contents.plan.custom ? QJsonValue(*contents.plan.custom) : QJsonValue());
    if (contents.plan.user)
        object.insert(QStringLiteral("user"), *contents.plan.user);
    if (contents.copy)
        object.insert(QStringLiteral("copy"), encodeCopy(*contents.copy));
    const QString folder = QFileInfo(m_path).absolutePath();
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    files::makePath(folder);
    if (flush) {
        files::writeAtomically(m_path, bytes);
        // The new name of the file must reach the disk before the first
        // entry moves, or a power cut could keep the moves and lose the plan.
        files::syncFolder(folder);
        return;
    }
    // Whole or not at all, by a rename over the plan; a ".next" left by a
    // process that ended while writing it is replaced by the next note.
    const QString next = m_path + QStringLiteral(".next");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw files::writeError(next, file);
    file.close();
    if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_path).constData()) != 0)
        throw files::writeError(m_path, files::reason(errno));
}

void StorageMoveJournal::begin(const StorageMovePlan &plan)
{
    write(Contents{plan, std::nullopt}, true);
}

void StorageMoveJournal::noteCopy(const StorageMovePlan &plan, const Copy &copy)
{
    write(Contents{plan, copy}, false);
}

void StorageMoveJournal::finish()
{
    if (!exists())
        return;
    files::removeFile(m_path);
    QFile::remove(m_path + QStringLiteral(".next"));
    files::syncFolder(QFileInfo(m_path).absolutePath());
}

// --- one move

void StorageMove::settleCopy(const StorageMoveJournal::Copy &copy)
{
    // The staging name is taken only by a copy that is not yet complete, or
    // by one complete but not yet renamed (its source then still whole).
    if (files::exists(copy.staging))
        files::removeAll(copy.staging);
    // The target appears only by the rename of a complete, flushed copy, and
    // the source is removed only after it: remains of it are a half-removed
    // source whose whole copy is at the target.
    if (files::exists(copy.target) && files::exists(copy.source))
        files::removeAll(copy.source);
}

StorageMove::Outcome StorageMove::run(StorageMoveJournal &journal, const StorageMovePlan &plan,
                                      const StorageMigrator::Control &control)
{
    // Nothing is touched, and no plan written, for a target that cannot be
    // one (a user's folder lies inside the root it takes the data of).
    if (!plan.user)
        StorageMigrator::checkDistinct(plan.from, plan.to);
    Outcome outcome;
    QList<StorageMigrator::Step> moved;
    StorageMigrator::Control steered = control;
    steered.moved = &moved;
    steered.beforeCopy = [&journal, &plan](const QString &source, const QString &target, const QString &staging) {
        journal.noteCopy(plan, {source, target, staging});
    };
    try {
        // The new root exists before the plan names it: a start that finds
        // the plan and no new root knows the root is gone (a disk taken
        // away), not merely not begun, and moves nothing into a bare mount
        // point.
        files::makePath(plan.to);
        journal.begin(plan);
    } catch (const LarkError &error) {
        outcome.error = error.message();
        return outcome;
    }
    outcome.planKept = true;
    try {
        // Half-made copies an earlier version or a run killed without a plan
        // left behind are no data: they go, rather than stay for good.
        StorageMigrator::removeStaging(plan.to);
        StorageMigrator::removeStaging(plan.from);
        outcome.result = plan.user ? StorageMigrator::migrate(plan.from, plan.to, true, steered)
                                   : StorageMigrator::migrateAll(plan.from, plan.to, steered);
        return outcome;
    } catch (const MigrationError &error) {
        if (error.kind() == MigrationError::Kind::stopped) {
            outcome.stopped = true;
            return outcome;
        }
        outcome.error = error.message();
    } catch (const LarkError &error) {
        outcome.error = error.message();
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }

    // A failed move goes back, so that the configuration, which keeps the
    // old root, still finds every entry. The copy in hand is settled first.
    StorageMigrator::Control back;
    back.beforeCopy = steered.beforeCopy;
    try {
        if (const std::optional<StorageMoveJournal::Contents> contents = journal.read(); contents && contents->copy)
            settleCopy(*contents->copy);
        for (auto step = moved.crbegin(); step != moved.crend(); ++step) {
            files::makePath(QFileInfo(step->source).absolutePath());
            StorageMigrator::moveOne(step->target, step->source, back);
            removeEmptyParents(step->target, plan.to);
            ++outcome.movedBack;
        }
        StorageMigrator::removeStaging(plan.to);
        journal.finish();
        outcome.planKept = false;
    } catch (const LarkError &error) {
        // The plan stays: the next start finishes the move forwards.
        qCWarning(lcMove) << "moving back after a failed move failed:" << error.message();
    }
    return outcome;
}

// --- at start-up

StorageMoveRecovery::Outcome StorageMoveRecovery::run(ConfigStore &store, AppConfig &config,
                                                      const StorageMigrator::Control &control)
{
    Outcome outcome;
    StorageMoveJournal journal(store.directory());
    std::optional<StorageMoveJournal::Contents> contents;
    try {
        contents = journal.read();
    } catch (const LarkError &error) {
        // Unreadable: where the data went cannot be known from it. The
        // configuration stays as it is, and the learner hears of it once.
        outcome.found = true;
        outcome.title = failedTitle;
        outcome.notice = QStringLiteral("上次迁移历史记录和题库时程序中断了，迁移记录无法读取（%1）。"
                                        "历史记录目录保持不变；如果有记录不见了，请在设置里重新选择新目录并迁移。")
                             .arg(error.message());
        try {
            journal.finish();
        } catch (const LarkError &) {
        }
        return outcome;
    }
    if (!contents)
        return outcome;
    outcome.found = true;
    const StorageMovePlan &plan = contents->plan;
    auto failed = [&](const QString &why) {
        outcome.title = failedTitle;
        outcome.notice = QStringLiteral("上次关闭程序时，历史记录和题库正在从“%1”迁移到“%2”，启动时没能完成：%3。"
                                        "部分记录可能暂时看不到；下次启动时会再试。")
                             .arg(plan.from, plan.to, why);
        return outcome;
    };
    if (!files::isDirectory(plan.to))
        return failed(QStringLiteral("新目录不存在"));

    StorageMigrator::Control steered = control;
    steered.beforeCopy = [&journal, &plan](const QString &source, const QString &target, const QString &staging) {
        journal.noteCopy(plan, {source, target, staging});
    };
    try {
        if (contents->copy)
            StorageMove::settleCopy(*contents->copy);
        // Half-made copies of this run and of any earlier one.
        StorageMigrator::removeStaging(plan.to);
        StorageMigrator::removeStaging(plan.from);
        outcome.result = plan.user ? StorageMigrator::migrate(plan.from, plan.to, true, steered)
                                   : StorageMigrator::migrateAll(plan.from, plan.to, steered);
    } catch (const MigrationError &error) {
        if (error.kind() == MigrationError::Kind::stopped) {
            outcome.stopped = true;
            return outcome;
        }
        return failed(error.message());
    } catch (const LarkError &error) {
        return failed(error.message());
    }

    if (plan.user) {
        // The first user's take-over: the user is listed (and current when
        // nobody is), as adding the user would have done.
        if (!config.users.contains(*plan.user))
            config.users.append(*plan.user);
        if (!config.currentUser)
            config.currentUser = *plan.user;
        outcome.completed = true;
        outcome.title = completedTitle;
        outcome.notice = QStringLiteral("上次添加用户“%1”时，已有的练习记录和题库正在归到这个名字下，程序中断了。"
                                        "启动时已完成。")
                             .arg(*plan.user);
        try {
            store.save(config);
            journal.finish();
        } catch (const LarkError &error) {
            outcome.notice += QStringLiteral("但设置没能保存（%1），下次启动时会再试。").arg(error.message());
        }
        return outcome;
    }

    // From here on the data is all in the new root: this run uses it even
    // when the configuration cannot be saved (the plan then stays, and the
    // next start saves it).
    config.storageDirectory = plan.custom;
    outcome.completed = true;
    outcome.title = completedTitle;
    outcome.notice = QStringLiteral("上次关闭程序时，历史记录和题库正在迁移到“%1”。启动时已完成迁移").arg(plan.to);
    if (outcome.result.moved > 0)
        outcome.notice += QStringLiteral("（这次又迁移了 %1 项）").arg(outcome.result.moved);
    outcome.notice += QStringLiteral("，历史记录目录现在是“%1”。").arg(plan.to);
    if (outcome.result.skipped > 0)
        outcome.notice +=
            QStringLiteral("另有 %1 项在新目录里已存在，保留在旧目录“%2”。").arg(outcome.result.skipped).arg(plan.from);
    try {
        store.save(config);
        journal.finish();
    } catch (const LarkError &error) {
        outcome.notice += QStringLiteral("但设置没能保存（%1），下次启动时会再试。").arg(error.message());
    }
    return outcome;
}

StorageMoveRecovery::Outcome StorageMoveRecovery::run(const QString &configDirectory,
                                                      const QString &defaultStorageDirectory,
                                                      const StorageMigrator::Control &control)
{
    if (!StorageMoveJournal(configDirectory).exists())
        return {};
    ConfigStore store(configDirectory, std::make_shared<UntouchedKeyring>(), defaultStorageDirectory);
    AppConfig config = store.load();
    return run(store, config, control);
}

std::optional<QString> StorageMoveRecovery::pendingTarget(const QString &configDirectory)
{
    try {
        if (const auto contents = StorageMoveJournal(configDirectory).read())
            return contents->plan.to;
    } catch (const LarkError &) {
    }
    return std::nullopt;
}

} // namespace lark
