#pragma once
// The one application state of the process, shared by every window, page and
// practice session: the configuration (saved on every assignment), the
// installed speech models, the users, navigation and the hand-offs between
// pages, the history revision, the last error, the recorder and the updater.
// Lives on the GUI thread; views follow it through observe().
#include "audio/ASRModel.h"
#include "config/AppConfig.h"
#include "config/ModuleKind.h"
#include "config/ScoringEngine.h"
#include "state/AppServices.h"
#include "state/Observable.h"
#include "state/RetellSource.h"
#include "state/SidebarItem.h"
#include "storage/ConfigStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class SpeechRecorder;
class UiPrefs;
class Updater;

class AppState : public Observable {
    Q_OBJECT

public:
    enum class Field {
        Config,
        Selection,
        AvailableModels,
        HistoryRevision,
        LastError,
        PendingRetell,
        PendingHistoryID,
        IsBusy,
        Notices,
    };

    // Something the learner should read that is no failure (the outcome of
    // a data move that left entries behind, a move finished at start-up),
    // shown under its own title.
    struct Notice {
        QString title;
        QString text;
        bool operator==(const Notice &) const = default;
    };

    // Start-up: moves the data of the earlier name, loads or creates the
    // configuration, scans the models folder and brings every user's old bank
    // links up to date. Never fails. The services are always given (the
    // program passes AppServices::system()), so a test cannot reach the real
    // home folder by leaving them out.
    explicit AppState(AppServices services, QObject *parent = nullptr);
    ~AppState() override;

    const AppServices &services() const { return m_services; }
    ConfigStore &configStore() { return *m_configStore; }
    const ConfigStore &configStore() const { return *m_configStore; }
    SpeechRecorder &recorder() { return *m_recorder; }
    Updater &updater() { return *m_updater; }
    // Interface state kept across launches (the bank the bank picker shows
    // opened, the settings tab, the read-aloud filter); its only store.
    UiPrefs &prefs() { return *m_prefs; }
    QDateTime now() const;

    // --- configuration
    const AppConfig &config() const { return m_config; }
    // Saves "config.json" on every call; announces Config only when the
    // value differs.
    void setConfig(AppConfig config);
    // A change in place: announces Config without comparing and saves once.
    void updateConfig(const std::function<void(AppConfig &)> &change);
    // As setConfig; whether "config.json" was written (a failure also goes
    // to lastError).
    bool storeConfig(AppConfig config);

    // The data root and the models folder of the current configuration.
    QString storageDirectory() const;
    QString modelsDirectory() const;
    // The current user's data folder (the user "_" when there is none).
    QString userURL() const;

    // --- tracked fields
    const SidebarItem &selection() const { return m_selection; }
    void setSelection(const SidebarItem &item);

    const QList<ASRModel> &availableModels() const { return m_availableModels; }
    void setAvailableModels(const QList<ASRModel> &models);
    // Scans the models folder again and stores the result.
    void rescanModels();

    qint64 historyRevision() const { return m_historyRevision; }
    // Every writer of attempt records calls this once per write.
    void bumpHistoryRevision();

    const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &error);
    // What the start-up found that the learner should hear about once the
    // window is up (an API key the keyring would not take), cleared.
    std::optional<QString> takeStartupNotice();

    // Notices waiting to be shown, oldest first; the main window takes them
    // one by one. Posting announces Notices.
    const QList<Notice> &notices() const { return m_notices; }
    void postNotice(Notice notice);
    std::optional<Notice> takeNotice();

    const std::optional<RetellSource> &pendingRetell() const { return m_pendingRetell; }
    void setPendingRetell(const std::optional<RetellSource> &source);
    // The pending passage, cleared.
    std::optional<RetellSource> takePendingRetell();

    const std::optional<QString> &pendingHistoryID() const { return m_pendingHistoryID; }
    void setPendingHistoryID(const std::optional<QString> &id);
    std::optional<QString> takePendingHistoryID();

    // Whether a practice session is busy. The session host installs the test
    // (holding its sessions weakly); every call announces IsBusy.
    bool isBusy() const;
    void setIsBusy(std::function<bool()> test);
    // Announces IsBusy when the test's answer changed while the test stayed
    // (a session it asks entered or left a busy phase).
    void announceIsBusy();

    // --- users. Each throws UserNameError (with the user's message) or the
    // file error of the folder work; a failed save of the configuration
    // inside one goes to lastError and does not stop it.
    void addUser(const QString &name);
    void switchUser(const QString &name);
    void renameUser(const QString &oldName, const QString &newName);
    void deleteUser(const QString &name);

    // --- models
    // The installed models the module may record with, in scan order.
    QList<ASRModel> models(ModuleKind module) const;
    // The model the module records with: the configured one when installed
    // and allowed, else the first allowed one.
    std::optional<ASRModel> model(ModuleKind module) const;
    // The CTC model for posterior scoring of read-aloud attempts.
    std::optional<ASRModel> gopModel() const;
    // The engine read-aloud attempts are actually scored with.
    ScoringEngine readAloudEngine() const;

    // Ends first-run setup: rescans, gives every module the speech model when
    // it is installed, the local profile the model file, and saves once.
    void completeSetup(const std::optional<QString> &asrModel, const std::optional<QString> &llmFile);

private:
    bool persist();
    void switchTo(const QString &name, bool checkBusy);
    void migrateBankLinks(const QString &name) const;
    // Lists, keeps or removes every user's takes that a crash or a failed
    // save left unfinished; what the learner should hear of goes to the
    // start-up notice.
    void recoverUnfinishedTakes();
    QString userFolder(const QString &name) const;

    AppServices m_services;
    std::unique_ptr<ConfigStore> m_configStore;
    std::unique_ptr<UiPrefs> m_prefs;
    AppConfig m_config;
    SidebarItem m_selection = SidebarItem::module(ModuleKind::readAloud);
    QList<ASRModel> m_availableModels;
    qint64 m_historyRevision = 0;
    std::optional<QString> m_lastError;
    std::unique_ptr<SpeechRecorder> m_recorder;
    std::shared_ptr<Updater> m_updater;
    std::optional<RetellSource> m_pendingRetell;
    std::optional<QString> m_pendingHistoryID;
    std::function<bool()> m_isBusy;
    // Ids of the profiles whose key the keyring would not take at the last
    // save (or at the start), so the notice is given once per profile rather
    // than on every save.
    QSet<QString> m_keysNotStored;
    std::optional<QString> m_startupNotice;
    QList<Notice> m_notices;
};

} // namespace lark
