// Start-up, saving the configuration, the tracked fields and the model rules
// of the application state, over temporary folders.
#include "AppStateFixture.h"

#include "audio/AudioFileWriter.h"
#include "content/BankItem.h"
#include "llm/LocalLLM.h"
#include "state/UiPrefs.h"
#include "storage/HistoryStore.h"
#include "storage/StorageMove.h"
#include "storage/UnfinishedTakes.h"
#include "support/AudioFixtures.h"
#include "support/FieldLog.h"
#include "util/Ids.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <sys/stat.h>
#include <type_traits>

namespace lark::test {
namespace {

class AppStateTest : public AppStateFixture {
protected:
    // Permission bits of a file, or 0 when stat fails, so a missing file also fails a comparison
    // with 0600.
    static unsigned mode(const QString &file)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            return 0;
        return st.st_mode & 07777;
    }

    // Writes the JSON directly instead of saving through a state, so a configuration can be
    // planted before the first start and in any folder.
    void writeConfig(const QString &file, const AppConfig &config)
    {
        touch(file, QJsonDocument(config.toJson()).toJson());
    }

    // Each file holds a single byte, so the models in these tests are told apart by their names
    // and not by their contents.
    void makeModel(const QString &root, const QString &name, const QStringList &files)
    {
        for (const QString &f : files)
            touch(root + QLatin1Char('/') + name + QLatin1Char('/') + f);
    }
    // File sets for three kinds of model. In the tests below, read aloud accepts the first as its
    // recogniser but neither of the others, and CTC scoring needs the third.
    const QStringList transducer{"encoder.onnx", "decoder.onnx", "joiner.onnx", "tokens.txt"};
    const QStringList offline{"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt", "silero_vad.onnx"};
    const QStringList ctc{"model.int8.onnx", "tokens.txt", "silero_vad.onnx"};
};

// The services are never implied: a state made without them would read and
// write the real home folder.
static_assert(!std::is_default_constructible_v<AppState>);
static_assert(!std::is_constructible_v<AppState, QObject *>);

TEST_F(AppStateTest, FirstStartHasDefaultsAndWritesNothing)
{
    const auto app = makeState();
    EXPECT_FALSE(app->config().setupCompleted);
    EXPECT_TRUE(app->config().users.isEmpty());
    EXPECT_EQ(app->config().currentUser, std::nullopt);
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::readAloud));
    EXPECT_TRUE(app->availableModels().isEmpty());
    EXPECT_EQ(app->historyRevision(), 0);
    EXPECT_EQ(app->lastError(), std::nullopt);
    EXPECT_EQ(app->pendingRetell(), std::nullopt);
    EXPECT_EQ(app->pendingHistoryID(), std::nullopt);
    EXPECT_EQ(app->prefs().bankPickerOpenID(), std::nullopt);
    EXPECT_FALSE(app->isBusy());
    EXPECT_EQ(app->updater().phase(), Updater::Phase::idle());
    EXPECT_FALSE(app->updater().started());
    EXPECT_FALSE(QFileInfo::exists(configFile())) << "loading saves nothing";
    // Without a current user the data folder is "_".
    EXPECT_EQ(app->userURL(), dataRoot() + QStringLiteral("/users/_"));
}

TEST_F(AppStateTest, StartUpMovesLegacyDataLoadsScansAndMigratesEveryUsersBankLinks)
{
    // Everything sits under the earlier name: configuration, models, data.
    AppConfig stored;
    stored.setupCompleted = true;
    stored.users = QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
    stored.currentUser = QStringLiteral("甲");
    stored.fontSize = 31;
    writeConfig(support() + QStringLiteral("/Morrowtalk/config.json"), stored);
    makeModel(support() + QStringLiteral("/Morrowtalk/models"), QStringLiteral("zipformer-zh"), transducer);

    const QString passage = QStringLiteral("春眠不觉晓");
    // The old link form: a bank id and a number. Start-up has to replace it with a hash of the
    // passage.
    const QString legacy = QStringLiteral("bank:") + ids::newUUID() + QStringLiteral("/3");
    QStringList folders;
    for (const QString &user : stored.users) {
        const HistoryStore store(documents() + QStringLiteral("/morrow-talk/users/") + user);
        RecordEntry e = store.create(ModuleKind::readAloud, QDateTime::currentDateTimeUtc());
        e.meta.source = NewsSource(QStringLiteral("题"), legacy, passage);
        store.save(e.meta, e.directory);
        // Kept relative to the user's folder, because the data root changes in the migration while
        // the path below it stays the same.
        folders << QDir(store.root()).relativeFilePath(e.directory);
    }

    // Creating the state does all of it: the folders move, the configuration loads, the models are
    // scanned and the links are rewritten.
    const auto app = makeState();
    EXPECT_TRUE(QFileInfo::exists(configFile()));
    EXPECT_EQ(app->config().users, stored.users);
    EXPECT_EQ(app->config().currentUser, stored.currentUser);
    EXPECT_EQ(app->config().fontSize, 31);
    ASSERT_EQ(app->availableModels().size(), 1);
    EXPECT_EQ(app->availableModels().first().name, QStringLiteral("zipformer-zh"));
    EXPECT_EQ(app->userURL(), dataRoot() + QStringLiteral("/users/甲"));

    // The new link depends on the passage alone, so the records of both users must end up with the
    // same one.
    const QString hashed = QStringLiteral("bank:#") + BankItem::contentHash(passage);
    // Goes through both users, though just the first is current; a migration limited to the
    // current user would fail on the second.
    for (qsizetype i = 0; i < stored.users.size(); ++i) {
        const QString meta = dataRoot() + QStringLiteral("/users/") + stored.users[i] + QLatin1Char('/') + folders[i]
                           + QStringLiteral("/meta.json");
        QFile f(meta);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << meta.toStdString();
        const QJsonObject source = QJsonDocument::fromJson(f.readAll()).object().value("source").toObject();
        EXPECT_EQ(source.value("link").toString(), hashed) << stored.users[i].toStdString();
    }
}

TEST_F(AppStateTest, AStartFinishesAnInterruptedDataMoveBeforeReadingTheHistoryAndTellsOfIt)
{
    AppConfig stored;
    stored.setupCompleted = true;
    stored.users = QStringList{QStringLiteral("甲")};
    stored.currentUser = QStringLiteral("甲");
    writeConfig(configFile(), stored);

    // A move from the default root to "moved" that stopped half-way: the
    // configuration still names the old root, half the records are in the
    // new one, and the plan is beside "config.json".
    const QString moved = path(QStringLiteral("moved"));
    const QString passage = QStringLiteral("春眠不觉晓");
    const QString legacy = QStringLiteral("bank:") + ids::newUUID() + QStringLiteral("/3");
    QStringList folders;
    // Even numbers go to the old root and odd ones to the new, so records 0, 2 and 4 still have to
    // move while 1, 3 and 5 are already there. Each is dated a day before the last.
    for (int i = 0; i < 6; ++i) {
        const HistoryStore store((i % 2 ? moved : dataRoot()) + QStringLiteral("/users/甲"));
        RecordEntry e = store.create(ModuleKind::readAloud, QDateTime::currentDateTimeUtc().addDays(-i));
        e.meta.source = NewsSource(QStringLiteral("题"), legacy, passage);
        store.save(e.meta, e.directory);
        folders << QDir(store.root()).relativeFilePath(e.directory);
    }
    // A plan begun and not ended, which is the trace an interrupted move leaves for the next
    // start.
    StorageMoveJournal(configDir()).begin({dataRoot(), moved, moved});

    const auto app = makeState();
    EXPECT_EQ(app->config().storageDirectory, moved);
    EXPECT_EQ(app->userURL(), moved + QStringLiteral("/users/甲"));
    // The plan has to go once the move is complete, or the next start would find it again.
    EXPECT_FALSE(StorageMoveJournal(configDir()).exists());
    // Every record is in the new root, and the start-up's pass over the
    // history (the bank links) saw each of them there.
    const QString hashed = QStringLiteral("bank:#") + BankItem::contentHash(passage);
    // as_const keeps the loop from detaching the shared Qt list.
    for (const QString &folder : std::as_const(folders)) {
        QFile f(moved + QStringLiteral("/users/甲/") + folder + QStringLiteral("/meta.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << folder.toStdString();
        const QJsonObject source = QJsonDocument::fromJson(f.readAll()).object().value("source").toObject();
        EXPECT_EQ(source.value("link").toString(), hashed) << folder.toStdString();
        // The records were moved, not copied: nothing remains of them under the old root.
        EXPECT_FALSE(QFileInfo::exists(dataRoot() + QStringLiteral("/users/甲/") + folder));
    }
    // The learner is told, under a title that is not an error's.
    ASSERT_EQ(app->notices().size(), 1);
    EXPECT_EQ(app->notices().first().title, StorageMoveRecovery::completedTitle);
    EXPECT_TRUE(app->notices().first().text.contains(moved));
    // The saved configuration names the new root for the next start too.
    EXPECT_EQ(makeState()->config().storageDirectory, moved);
}

TEST_F(AppStateTest, EveryConfigAssignmentSavesButOnlyChangesAreAnnounced)
{
    const auto app = makeState();
    FieldLog<AppState> spy(*app);

    app->setConfig(app->config());
    EXPECT_EQ(spy.count(AppState::Field::Config), 0) << "an equal value is stored silently";
    ASSERT_TRUE(QFileInfo::exists(configFile())) << "and saved all the same";
    // Readable and writable by the owner alone.
    EXPECT_EQ(mode(configFile()), 0600);

    // With the file gone, its return proves that assigning an equal value writes again.
    QFile::remove(configFile());
    app->setConfig(app->config());
    EXPECT_TRUE(QFileInfo::exists(configFile())) << "every assignment writes the file";

    AppConfig changed = app->config();
    changed.showPinyin = !changed.showPinyin;
    app->setConfig(changed);
    EXPECT_EQ(spy.count(AppState::Field::Config), 1);

    // updateConfig edits the stored value in place, so there is no earlier copy to compare with
    // and it announces every time.
    app->updateConfig([](AppConfig &c) { c.users.append(QStringLiteral("x")); });
    EXPECT_EQ(spy.count(AppState::Field::Config), 2) << "a change in place announces without comparing";
    EXPECT_EQ(mode(configFile()), 0600);

    // What was saved is what a new start loads; the API key stays in the keyring.
    AppConfig withKey = app->config();
    ASSERT_FALSE(withKey.llmProfiles.isEmpty());
    // The key travels with the profile in memory, but saving must split it off: the file may not
    // contain it, and the key store holds it under the profile's id.
    withKey.llmProfiles.first().apiKey = QStringLiteral("sk-very-secret");
    app->setConfig(withKey);
    QFile f(configFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("sk-very-secret"));
    EXPECT_EQ(keys->items.value(withKey.llmProfiles.first().id), QStringLiteral("sk-very-secret"));
    // Uses the same fake key store as the first state, so the profile's key is available to this
    // start too.
    const auto again = makeState();
    // Feed ids are made afresh at every load, so the files are compared.
    EXPECT_EQ(QJsonDocument(again->config().toJson()).toJson().toStdString(),
              QJsonDocument(app->config().toJson()).toJson().toStdString());
    EXPECT_EQ(again->config().llmProfiles, app->config().llmProfiles);
    EXPECT_EQ(app->lastError(), std::nullopt);
}

TEST_F(AppStateTest, AFailedSaveKeepsTheValueAndReportsIt)
{
    const auto app = makeState();
    // The configuration folder's place is taken by a file.
    touch(configDir());
    // A folder cannot be created where a file stands, whatever rights the test runs with, so the
    // save is bound to fail.
    AppConfig changed = app->config();
    changed.fontSize = 40;
    app->setConfig(changed);
    // The failed save does not roll the change back; the new size stays in use for this run.
    EXPECT_EQ(app->config().fontSize, 40);
    ASSERT_TRUE(app->lastError());
    // Just the opening words are compared, as the reason after them comes from the failure itself.
    EXPECT_TRUE(app->lastError()->startsWith(QStringLiteral("保存设置失败："))) << app->lastError()->toStdString();
}

TEST_F(AppStateTest, AnOldKeyTheKeyringRefusesIsToldOnceAtStartNotAtTheFirstSave)
{
    // Raw JSON with the key still inside the profile, a form that the program's own saving does
    // not produce.
    touch(configFile(), R"({"schemaVersion": 2, "llmProfiles": [{"id": "A", "name": "云端", "apiKey": "sk-old"}]})");
    // Set before the start, because loading is when the key would go to the keyring.
    keys->unavailable = true;
    const auto app = makeState();
    EXPECT_EQ(app->config().llmProfiles.first().apiKey, QStringLiteral("sk-old")); // usable from memory
    EXPECT_EQ(app->lastError(), std::nullopt) << "nothing pops up before the window is there";
    // Taking the notice also clears it, so the second call returns nothing.
    const std::optional<QString> notice = app->takeStartupNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(QStringLiteral("云端"))) << notice->toStdString();
    EXPECT_EQ(app->takeStartupNotice(), std::nullopt);

    // Typing into a settings field saves on every keystroke; none of those
    // saves raises the notice again.
    for (const char *name : {"云", "云端", "云端 2"})
        app->updateConfig([name](AppConfig &c) { c.llmProfiles.first().name = QString::fromUtf8(name); });
    // Three saves have run with the keyring still refusing, and none has raised an error.
    EXPECT_EQ(app->lastError(), std::nullopt);
    EXPECT_EQ(app->config().llmProfiles.first().apiKey, QStringLiteral("sk-old"));

    // With the keyring there, a start has nothing to tell.
    keys->unavailable = false;
    EXPECT_EQ(makeState()->takeStartupNotice(), std::nullopt);
}

TEST_F(AppStateTest, AStartListsWholeUnfinishedTakesOfEveryUserAndNamesTheOthersOnce)
{
    touch(configFile(), R"({"schemaVersion": 2, "users": ["小明", "小红"], "currentUser": "小明",
                            "llmProfiles": [{"id": "A", "name": "云端", "apiKey": "sk-old"}]})");
    // Two unrelated troubles in one start, a refused key and unfinished takes, to check that they
    // are reported apart.
    keys->unavailable = true;
    // 小明: a take saved whole but for its marker (a crash just before it
    // went). 小红: a take cut short while recording, its sound on disk.
    const QString ming = dataRoot() + QStringLiteral("/users/小明");
    const QString hong = dataRoot() + QStringLiteral("/users/小红");
    // Dated a minute back. beginTake leaves the marker of an unfinished take, and nothing below
    // removes it.
    RecordEntry whole = HistoryStore(ming).beginTake(ModuleKind::diary, QDateTime::currentDateTimeUtc().addSecs(-60));
    {
        // This take needs real sound, as it has to pass for complete. The scope ends the writer
        // before the record is saved.
        AudioFileWriter writer(whole.audioURL());
        writer.write(sine(440, 16000, 4.0));
        writer.close();
    }
    HistoryStore(ming).saveText(QStringLiteral("今天天气很好"), QStringLiteral("transcript.txt"), whole);
    // Matches the four seconds of sound written above.
    whole.meta.durationSeconds = 4;
    HistoryStore(ming).save(whole.meta, whole.directory);
    const RecordEntry cut = HistoryStore(hong).beginTake(ModuleKind::retell, QDateTime::currentDateTimeUtc());
    // Filler bytes in place of real audio: the file exists and is not empty, but the take was not
    // finished.
    touch(cut.audioURL(), QByteArray(4096, 'a'));

    const auto app = makeState();
    EXPECT_EQ(app->lastError(), std::nullopt) << "nothing pops up before the window is there";
    // The whole take must now be listed as an ordinary record. The other stays out of the history,
    // but its sound file is kept.
    const QList<RecordEntry> listed = HistoryStore(ming).records(whole.meta.date);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().directory, whole.directory);
    EXPECT_TRUE(HistoryStore(hong).records(cut.meta.date).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(cut.audioURL()));
    // The keyring's refusal is a failure to tell; the kept takes are a
    // notice of their own, under a title that says what was found.
    const std::optional<QString> failure = app->takeStartupNotice();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("云端"))) << failure->toStdString();
    EXPECT_FALSE(failure->contains(QStringLiteral("录音"))) << failure->toStdString();
    ASSERT_EQ(app->notices().size(), 1);
    EXPECT_EQ(app->notices().front().title, UnfinishedTakes::noticeTitle);
    // The number in the text is 1 because just the cut take needs telling; the recovered one is
    // not mentioned. The folder is named so that the learner can find the sound.
    const std::optional<QString> notice = app->notices().front().text;
    EXPECT_TRUE(notice->contains(QStringLiteral("1 段录音没能完整存进历史记录"))) << notice->toStdString();
    EXPECT_FALSE(notice->contains(whole.directory)) << notice->toStdString();
    EXPECT_TRUE(notice->contains(hong + QStringLiteral("/records"))) << notice->toStdString();
    EXPECT_TRUE(notice->contains(QFileInfo(cut.directory).fileName())) << notice->toStdString();

    // The next start has nothing more to say of them.
    keys->unavailable = false;
    // The cut take is still on disk, so the silence of this start means that it was already
    // reported, not that it was removed.
    const auto again = makeState();
    EXPECT_EQ(again->takeStartupNotice(), std::nullopt);
    EXPECT_TRUE(again->notices().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(cut.audioURL()));
}

TEST_F(AppStateTest, TrackedFieldsAnnounceOnlyChanges)
{
    const auto app = makeState();
    FieldLog<AppState> spy(*app);

    // Read aloud is the selection at start, so this is no change. The first switch to the history
    // is the one announcement, and its repeat adds none.
    app->setSelection(SidebarItem::module(ModuleKind::readAloud));
    app->setSelection(SidebarItem::history());
    app->setSelection(SidebarItem::history());
    EXPECT_EQ(spy.count(AppState::Field::Selection), 1);

    const RetellSource source{QStringLiteral("r1"), NewsSource(QStringLiteral("t"), QString(), QStringLiteral("p"))};
    app->setPendingRetell(source);
    app->setPendingRetell(source);
    // The same source without a parent id. It must count as a different value, which makes the
    // second announcement.
    const RetellSource noParent{std::nullopt, source.source};
    app->setPendingRetell(noParent);
    EXPECT_EQ(spy.count(AppState::Field::PendingRetell), 2) << "absent and present ids differ";
    // Taking returns the value and empties the field, so a pending retelling is used once.
    EXPECT_EQ(app->takePendingRetell(), noParent);
    EXPECT_EQ(app->pendingRetell(), std::nullopt);

    app->setPendingHistoryID(QStringLiteral("id"));
    app->setPendingHistoryID(QStringLiteral("id"));
    EXPECT_EQ(spy.count(AppState::Field::PendingHistoryID), 1);

    app->setLastError(QStringLiteral("x"));
    app->setLastError(QStringLiteral("x"));
    app->setLastError(std::nullopt);
    // Setting "x" and clearing it are the two changes; the repeated "x" is not.
    EXPECT_EQ(spy.count(AppState::Field::LastError), 2);

    // No model was found at start, so an empty list equals the present one.
    app->setAvailableModels({});
    EXPECT_EQ(spy.count(AppState::Field::AvailableModels), 0);

    // Functions are not compared: every assignment is announced.
    app->setIsBusy([] { return true; });
    app->setIsBusy([] { return true; });
    EXPECT_EQ(spy.count(AppState::Field::IsBusy), 2);
    EXPECT_TRUE(app->isBusy());

    for (int i = 0; i < 3; ++i)
        app->bumpHistoryRevision();
    EXPECT_EQ(app->historyRevision(), 3);
    EXPECT_EQ(spy.count(AppState::Field::HistoryRevision), 3);
}

TEST_F(AppStateTest, BankPickerEntryIsKeptInSettingsAcrossLaunches)
{
    {
        // The block destroys this state before the next one is made, so the entry can come back
        // through the settings file alone.
        const auto app = makeState();
        FieldLog<UiPrefs> spy(app->prefs());
        app->prefs().setBankPickerOpenID(QStringLiteral("C-1"));
        app->prefs().setBankPickerOpenID(QStringLiteral("C-1"));
        EXPECT_EQ(spy.count(UiPrefs::Field::BankPickerOpenID), 1);
        // Pushes the value out to the file before a separate QSettings object reads it.
        app->prefs().sync();
        EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(UiPrefs::bankPickerOpenIDKey).toString(),
                  QStringLiteral("C-1"));
        EXPECT_FALSE(QFileInfo::exists(configFile())) << "not part of the configuration";
    }
    {
        const auto app = makeState();
        EXPECT_EQ(app->prefs().bankPickerOpenID(), QStringLiteral("C-1"));
        // Every call writes the value, even when it is the one last set.
        {
            // The inner scope matters: the QSettings destructor writes the removal out before the
            // entry is set again.
            QSettings raw(settingsFile(), QSettings::IniFormat);
            raw.remove(UiPrefs::bankPickerOpenIDKey);
        }
        app->prefs().setBankPickerOpenID(QStringLiteral("C-1"));
        app->prefs().sync();
        EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat).contains(UiPrefs::bankPickerOpenIDKey));
        // No entry means that the key is removed, not stored as an empty value.
        app->prefs().setBankPickerOpenID(std::nullopt);
        app->prefs().sync();
        EXPECT_FALSE(QSettings(settingsFile(), QSettings::IniFormat).contains(UiPrefs::bankPickerOpenIDKey));
    }
    EXPECT_EQ(makeState()->prefs().bankPickerOpenID(), std::nullopt);
}

TEST_F(AppStateTest, UiPrefsAnnounceTheSettingsTabToAnOpenWindow)
{
    // Works on the settings file directly, without an application state.
    UiPrefs prefs(settingsFile());
    EXPECT_EQ(prefs.settingsTab(), QStringLiteral("general"));
    FieldLog<UiPrefs> spy(prefs);
    prefs.setSettingsTab(QStringLiteral("users"));
    prefs.setSettingsTab(QStringLiteral("users"));
    prefs.setReadAloudHideRead(true);
    // Three calls but two entries, since the repeated tab is no change. The size is asserted first
    // because the entries are then read by index.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.fields().at(0), UiPrefs::Field::SettingsTab);
    EXPECT_EQ(spy.fields().at(1), UiPrefs::Field::ReadAloudHideRead);
    prefs.sync();
    // A second object on the same file, as the next launch would have.
    UiPrefs reread(settingsFile());
    EXPECT_EQ(reread.settingsTab(), QStringLiteral("users"));
    EXPECT_TRUE(reread.readAloudHideRead());
}

TEST_F(AppStateTest, ModelRulesFollowTheModuleAndTheConfiguration)
{
    const QString models = configDir() + QStringLiteral("/models");
    // The letters in front fix the order by name, so it is known which model counts as the first.
    makeModel(models, QStringLiteral("a-fire-red-asr2"), offline);
    makeModel(models, QStringLiteral("b-fire-red-ctc-1"), ctc);
    makeModel(models, QStringLiteral("c-fire-red-ctc-2"), ctc);
    auto app = makeState();
    ASSERT_EQ(app->availableModels().size(), 3);

    // Only offline models: read aloud gets nothing, the others the first.
    EXPECT_TRUE(app->models(ModuleKind::readAloud).isEmpty());
    EXPECT_EQ(app->model(ModuleKind::readAloud), std::nullopt);
    EXPECT_EQ(app->model(ModuleKind::retell)->name, QStringLiteral("a-fire-red-asr2"));
    EXPECT_EQ(app->models(ModuleKind::diary).size(), 3);

    // CTC scoring: the first CTC model unless one is named and installed.
    EXPECT_EQ(app->readAloudEngine(), ScoringEngine::alignment);
    app->updateConfig([](AppConfig &c) {
        // The module's settings are copied, edited and put back with setModule.
        ModuleConfig m = c[ModuleKind::readAloud];
        m.scoring = ScoringEngine::ctcGOP;
        c.setModule(ModuleKind::readAloud, m);
    });
    EXPECT_EQ(app->gopModel()->name, QStringLiteral("b-fire-red-ctc-1"));
    // The engine follows the setting because a CTC model is installed; the end of this test shows
    // the same setting without one.
    EXPECT_EQ(app->readAloudEngine(), ScoringEngine::ctcGOP);
    app->updateConfig([](AppConfig &c) {
        ModuleConfig m = c[ModuleKind::readAloud];
        m.gopModel = QStringLiteral("c-fire-red-ctc-2");
        c.setModule(ModuleKind::readAloud, m);
        ModuleConfig d = c[ModuleKind::diary];
        // A name that matches no installed folder. It must not leave the diary without a model.
        d.asrModel = QStringLiteral("gone");
        c.setModule(ModuleKind::diary, d);
    });
    EXPECT_EQ(app->gopModel()->name, QStringLiteral("c-fire-red-ctc-2"));
    EXPECT_EQ(app->model(ModuleKind::diary)->name, QStringLiteral("a-fire-red-asr2")) << "not installed: the first";

    // Without a CTC model the engine falls back to alignment.
    QDir(models + QStringLiteral("/b-fire-red-ctc-1")).removeRecursively();
    QDir(models + QStringLiteral("/c-fire-red-ctc-2")).removeRecursively();
    makeModel(models, QStringLiteral("d-zipformer"), transducer);
    // Brings the list in line with the folders just removed and added.
    app->rescanModels();
    // The configuration still names "c-fire-red-ctc-2", but a name without an installed model
    // counts for nothing.
    EXPECT_EQ(app->gopModel(), std::nullopt);
    EXPECT_EQ(app->readAloudEngine(), ScoringEngine::alignment);
    // "a-fire-red-asr2" comes first by name but does not suit read aloud, so the transducer is
    // chosen.
    EXPECT_EQ(app->model(ModuleKind::readAloud)->name, QStringLiteral("d-zipformer"));
}

TEST_F(AppStateTest, CompleteSetupSetsInstalledModelsAndTheLocalProfileAndSavesOnce)
{
    struct Case {
        std::optional<QString> asr;
        std::optional<QString> llm;
        // Whether the recogniser named above should end up in the configuration, which it does
        // just when it is installed.
        bool asrSet;
    };
    const Case cases[] = {
        {QStringLiteral("zipformer"), QStringLiteral("MiniCPM5-2B-Q8_0.gguf"), true},
        {QStringLiteral("not-installed"), std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Deletes the whole temporary folder, so each case begins as a first start with no
        // configuration or models left from the one before.
        tmp.remove();
        const auto app = makeState();
        // The model arrives after start-up, as a setup download would.
        makeModel(configDir() + QStringLiteral("/models"), QStringLiteral("zipformer"), transducer);
        FieldLog<AppState> spy(*app);
        // A copy for comparison: whatever the setup does not set must keep this value.
        const AppConfig before = app->config();
        app->completeSetup(c.asr, c.llm);
        EXPECT_TRUE(app->config().setupCompleted);
        // Several settings may change, but they have to arrive as one assignment; one per setting
        // would raise the count.
        EXPECT_EQ(spy.count(AppState::Field::Config), 1);
        // The model came after the scan at start, so completeSetup must have scanned again.
        // Otherwise the chosen recogniser would pass for not installed.
        EXPECT_EQ(app->availableModels().size(), 1);
        // The choice applies to every module. With "not-installed" or no choice at all, each keeps
        // the model name it had.
        for (ModuleKind m : moduleKind::allCases())
            EXPECT_EQ(app->config()[m].asrModel, c.asrSet ? c.asr : before[m].asrModel);
        const QString localID = QString::fromUtf16(LocalLLM::profileID);
        for (const LLMProfile &p : app->config().llmProfiles) {
            if (p.id == localID) {
                // Finds the same profile as it was before the setup, because without a chosen
                // language model its model name must be unchanged.
                const auto old = std::find_if(before.llmProfiles.cbegin(), before.llmProfiles.cend(),
                                              [&](const LLMProfile &b) { return b.id == localID; });
                EXPECT_EQ(p.model, c.llm ? *c.llm : old->model);
            }
        }
        EXPECT_TRUE(QFileInfo::exists(configFile()));
    }
}

TEST(SidebarItemTest, AllListsSevenEntriesWithHistoryFifth)
{
    const QList<SidebarItem> &all = SidebarItem::all();
    ASSERT_EQ(all.size(), 7);
    const QStringList labels = [&] {
        QStringList l;
        for (const SidebarItem &i : all)
            l << i.label();
        return l;
    }();
    // The order is part of the check, as the entries below are picked by index; index 4 is the
    // fifth entry.
    EXPECT_EQ(labels,
              (QStringList{"每日朗诵", "复述练习", "口述练习", "练习日历", "历史记录", "题库管理", "在线题库"}));
    EXPECT_EQ(all[4], SidebarItem::history());
    EXPECT_EQ(all[2].symbol(), QStringLiteral("square.and.pencil"));
    EXPECT_EQ(all[6].symbol(), QStringLiteral("icloud.and.arrow.down"));
    EXPECT_NE(SidebarItem::module(ModuleKind::retell), SidebarItem::module(ModuleKind::diary));
    // Built by hand with a module that means nothing for the bank. Entries that compare equal must
    // hash alike, or lookups in a hash would miss them.
    EXPECT_EQ(qHash(SidebarItem::bank()), qHash(SidebarItem{SidebarItem::Kind::bank, ModuleKind::diary}));
}

} // namespace
} // namespace lark::test
