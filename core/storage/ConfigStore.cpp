#include "storage/ConfigStore.h"

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/RegularFile.h"
#include "util/Text.h"

#include <QDir>
#include <QStandardPaths>

namespace lark {

namespace {

const QString kApiKey = QStringLiteral("apiKey");
const QString kProfiles = QStringLiteral("llmProfiles");

// A blank setting would otherwise name the process's working folder.
std::optional<QString> usable(const std::optional<QString> &setting)
{
    if (!setting || text::trimmed(*setting).isEmpty())
        return std::nullopt;
    return files::expandTilde(*setting);
}

QSet<QString> idsOf(const AppConfig &config)
{
    QSet<QString> ids;
    for (const LLMProfile &p : config.llmProfiles)
        ids.insert(p.id);
    return ids;
}

// What the learner is told when the keyring would not take some keys: those
// kept for this run only, and older ones that stay in the file.
QString keyringWarning(const QStringList &runOnly, const QStringList &leftInFile, bool afterSave)
{
    // The keyring's own error text (D-Bus, often English) means nothing to
    // the learner; what to do about it does.
    QString warning = QStringLiteral("无法把 API 密钥存入系统钥匙环（没有可用的钥匙环服务，或它拒绝了保存）。");
    if (afterSave)
        warning += QStringLiteral("设置的其余部分已保存。");
    if (!runOnly.isEmpty())
        warning += QStringLiteral("档案“%1”的密钥只在本次运行中可用，不会写入配置文件，重新启动后需要再次填写。")
                       .arg(runOnly.join(QStringLiteral("”“")));
    if (!leftInFile.isEmpty())
        warning += QStringLiteral("档案“%1”的密钥仍留在原来的配置文件中，钥匙环可用后会自动移入。")
                       .arg(leftInFile.join(QStringLiteral("”“")));
    return warning;
}

} // namespace

ConfigStore::ConfigStore(QString directory, std::shared_ptr<APIKeyStore> keys, QString defaultStorage)
    : m_directory(std::move(directory)), m_keys(keys ? std::move(keys) : std::make_shared<SecretServiceKeyStore>()),
      m_defaultStorage(defaultStorage.isEmpty() ? defaultStorageDirectory() : std::move(defaultStorage))
{}

QString ConfigStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Voxlark");
}

QString ConfigStore::defaultStorageDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/voxlark");
}

QString ConfigStore::configURL() const
{
    return m_directory + QStringLiteral("/config.json");
}

QString ConfigStore::storageDirectory(const AppConfig &config) const
{
    return usable(config.storageDirectory).value_or(m_defaultStorage);
}

QString ConfigStore::modelsDirectory(const AppConfig &config) const
{
    return usable(config.modelsDirectory).value_or(m_directory + QStringLiteral("/models"));
}

AppConfig ConfigStore::load()
{
    m_loadResult = {};
    QJsonObject raw;
    AppConfig config;
    bool decoded = false;
    try {
        // Bounded and never blocking: a pipe, a device or a huge file under
        // the name counts as damaged instead of stalling the start.
        raw = json::parseObject(files::readRegular(configURL(), files::kConfigFileLimit));
        config = AppConfig::fromJson(raw);
        decoded = true;
    } catch (const LarkError &) {
        // A missing or damaged file starts the defaults; it is replaced at the
        // next save.
    }
    if (!decoded) {
        config = AppConfig();
        m_rememberedIDs = idsOf(config);
        return config;
    }
    fillKeys(config, raw);
    m_rememberedIDs = idsOf(config);
    return config;
}

void ConfigStore::fillKeys(AppConfig &config, QJsonObject &raw)
{
    QJsonArray rawProfiles = raw.value(kProfiles).toArray();
    bool movedAny = false;
    for (qsizetype i = 0; i < config.llmProfiles.size(); ++i) {
        LLMProfile &p = config.llmProfiles[i];
        if (!p.apiKey.isEmpty()) {
            // A key written by an older version: into the keyring, and out of
            // the file once it is safely there.
            try {
                m_keys->setKey(p.apiKey, p.id);
            } catch (const KeychainError &) {
                m_storedKeys.remove(p.id);
                m_keysLeftInFile.insert(p.id, p.apiKey);
                m_loadResult.keysNotStored << p.name;
                m_loadResult.idsNotStored.insert(p.id);
                continue;
            }
            m_storedKeys.insert(p.id, p.apiKey);
            m_keysLeftInFile.remove(p.id);
            m_unstoredKeys.remove(p.id);
            m_unreadIDs.remove(p.id);
            // Decoded profiles keep the order of the file; only the built-in
            // profile may follow them, and it never comes with a key.
            if (i < rawProfiles.size()) {
                QJsonObject o = rawProfiles.at(i).toObject();
                o.remove(kApiKey);
                // A profile stored without an id got a fresh one; keep it, or
                // the moved key would be found under no id at the next load.
                if (!json::has(o, u"id"))
                    o.insert(QStringLiteral("id"), p.id);
                rawProfiles[i] = o;
                movedAny = true;
            }
            continue;
        }
        if (auto unstored = m_unstoredKeys.constFind(p.id); unstored != m_unstoredKeys.constEnd()) {
            p.apiKey = *unstored;
            continue;
        }
        try {
            p.apiKey = m_keys->readKey(p.id).value_or(QString());
            m_storedKeys.insert(p.id, p.apiKey);
            m_unreadIDs.remove(p.id);
        } catch (const KeychainError &) {
            m_storedKeys.remove(p.id);
            m_unreadIDs.insert(p.id);
        }
    }
    if (!m_loadResult.keysNotStored.isEmpty()) {
        m_loadResult.warning = keyringWarning({}, m_loadResult.keysNotStored, false);
    }
    if (movedAny) {
        raw.insert(kProfiles, rawProfiles);
        try {
            json::writeFile(configURL(), raw);
        } catch (const FileError &) {
            // The keys are in the keyring now; the next save drops them from
            // the file.
        }
    }
}

ConfigSaveResult ConfigStore::save(const AppConfig &config)
{
    if (!QDir().mkpath(m_directory))
        throw FileError(QStringLiteral("无法创建配置文件夹 %1").arg(m_directory));

    ConfigSaveResult result;
    QSet<QString> keepInFile;
    QStringList runOnly;    // names of profiles whose key lives in memory only
    QStringList leftInFile; // names of profiles whose older key stays in the file
    for (const LLMProfile &p : config.llmProfiles) {
        if (p.apiKey.isEmpty()) {
            m_unstoredKeys.remove(p.id);
            m_keysLeftInFile.remove(p.id);
            // An empty key after a failed read is not known to be empty:
            // removing the item would destroy the user's key.
            if (m_unreadIDs.contains(p.id))
                continue;
            if (auto known = m_storedKeys.constFind(p.id); known != m_storedKeys.constEnd() && known->isEmpty())
                continue;
            try {
                m_keys->setKey(QString(), p.id);
                m_storedKeys.insert(p.id, QString());
            } catch (const KeychainError &) {
                // The item stays; there is no key to lose.
                m_storedKeys.remove(p.id);
            }
            continue;
        }
        // Every keystroke of any field saves: an unchanged key must not cost
        // a keyring round trip each time.
        if (auto known = m_storedKeys.constFind(p.id); known != m_storedKeys.constEnd() && *known == p.apiKey)
            continue;
        try {
            m_keys->setKey(p.apiKey, p.id);
            m_storedKeys.insert(p.id, p.apiKey);
            m_unstoredKeys.remove(p.id);
            m_keysLeftInFile.remove(p.id);
            m_unreadIDs.remove(p.id);
        } catch (const KeychainError &) {
            // The item may or may not hold the old key now; the next save
            // offers this key again.
            m_storedKeys.remove(p.id);
            m_unstoredKeys.insert(p.id, p.apiKey);
            result.keysNotStored << p.name;
            result.idsNotStored.insert(p.id);
            if (m_keysLeftInFile.value(p.id) == p.apiKey) {
                keepInFile.insert(p.id);
                leftInFile << p.name;
            } else {
                m_keysLeftInFile.remove(p.id);
                runOnly << p.name;
            }
        }
    }

    QJsonObject o = config.toJson();
    if (!keepInFile.isEmpty()) {
        // Only a key that was already in the file stays there, unchanged.
        QJsonArray profiles = o.value(kProfiles).toArray();
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            QJsonObject p = profiles.at(i).toObject();
            const QString id = p.value(u"id").toString();
            if (keepInFile.contains(id)) {
                p.insert(kApiKey, m_keysLeftInFile.value(id));
                profiles[i] = p;
            }
        }
        o.insert(kProfiles, profiles);
    }
    json::writeFile(configURL(), o);

    // Items of deleted profiles go only after the file no longer lists them;
    // one that cannot be removed now is tried again at the next save.
    const QSet<QString> current = idsOf(config);
    QSet<QString> remembered = current;
    for (const QString &id : std::as_const(m_rememberedIDs)) {
        if (current.contains(id))
            continue;
        m_unstoredKeys.remove(id);
        m_keysLeftInFile.remove(id);
        m_unreadIDs.remove(id);
        m_storedKeys.remove(id);
        try {
            m_keys->removeKey(id);
        } catch (const KeychainError &) {
            remembered.insert(id);
        }
    }
    m_rememberedIDs = remembered;

    if (!result.keysNotStored.isEmpty())
        result.warning = keyringWarning(runOnly, leftInFile, true);
    return result;
}

} // namespace lark
