/*
 * Exercises saving and loading the settings file while the API keys are kept apart in a keyring,
 * here a fake held in memory. Each test shares one fake among all its stores, so a second store on
 * the same folder stands for the next run of the program. Saving writes the file and then brings
 * the keyring into line, and loading puts the two together again. Much of the weight lies on
 * keyring failures: a key must not be lost, deleted by mistake or written to the file without
 * notice.
 */
#include "storage/ConfigStore.h"
#include "support/ConfigFixtures.h"
#include "support/FakeAPIKeyStore.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lark;
using lark::test::expectEqualButFeedIds;
using lark::test::FakeAPIKeyStore;
using lark::test::writeFileBytes;

namespace {

// What tells a file left alone from one written again: content, inode (an
// atomic write replaces the file) and modification time.
struct FileState {
    QByteArray bytes;
    // Catches a rewrite with identical bytes, which the content alone would not show.
    ino_t inode = 0;
    QDateTime modified;
    friend bool operator==(const FileState &, const FileState &) = default;
};

FileState stateOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    // Zeroed first, so a failed stat() yields inode 0 instead of leftover memory.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {f.readAll(), st.st_ino, QFileInfo(path).lastModified()};
}

QJsonObject readJson(const QString &path)
{
    return json::readObjectFile(path);
}

// The name is derived from the id because the warnings name profiles by it: "A" becomes 档案 A. An
// empty key stands for a profile that has none.
LLMProfile cloud(const char *id, const char *key)
{
    return LLMProfile(QString::fromUtf8(id), QStringLiteral("档案 ") + QString::fromUtf8(id),
                      QStringLiteral("https://api.example/v1"), QString::fromUtf8(key), QStringLiteral("m"));
}

class ConfigStoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Shared with every store the test makes, so a test can look into the keyring or break it
    // while a store is in use.
    std::shared_ptr<FakeAPIKeyStore> keys = std::make_shared<FakeAPIKeyStore>();
    // Two levels below the temporary folder, and neither exists at first, so a save has to create
    // both.
    QString dir() const { return tmp.filePath(QStringLiteral("support/Voxlark")); }
    // Returns a new store each time, with no memory of earlier loads and saves. Tests that depend
    // on that memory keep one in a variable.
    ConfigStore store() const { return ConfigStore(dir(), keys, tmp.filePath(QStringLiteral("docs/voxlark"))); }
    QString file() const { return dir() + QStringLiteral("/config.json"); }
};

} // namespace

TEST_F(ConfigStoreTest, MissingOrDamagedFilesLoadAsDefaultsAndStayUntouched)
{
    ConfigStore s = store();
    expectEqualButFeedIds(s.load(), AppConfig());
    // Loading alone must create neither the file nor its folder.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(QDir(dir()).exists());

    // Covers empty, cut-off and non-text content, valid JSON that is no object, and fields of the
    // wrong type. One bad field rejects the whole file: the cut-off text has a readable user list,
    // yet none of it is used. The last entry holds a usable key beside a bad "stream", so it shows
    // that keys are moved only after everything has decoded.
    const char *damaged[] = {
        "",
        "{",
        "garbage \x01\xff",
        R"({"schemaVersion": 2, "users": ["甲"], "fontSize": 3)",
        "[]",
        "null",
        R"({"fontSize": "26"})",
        R"({"llmProfiles": [{"id": "A", "apiKey": "sk-in-bad-file", "stream": "no"}]})",
    };
    for (const char *text : damaged) {
        writeFileBytes(file(), QByteArray(text));
        // Taken anew for each text, as writing the text changes the file itself.
        const FileState before = stateOf(file());
        expectEqualButFeedIds(s.load(), AppConfig());
        EXPECT_EQ(stateOf(file()), before) << text;
    }
    EXPECT_TRUE(keys->items.isEmpty()); // nothing from a damaged file reaches the keyring
}

TEST_F(ConfigStoreTest, SaveThenLoadGivesTheSameConfiguration)
{
    ConfigStore s = store();
    AppConfig c;
    c.users = {QStringLiteral("甲")};
    c.currentUser = QStringLiteral("甲");
    c.setupCompleted = true;
    c.modelsDirectory = QStringLiteral("/data/models/asr");
    c.hfMirror = QStringLiteral("https://hf-mirror.com/");
    c.voiceProcessing = true;
    c.llmProfiles.prepend(cloud("A", "sk-a"));
    c.llmProfiles.append(cloud("B", ""));
    c.polish.llmProfileID = QStringLiteral("A");

    const ConfigSaveResult result = s.save(c);
    EXPECT_TRUE(result.warning.isEmpty());
    EXPECT_TRUE(result.keysNotStored.isEmpty());
    // Profile B has an empty key and so gets no item, not an item with an empty value.
    EXPECT_EQ(keys->items, (QMap<QString, QString>{{"A", "sk-a"}}));

    expectEqualButFeedIds(s.load(), c);
    expectEqualButFeedIds(store().load(), c); // a new run reads the same
}

TEST_F(ConfigStoreTest, FileIsIndentedSortedUnescapedAndKeyFree)
{
    ConfigStore s = store();
    AppConfig c;
    c.storageDirectory = QStringLiteral("/home/u/Documents/voxlark");
    c.llmProfiles.prepend(cloud("A", "sk-very-secret"));
    s.save(c);
    // Each save replaces the file as a whole (a new file renamed over the old
    // one), so a reader never sees half of it.
    const ino_t first = stateOf(file()).inode;
    s.save(c);
    // The configuration is the same both times, so even an unchanged save replaces the file. The
    // inodes must differ because the old and the new file exist side by side until the rename.
    EXPECT_NE(stateOf(file()).inode, first);

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("\"storageDirectory\": \"/home/u/Documents/voxlark\""));
    // Slashes are legal in JSON without a backslash, and leaving them bare keeps paths readable
    // for someone who edits the file.
    EXPECT_FALSE(bytes.contains("\\/"));
    EXPECT_FALSE(bytes.contains("apiKey"));
    EXPECT_FALSE(bytes.contains("sk-very-secret"));

    // Keys in text order at the top level and inside the first profile.
    auto keysAt = [&](const QString &indent) {
        QStringList keys;
        // The quote must follow the indent directly, so deeper lines, which have more spaces
        // there, do not match. The multiline option lets ^ match at each line and not just at the
        // start of the text.
        const QRegularExpression re(QStringLiteral("^") + indent + QStringLiteral("\"([^\"]+)\":"),
                                    QRegularExpression::MultilineOption);
        for (auto it = re.globalMatch(QString::fromUtf8(bytes)); it.hasNext();)
            keys << it.next().captured(1);
        return keys;
    };
    const QStringList top = keysAt(QStringLiteral("    "));
    // Adding or removing a top-level setting that is written by default changes this number.
    EXPECT_EQ(top.size(), 19);
    QStringList sorted = top;
    sorted.sort();
    EXPECT_EQ(top, sorted);
    // Twelve spaces are three levels of four: the top object, the profile array and the profile.
    // Later profiles have their keys at the same depth, so the list is cut after the first seven.
    const QStringList profileKeys = keysAt(QStringLiteral("            ")).mid(0, 7);
    EXPECT_EQ(profileKeys, (QStringList{"baseURL", "id", "local", "model", "name", "stream", "thinking"}));
}

TEST_F(ConfigStoreTest, SaveCreatesMissingFoldersAndFailsCleanlyOnUnwritableFile)
{
    ConfigStore s = store();
    EXPECT_NO_THROW(s.save(AppConfig()));
    EXPECT_TRUE(QFile::exists(file()));

    // A folder where the file should be: the write fails, and nothing the
    // old file still refers to is removed from the keyring.
    AppConfig withKey;
    withKey.llmProfiles.prepend(cloud("A", "sk-a"));
    s.save(withKey);
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir().mkpath(file()));
    // The configuration being saved no longer has profile A, so a successful save would delete its
    // key. The write has to come before that deletion, or a failed save would leave a profile
    // without its key.
    EXPECT_THROW(s.save(AppConfig()), FileError);
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-a"));

    // Its folder lies below config.json, which is turned into a plain file next. The folder then
    // cannot be created, a different failure from the unwritable file above.
    ConfigStore blocked(tmp.filePath(QStringLiteral("support/Voxlark/config.json/sub")), keys);
    ASSERT_TRUE(QDir().rmdir(file()));
    writeFileBytes(file(), "{}");
    EXPECT_THROW(blocked.save(AppConfig()), FileError);
}

TEST_F(ConfigStoreTest, DeletedProfilesLoseTheirKeyringItems)
{
    ConfigStore s = store();
    AppConfig c;
    // Replaces the whole list, default profiles included, so the keyring can be compared with
    // exactly these two.
    c.llmProfiles = {cloud("A", "sk-a"), cloud("B", "sk-b")};
    s.save(c);
    c.llmProfiles.removeFirst();
    s.save(c);
    EXPECT_EQ(keys->items, (QMap<QString, QString>{{"B", "sk-b"}}));

    // A removal the keyring refuses is tried again at the next save.
    c.llmProfiles.removeFirst();
    keys->unavailable = true;
    // The refusal does not throw. The settings file no longer mentions B after this save, so the
    // store itself has to remember that an item is left to remove.
    s.save(c);
    EXPECT_TRUE(keys->items.contains("B"));
    keys->unavailable = false;
    s.save(c);
    EXPECT_TRUE(keys->items.isEmpty());
}

TEST_F(ConfigStoreTest, AnEmptyKeyRemovesTheItem)
{
    ConfigStore s = store();
    keys->items.insert("A", "sk-old");
    writeFileBytes(file(), R"({"schemaVersion": 2, "llmProfiles": [{"id": "A"}]})");
    AppConfig c = s.load();
    EXPECT_EQ(c.llmProfiles.first().apiKey, QStringLiteral("sk-old"));
    // The key was read successfully before, so an empty one now means that the user cleared it.
    // After a failed read an empty key must not be taken that way.
    c.llmProfiles.first().apiKey.clear();
    s.save(c);
    EXPECT_FALSE(keys->items.contains("A"));
    EXPECT_EQ(s.load().llmProfiles.first().apiKey, QString());
}

TEST_F(ConfigStoreTest, LegacyKeyMovesIntoTheKeyringAndOutOfTheFile)
{
    // The second profile has no id, but a keyring item needs one to be found by. Loading therefore
    // makes one up and must write it to the file, or the next run would make up another and lose
    // sight of the key.
    writeFileBytes(file(), R"({"schemaVersion": 2, "hfMirror": "m", "futureKey": [1, 2],
        "llmProfiles": [{"id": "A", "name": "云", "apiKey": "sk-legacy"}, {"name": "无 id", "apiKey": "sk-2"}]})");
    ConfigStore s = store();
    const AppConfig c = s.load();
    EXPECT_EQ(c.llmProfiles.at(0).apiKey, QStringLiteral("sk-legacy"));
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-legacy"));
    const QString freshID = c.llmProfiles.at(1).id;
    EXPECT_EQ(keys->items.value(freshID), QStringLiteral("sk-2"));

    // The load did this rewrite on its own, with no save in between. The unknown "futureKey" has
    // to survive it.
    const QJsonObject rewritten = readJson(file());
    EXPECT_FALSE(json::serialize(rewritten).contains("apiKey"));
    EXPECT_EQ(rewritten.value("futureKey"), QJsonArray({1, 2})); // nothing else changes
    EXPECT_EQ(rewritten.value("hfMirror"), QJsonValue("m"));
    EXPECT_EQ(rewritten.value("llmProfiles").toArray().at(1).toObject().value("id"), QJsonValue(freshID));

    const AppConfig again = store().load();
    EXPECT_EQ(again.llmProfiles.at(0).apiKey, QStringLiteral("sk-legacy"));
    EXPECT_EQ(again.llmProfiles.at(1).id, freshID);
    EXPECT_EQ(again.llmProfiles.at(1).apiKey, QStringLiteral("sk-2"));
}

TEST_F(ConfigStoreTest, LegacyKeyStaysInTheFileWhileTheKeyringIsAway)
{
    const QByteArray text = R"({"schemaVersion": 2, "llmProfiles": [{"id": "A", "apiKey": "sk-legacy"}]})";
    writeFileBytes(file(), text);
    keys->unavailable = true;
    ConfigStore s = store();
    AppConfig c = s.load();
    EXPECT_EQ(c.llmProfiles.first().apiKey, QStringLiteral("sk-legacy"));
    // The load itself says so, once, for the caller to tell the user.
    EXPECT_EQ(s.loadResult().keysNotStored, QStringList{c.llmProfiles.first().name});
    EXPECT_TRUE(s.loadResult().warning.contains(QStringLiteral("仍留在原来的配置文件中")))
        << s.loadResult().warning.toStdString();
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte for byte the same: with the key not yet in the keyring, the file holds the only lasting
    // copy and is not touched.
    EXPECT_EQ(f.readAll(), text);
    f.close();

    c.fontSize = 30;
    const ConfigSaveResult result = s.save(c);
    EXPECT_FALSE(result.warning.isEmpty());
    const QJsonObject saved = readJson(file());
    EXPECT_EQ(saved.value("fontSize").toDouble(), 30);
    // A key that was already in the file stays there until the keyring takes it. A newly typed key
    // is treated differently and is never put into the file.
    EXPECT_EQ(saved.value("llmProfiles").toArray().first().toObject().value("apiKey"), QJsonValue("sk-legacy"));
    EXPECT_EQ(store().load().llmProfiles.first().apiKey, QStringLiteral("sk-legacy")); // nothing lost

    keys->unavailable = false;
    // The same store and configuration as before: the move is tried again at each save, and the
    // key leaves the file once the keyring has it.
    EXPECT_TRUE(s.save(c).warning.isEmpty());
    EXPECT_FALSE(json::serialize(readJson(file())).contains("apiKey"));
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-legacy"));
    // The load result describes the latest load, so the earlier notice must not linger.
    s.load();
    EXPECT_TRUE(s.loadResult().keysNotStored.isEmpty());
    EXPECT_TRUE(s.loadResult().warning.isEmpty());
}

TEST_F(ConfigStoreTest, AFailedReadNeverDeletesTheStoredKey)
{
    keys->items.insert("A", "sk-stored");
    writeFileBytes(file(), R"({"schemaVersion": 2, "llmProfiles": [{"id": "A"}, {"id": "B"}]})");
    // The keyring still accepts writes and deletions, so the saves below could really destroy the
    // stored key.
    keys->readsFail = true;
    ConfigStore s = store();
    AppConfig c = s.load();
    EXPECT_EQ(c.llmProfiles.first().apiKey, QString());

    keys->readsFail = false;
    s.save(c);
    // The second save checks that the first did not record the empty key as the known state, which
    // would make a later save act on it.
    s.save(c);
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-stored"));
    EXPECT_EQ(keys->deletes, 0); // no profile could be read, so none is cleared

    // A key that is not empty can only be a deliberate change, so it is written although the old
    // one was never read.
    c.llmProfiles.first().apiKey = QStringLiteral("sk-new"); // typed in by the user
    s.save(c);
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-new"));

    keys->unavailable = true; // no Secret Service at all: the same holds
    ConfigStore other = store();
    AppConfig d = other.load();
    EXPECT_EQ(d.llmProfiles.first().apiKey, QString());
    other.save(d);
    keys->unavailable = false;
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-new"));
}

TEST_F(ConfigStoreTest, WithoutAKeyringNewKeysLiveForThisRunOnly)
{
    keys->unavailable = true;
    ConfigStore s = store();
    AppConfig c = s.load();
    c.llmProfiles.prepend(cloud("A", "sk-typed"));
    c.fontSize = 20;
    ConfigSaveResult result;
    ASSERT_NO_THROW(result = s.save(c));
    // Profiles are reported by name, since the text is meant for the user, who may never have seen
    // an id.
    EXPECT_EQ(result.keysNotStored, QStringList{"档案 A"});
    EXPECT_TRUE(result.warning.contains(QStringLiteral("档案 A")));
    EXPECT_TRUE(result.warning.contains(QStringLiteral("本次运行")));
    // The keyring's own error text is not for the learner.
    EXPECT_FALSE(result.warning.contains(QStringLiteral("测试中不可用")));

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The rest of the settings are still saved, as the new font size shows. Only the key is held
    // back.
    EXPECT_FALSE(bytes.contains("sk-typed"));
    EXPECT_TRUE(bytes.contains("\"fontSize\": 20"));

    EXPECT_EQ(s.load().llmProfiles.first().apiKey, QStringLiteral("sk-typed")); // same run
    EXPECT_EQ(store().load().llmProfiles.first().apiKey, QString());            // next run

    keys->unavailable = false; // the keyring comes back during the run
    // The configuration is unchanged, yet the key is written now, because the store had not
    // counted it as stored.
    EXPECT_TRUE(s.save(c).warning.isEmpty());
    EXPECT_EQ(keys->items.value("A"), QStringLiteral("sk-typed"));
}

TEST_F(ConfigStoreTest, TheKeyringIsWrittenOnlyWhenAKeyChanges)
{
    keys->items.insert("A", "sk-a");
    writeFileBytes(file(), R"({"schemaVersion": 2, "llmProfiles": [{"id": "A"}, {"id": "B"}]})");
    ConfigStore s = store();
    // Loading also tells the store what the keyring holds. Without that, the first save would have
    // to write A again and delete B to be sure.
    AppConfig c = s.load();
    // Saved as read, then again and again as every keystroke does: the
    // keyring already holds these keys (A's, and none for B).
    for (int i = 0; i < 3; ++i) {
        c.fontSize = 16 + i;
        s.save(c);
    }
    EXPECT_EQ(keys->writes, 0);
    EXPECT_EQ(keys->deletes, 0);

    // The counts add up over the steps and are not per step. Each key is compared with the one
    // last stored, not with the one first loaded, so going back to "sk-a" is a third write.
    // Clearing A is one deletion and no write, and staying empty adds nothing.
    const struct {
        const char *step;
        const char *keyA;
        const char *keyB;
        int writes;
        int deletes;
    } steps[] = {
        {"A typed", "sk-a2", "", 1, 0},     {"same again", "sk-a2", "", 1, 0},
        {"B typed", "sk-a2", "sk-b", 2, 0}, {"A back to its first key", "sk-a", "sk-b", 3, 0},
        {"A cleared", "", "sk-b", 3, 1},    {"A still empty", "", "sk-b", 3, 1},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        c.llmProfiles[0].apiKey = QString::fromUtf8(step.keyA);
        c.llmProfiles[1].apiKey = QString::fromUtf8(step.keyB);
        s.save(c);
        EXPECT_EQ(keys->writes, step.writes);
        EXPECT_EQ(keys->deletes, step.deletes);
        EXPECT_EQ(keys->items.value("A"), QString::fromUtf8(step.keyA));
        EXPECT_EQ(keys->items.value("B"), QString::fromUtf8(step.keyB));
    }

    // A new profile with no key removes whatever an earlier item of its id
    // held, once.
    keys->items.insert("C", "sk-stale");
    c.llmProfiles.append(cloud("C", ""));
    s.save(c);
    s.save(c);
    EXPECT_FALSE(keys->items.contains("C"));
    // One deletion from clearing A and one for C. The second save adds none.
    EXPECT_EQ(keys->deletes, 2);

    // A write the keyring refused is offered again at the next save, and
    // only until it is taken.
    keys->unavailable = true;
    c.llmProfiles[1].apiKey = QStringLiteral("sk-b2");
    EXPECT_FALSE(s.save(c).warning.isEmpty());
    keys->unavailable = false;
    EXPECT_TRUE(s.save(c).warning.isEmpty());
    EXPECT_EQ(keys->items.value("B"), QStringLiteral("sk-b2"));
    // Taken after the retry succeeded, so the next save shows that a key once accepted is not
    // offered again.
    const int writes = keys->writes;
    s.save(c);
    EXPECT_EQ(keys->writes, writes);

    // A profile removed and its item gone: the id is forgotten, so a profile
    // of that id added back stores its key again.
    const LLMProfile b = c.llmProfiles.takeAt(1);
    s.save(c);
    EXPECT_FALSE(keys->items.contains("B"));
    // The key is the same as before the removal. If the store still remembered it as stored, this
    // save would skip the write and the profile would have no key in the next run.
    c.llmProfiles.append(b);
    s.save(c);
    EXPECT_EQ(keys->items.value("B"), QStringLiteral("sk-b2"));
}

TEST_F(ConfigStoreTest, DataFolders)
{
    const ConfigStore s = store();
    const QString home = QDir::homePath();
    const QString defaultRoot = tmp.filePath(QStringLiteral("docs/voxlark"));
    struct Case {
        std::optional<QString> setting;
        QString storage;
        QString models;
    };
    // A blank setting, even one made of tabs or the wide space U+3000, counts as none. A tilde
    // stands for the home folder only at the start: "/a/~/b" is kept as it is. Without a setting
    // the models go below the configuration folder, not below the storage folder.
    const Case cases[] = {
        {std::nullopt, defaultRoot, dir() + "/models"},
        {QStringLiteral("~/Data/lark"), home + "/Data/lark", home + "/Data/lark"},
        {QStringLiteral("~"), home, home},
        {QStringLiteral("/srv/lark"), "/srv/lark", "/srv/lark"},
        {QStringLiteral(""), defaultRoot, dir() + "/models"},
        {QStringLiteral(" \t\u3000"), defaultRoot, dir() + "/models"},
        {QStringLiteral("/a/~/b"), "/a/~/b", "/a/~/b"},
    };
    for (const Case &c : cases) {
        AppConfig config;
        config.storageDirectory = c.setting;
        config.modelsDirectory = c.setting;
        EXPECT_EQ(s.storageDirectory(config), c.storage) << c.setting.value_or("(none)").toStdString();
        EXPECT_EQ(s.modelsDirectory(config), c.models) << c.setting.value_or("(none)").toStdString();
    }
    AppConfig elsewhere;
    elsewhere.storageDirectory = QStringLiteral("/elsewhere");
    // Moving the storage folder does not take the models along; they follow their own setting.
    EXPECT_EQ(s.modelsDirectory(elsewhere), dir() + "/models");

    // Only the endings are checked, because the part before them depends on the machine and the
    // account running the test.
    EXPECT_TRUE(ConfigStore::defaultDirectory().endsWith("/Voxlark"));
    EXPECT_TRUE(ConfigStore::defaultStorageDirectory().endsWith("/voxlark"));
    EXPECT_EQ(s.configURL(), dir() + "/config.json");
}
