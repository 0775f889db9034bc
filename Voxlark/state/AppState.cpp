#include "state/AppState.h"

#include "audio/ASRModelDetector.h"
#include "audio/SpeechRecorder.h"
#include "llm/LocalLLM.h"
#include "state/AppActivity.h"
#include "state/UiPrefs.h"
#include "storage/BankLinkLedger.h"
#include "storage/HistoryStore.h"
#include "storage/StorageMigrator.h"
#include "storage/StorageMove.h"
#include "storage/UnfinishedTakes.h"
#include "storage/UserDirectory.h"
#include "util/Hash.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(lcState, "voxlark.state")

// "_" stands for "no user" in the folder of userURL.
const QString noUserName = QStringLiteral("_");

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The users' folders lie in the data root: none is made, renamed or removed
// while the root moves or a bank import writes into one.
void refuseWhileMoving(AppState &app)
{
    if (const std::optional<QString> refusal = AppActivity::of(app).dataWriteRefusal())
        throw LarkError(*refusal);
}
} // namespace

AppState::AppState(AppServices services, QObject *parent) : Observable(parent), m_services(std::move(services))
{
    // 1. The configuration store; nothing is read yet.
    const QString configDirectory =
        m_services.configDirectory.isEmpty() ? ConfigStore::defaultDirectory() : m_services.configDirectory;
    m_configStore =
        std::make_unique<ConfigStore>(configDirectory, m_services.keyStore, m_services.defaultStorageDirectory);
    m_prefs = std::make_unique<UiPrefs>(m_services.settingsPath);

    // 3. The recorder and the updater (idle, not started).
    m_recorder = m_services.makeRecorder ? m_services.makeRecorder() : std::make_unique<SpeechRecorder>();
    if (!m_services.makeUpdater)
        throw std::invalid_argument("AppServices::makeUpdater is not set");
    m_updater = m_services.makeUpdater();

    // 6. Nobody is busy until the session host says otherwise.
    m_isBusy = [] { return false; };

    // 7. Old folders first, so that the load sees the moved file.
    LegacyMigration::run(m_services.legacyFolders ? *m_services.legacyFolders : LegacyMigration::systemFolders());
    // 8. The stored configuration or the defaults; not saved, not announced.
    m_config = m_configStore->load();
    // A key an older version wrote into the file that the keyring would not
    // take is used from memory. The learner hears about it once, when the
    // window appears, not from the first save in the middle of typing.
    const ConfigSaveResult &loaded = m_configStore->loadResult();
    m_keysNotStored = loaded.idsNotStored;
    if (!loaded.warning.isEmpty())
        m_startupNotice = loaded.warning;
    // 8b. A change of the data root the last run left in the middle is
    // finished before anything reads the data (the models' scan does not;
    // the bank links below do), and the learner is told what was done.
    const StorageMoveRecovery::Outcome moveRecovery = StorageMoveRecovery::run(*m_configStore, m_config);
    if (moveRecovery.found)
        m_notices.append({moveRecovery.title, moveRecovery.notice});
    // 9. The installed models.
    m_availableModels = ASRModelDetector::scan(modelsDirectory());
    // 10. Every user's records with old bank links.
    for (const QString &name : std::as_const(m_config.users))
        migrateBankLinks(name);
    // 11. Takes left unfinished, in the data root as settled above.
    recoverUnfinishedTakes();
}

AppState::~AppState() = default;

QDateTime AppState::now() const
{
    return m_services.clock ? m_services.clock() : QDateTime::currentDateTimeUtc();
}

// --- configuration

void AppState::setConfig(AppConfig config)
{
    assign(m_config, std::move(config), Field::Config);
    persist();
}

void AppState::updateConfig(const std::function<void(AppConfig &)> &change)
{
    assertMainThread();
    change(m_config);
    announce(Field::Config);
    persist();
}

bool AppState::storeConfig(AppConfig config)
{
    assign(m_config, std::move(config), Field::Config);
    return persist();
}

bool AppState::persist()
{
    const QString path = m_configStore->configURL();
    // A new "config.json" is created readable by its owner only; the atomic
    // save keeps the permissions of the file it replaces.
    const bool created = !QFileInfo::exists(path) && QDir().mkpath(m_configStore->directory()) && [&] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    }();
    try {
        const ConfigSaveResult result = m_configStore->save(m_config);
        QFile::setPermissions(path, ownerOnly);
        QSet<QString> notStored = result.idsNotStored;
        // The keyring's refusal is told once per profile, not on every save
        // (nor again when the profile is renamed).
        if (!result.warning.isEmpty() && !notStored.subtract(m_keysNotStored).isEmpty())
            setLastError(result.warning);
        m_keysNotStored = result.idsNotStored;
        return true;
    } catch (const LarkError &e) {
        if (created && QFileInfo(path).size() == 0)
            QFile::remove(path);
        setLastError(QStringLiteral("保存设置失败：") + e.message());
        return false;
    }
}

std::optional<QString> AppState::takeStartupNotice()
{
    return std::exchange(m_startupNotice, std::nullopt);
}

void AppState::postNotice(Notice notice)
{
    assertMainThread();
    m_notices.append(std::move(notice));
    announce(Field::Notices);
}

std::optional<AppState::Notice> AppState::takeNotice()
{
    if (m_notices.isEmpty())
        return std::nullopt;
    Notice first = m_notices.takeFirst();
    announce(Field::Notices);
    return first;
}

QString AppState::storageDirectory() const
{
    return m_configStore->storageDirectory(m_config);
}

QString AppState::modelsDirectory() const
{
    return m_configStore->modelsDirectory(m_config);
}

QString AppState::userFolder(const QString &name) const
{
    return UserDirectory::url(name, storageDirectory());
}

QString AppState::userURL() const
{
    const QString name = m_config.currentUser.value_or(noUserName);
    // A current user from a hand-edited file that is no safe folder name
    // never becomes a path; its data stays unreachable instead of escaping.
    if (!UserDirectory::isSafeName(name)) {
        qCWarning(lcState) << "the current user's name is not a usable folder name";
        return userFolder(noUserName);
    }
    return userFolder(name);
}

// --- tracked fields

void AppState::setSelection(const SidebarItem &item)
{
    assign(m_selection, item, Field::Selection);
}

void AppState::setAvailableModels(const QList<ASRModel> &models)
{
    assign(m_availableModels, models, Field::AvailableModels);
}

void AppState::rescanModels()
{
    setAvailableModels(ASRModelDetector::scan(modelsDirectory()));
}

void AppState::bumpHistoryRevision()
{
    assign(m_historyRevision, m_historyRevision + 1, Field::HistoryRevision);
}

void AppState::setLastError(const std::optional<QString> &error)
{
    assign(m_lastError, error, Field::LastError);
}

void AppState::setPendingRetell(const std::optional<RetellSource> &source)
{
    assign(m_pendingRetell, source, Field::PendingRetell);
}

std::optional<RetellSource> AppState::takePendingRetell()
{
    std::optional<RetellSource> taken = m_pendingRetell;
    setPendingRetell(std::nullopt);
    return taken;
}

void AppState::setPendingHistoryID(const std::optional<QString> &id)
{
    assign(m_pendingHistoryID, id, Field::PendingHistoryID);
}

std::optional<QString> AppState::takePendingHistoryID()
{
    std::optional<QString> taken = m_pendingHistoryID;
    setPendingHistoryID(std::nullopt);
    return taken;
}

bool AppState::isBusy() const
{
    return m_isBusy && m_isBusy();
}

void AppState::setIsBusy(std::function<bool()> test)
{
    assertMainThread();
    m_isBusy = std::move(test);
    // Functions are not compared: every assignment is news.
    announce(Field::IsBusy);
}

void AppState::announceIsBusy()
{
    assertMainThread();
    announce(Field::IsBusy);
}

// --- users

void AppState::migrateBankLinks(const QString &name) const
{
    if (!UserDirectory::isSafeName(name))
        return;
    try {
        // A ledger in the configuration folder, one per user folder, keeps the
        // days already checked, so a start reads only days changed since.
        const QString folder = QDir::cleanPath(QFileInfo(userFolder(name)).absoluteFilePath());
        const QString ledger = m_configStore->directory() + QStringLiteral("/bank-links/")
                             + hash::sha256Hex(folder.toUtf8()).left(32) + QStringLiteral(".json");
        bankLinkLedger::migrate(HistoryStore(folder), ledger);
    } catch (const LarkError &e) {
        // Best effort: the records keep their old links until the next run.
        qCWarning(lcState) << "bank link migration failed:" << e.message();
    }
}

void AppState::recoverUnfinishedTakes()
{
    UnfinishedTakes::Result found;
    for (const QString &name : std::as_const(m_config.users))
        if (UserDirectory::isSafeName(name))
            found += UnfinishedTakes::recover(userFolder(name));
    // Kept takes are the learner's own recordings, found and left in place:
    // news to read, not a failure of this start.
    if (const std::optional<QString> notice = UnfinishedTakes::notice(found))
        m_notices.append({UnfinishedTakes::noticeTitle, *notice});
}

void AppState::addUser(const QString &name)
{
    refuseWhileMoving(*this);
    if (m_config.currentUser && isBusy())
        throw UserNameError(UserNameError::Kind::busy);
    const QString clean = UserDirectory::validate(name, m_config.users);
    const QString root = storageDirectory();
    const QString folder = UserDirectory::url(clean, root);
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("无法创建文件夹“%1”").arg(folder));
    // The first user takes over the data kept in the root before users
    // existed. Its plan stays beside "config.json" until the configuration
    // lists the user, so a run that ends half-way is finished by the next
    // start under this name; a move that fails goes back.
    StorageMoveJournal journal(m_configStore->directory());
    bool adopting = false;
    if (m_config.users.isEmpty() && StorageMigrator::hasOwnData(root)) {
        if (journal.exists())
            throw LarkError(StorageMoveJournal::unfinishedMessage);
        const StorageMove::Outcome moved =
            StorageMove::run(journal, {root, folder, m_config.storageDirectory, clean}, StorageMigrator::Control());
        if (moved.error)
            throw FileError(*moved.error);
        adopting = true;
    }
    const bool hadUser = m_config.currentUser.has_value();
    AppConfig listed = m_config;
    listed.users.append(clean);
    const bool saved = storeConfig(std::move(listed));
    // Without a current user there is no session that could be busy: the
    // first user is made current whatever the busy test says, or the user
    // would be listed but not chosen, behind a message about recording.
    switchTo(clean, hadUser);
    // Only once "config.json" lists the user does the plan go.
    if (adopting && saved) {
        try {
            journal.finish();
        } catch (const LarkError &e) {
            qCWarning(lcState) << "the finished take-over's plan stays:" << e.message();
        }
    }
}

void AppState::switchUser(const QString &name)
{
    switchTo(name, true);
}

void AppState::switchTo(const QString &name, bool checkBusy)
{
    if (!m_config.users.contains(name) || m_config.currentUser == name)
        return;
    // The new user's old bank links are brought up to date in its folder.
    refuseWhileMoving(*this);
    if (checkBusy && isBusy())
        throw UserNameError(UserNameError::Kind::busy);
    updateConfig([&](AppConfig &c) { c.currentUser = name; });
    setSelection(SidebarItem::module(ModuleKind::readAloud));
    setPendingRetell(std::nullopt);
    migrateBankLinks(name);
    bumpHistoryRevision();
}

void AppState::renameUser(const QString &oldName, const QString &newName)
{
    refuseWhileMoving(*this);
    const QString clean = UserDirectory::validate(newName, m_config.users, oldName);
    if (m_config.currentUser == oldName && isBusy())
        throw UserNameError(UserNameError::Kind::busy);
    if (clean == oldName)
        return;
    const qsizetype index = m_config.users.indexOf(oldName);
    if (index < 0)
        return;
    // UserDirectory refuses an old name that is no safe folder name before
    // building any path with it.
    UserDirectory::rename(oldName, clean, storageDirectory());
    updateConfig([&](AppConfig &c) { c.users[index] = clean; });
    if (m_config.currentUser == oldName)
        updateConfig([&](AppConfig &c) { c.currentUser = clean; });
    bumpHistoryRevision();
}

void AppState::deleteUser(const QString &name)
{
    refuseWhileMoving(*this);
    if (m_config.currentUser == name && isBusy())
        throw UserNameError(UserNameError::Kind::busy);
    // A listed name that cannot be a folder (a hand-edited file) has no
    // folder of its own to delete; it only leaves the list.
    if (UserDirectory::isSafeName(name))
        UserDirectory::remove(name, storageDirectory());
    else if (!m_config.users.contains(name))
        throw UserNameError(name.isEmpty() ? UserNameError::Kind::empty : UserNameError::Kind::reserved);
    updateConfig([&](AppConfig &c) { c.users.removeAll(name); });
    if (m_config.currentUser == name) {
        updateConfig([&](AppConfig &c) {
            c.currentUser = c.users.isEmpty() ? std::nullopt : std::optional<QString>(c.users.first());
        });
        setSelection(SidebarItem::module(ModuleKind::readAloud));
        setPendingRetell(std::nullopt);
    }
    bumpHistoryRevision();
}

// --- models

QList<ASRModel> AppState::models(ModuleKind module) const
{
    QList<ASRModel> out;
    for (const ASRModel &m : m_availableModels)
        if (moduleKind::supports(module, m.kind))
            out.append(m);
    return out;
}

std::optional<ASRModel> AppState::model(ModuleKind module) const
{
    const QList<ASRModel> candidates = models(module);
    if (const std::optional<QString> wanted = m_config[module].asrModel) {
        for (const ASRModel &m : candidates)
            if (m.name == *wanted)
                return m;
    }
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}

std::optional<ASRModel> AppState::gopModel() const
{
    QList<ASRModel> ctc;
    for (const ASRModel &m : m_availableModels)
        if (m.kind == ASRModelKind::fireRedAsrCtc)
            ctc.append(m);
    if (const std::optional<QString> wanted = m_config[ModuleKind::readAloud].gopModel) {
        for (const ASRModel &m : ctc)
            if (m.name == *wanted)
                return m;
    }
    if (ctc.isEmpty())
        return std::nullopt;
    return ctc.first();
}

ScoringEngine AppState::readAloudEngine() const
{
    const std::optional<ScoringEngine> chosen = m_config[ModuleKind::readAloud].scoring;
    if (chosen == ScoringEngine::ctcGOP && gopModel())
        return ScoringEngine::ctcGOP;
    return ScoringEngine::alignment;
}

void AppState::completeSetup(const std::optional<QString> &asrModel, const std::optional<QString> &llmFile)
{
    rescanModels();
    AppConfig copy = m_config;
    if (asrModel && std::any_of(m_availableModels.cbegin(), m_availableModels.cend(), [&](const ASRModel &m) {
            return m.name == *asrModel;
        })) {
        for (ModuleKind module : moduleKind::allCases()) {
            ModuleConfig mc = copy[module];
            mc.asrModel = *asrModel;
            copy.setModule(module, mc);
        }
    }
    if (llmFile) {
        const QString localID = QString::fromUtf16(LocalLLM::profileID);
        for (LLMProfile &p : copy.llmProfiles) {
            if (p.id == localID) {
                p.model = *llmFile;
                break;
            }
        }
    }
    copy.setupCompleted = true;
    setConfig(std::move(copy));
}

} // namespace lark
