// Adding, removing and editing LLM profiles through the application state,
// the local model picker's entries and the clear-text key check.
#include "AppStateFixture.h"

#include "config/BuiltinProfile.h"
#include "state/ProfileEditing.h"
#include "support/FieldLog.h"

#include <QSignalSpy>
#include <QUuid>

namespace lark::test {
namespace {

// Address and model are the same for every profile made here, so tests tell them apart by id and
// name. The key is empty unless given.
LLMProfile cloud(const QString &id, const QString &name, const QString &key = QString())
{
    return LLMProfile(id, name, QStringLiteral("https://api.example.com/v1"), key, QStringLiteral("m"));
}

class ProfileEditingTest : public AppStateFixture {
protected:
    std::unique_ptr<AppState> state = makeState();

    // Replaces the whole list, so a test can start over with new profiles halfway through.
    void setProfiles(QList<LLMProfile> profiles)
    {
        state->updateConfig([&profiles](AppConfig &c) { c.llmProfiles = profiles; });
    }
    QStringList names() const
    {
        QStringList result;
        for (const LLMProfile &p : state->config().llmProfiles)
            result << p.name;
        return result;
    }
    // Reads the file anew on each call, so it shows what has been saved and not what the state
    // holds in memory. It is empty if the file cannot be opened.
    QString fileText() const
    {
        QFile f(configFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(ProfileEditingTest, NewProfilesHaveTheirValues)
{
    // The number in the name is the count of existing profiles plus one: 0 gives 档案 1 and 3 gives
    // 档案 4.
    for (int before : {0, 1, 3}) {
        SCOPED_TRACE(before);
        const LLMProfile p = ProfileEditing::newCloudProfile(QList<LLMProfile>(before, cloud("x", "x")));
        EXPECT_EQ(p.name, QStringLiteral("档案 ") + QString::number(before + 1));
        // fromString() gives a null UUID for text that is not one, so this checks the form of the
        // id.
        EXPECT_FALSE(QUuid::fromString(p.id).isNull()) << p.id.toStdString();
        EXPECT_EQ(p, LLMProfile(p.id, p.name, "", "", "")); // stream on, local and thinking off
    }
    EXPECT_NE(ProfileEditing::newCloudProfile({}).id, ProfileEditing::newCloudProfile({}).id);

    // With no model files there is still a default file name, and the profile's name is that file
    // without its .gguf ending.
    const LLMProfile none = ProfileEditing::newLocalProfile({});
    EXPECT_EQ(none.name, QStringLiteral("本地 · MiniCPM5-2B-Q8_0"));
    EXPECT_EQ(none.model, QStringLiteral("MiniCPM5-2B-Q8_0.gguf"));
    EXPECT_TRUE(none.local && none.stream && !none.thinking);
    EXPECT_TRUE(none.baseURL.isEmpty() && none.apiKey.isEmpty());
    // The built-in profile's id is refused by canRemove(), so a new local profile must have one of
    // its own.
    EXPECT_NE(none.id, QStringLiteral("builtin-local"));

    // The first file of the list is taken as it stands: a.gguf would come first by name and is
    // also the smaller one.
    const LLMProfile first = ProfileEditing::newLocalProfile({{"Qwen3-4B-Q4_K_M.gguf", 10}, {"a.gguf", 5}});
    EXPECT_EQ(first.model, QStringLiteral("Qwen3-4B-Q4_K_M.gguf"));
    EXPECT_EQ(first.name, QStringLiteral("本地 · Qwen3-4B-Q4_K_M"));
}

TEST_F(ProfileEditingTest, AddAndRemoveKeepCountingAndSelectTheFirstRemaining)
{
    setProfiles({LocalLLM::profile(), cloud("A", "甲"), cloud("B", "乙")});
    const QString fourth = ProfileEditing::add(*state);
    EXPECT_EQ(names(), (QStringList{"内置本地模型", "甲", "乙", "档案 4"}));
    EXPECT_EQ(state->config().llmProfiles.last().id, fourth);
    EXPECT_TRUE(fileText().contains(fourth)); // saved at once

    // remove() returns the id to select next, which is the first profile left.
    EXPECT_EQ(ProfileEditing::remove(*state, QStringLiteral("A")), QStringLiteral("builtin-local"));
    // After the removal three profiles are left, so the count gives 3 + 1 = 4 a second time. Only
    // the ids tell the two apart.
    ProfileEditing::add(*state);
    EXPECT_EQ(names(), (QStringList{"内置本地模型", "乙", "档案 4", "档案 4"})); // names may repeat

    // Every profile of a repeated id goes; the others keep their order.
    setProfiles({cloud("A", "1"), cloud("B", "2"), cloud("A", "3"), cloud("C", "4")});
    EXPECT_EQ(ProfileEditing::remove(*state, QStringLiteral("A")), QStringLiteral("B"));
    EXPECT_EQ(names(), (QStringList{"2", "4"}));
    // Nothing selected removes nothing and selects the first.
    EXPECT_EQ(ProfileEditing::remove(*state, std::nullopt), QStringLiteral("B"));
    EXPECT_EQ(names().size(), 2);
    ProfileEditing::remove(*state, QStringLiteral("B"));
    // Removing the last profile leaves nothing to select, hence nullopt.
    EXPECT_EQ(ProfileEditing::remove(*state, QStringLiteral("C")), std::nullopt);
    EXPECT_TRUE(state->config().llmProfiles.isEmpty());

    const QString local = ProfileEditing::addLocal(*state, {});
    EXPECT_EQ(ProfileEditing::find(state->config(), local)->model, QStringLiteral("MiniCPM5-2B-Q8_0.gguf"));
}

TEST_F(ProfileEditingTest, OnlyARealSelectionOtherThanTheBuiltInProfileCanBeRemoved)
{
    // The answer depends on the id alone: no configuration is passed in, and no profile A has been
    // set up here.
    EXPECT_FALSE(ProfileEditing::canRemove(std::nullopt));
    EXPECT_FALSE(ProfileEditing::canRemove(QStringLiteral("builtin-local")));
    EXPECT_TRUE(ProfileEditing::canRemove(QStringLiteral("A")));
}

TEST_F(ProfileEditingTest, EditChangesTheFirstProfileOfTheIdAndSaves)
{
    setProfiles({cloud("A", "1"), cloud("A", "2")});
    // The log starts after setProfiles(), so it counts only the notices of the edits.
    test::FieldLog<AppState> spy(*state);
    ProfileEditing::edit(*state, QStringLiteral("A"), [](LLMProfile &p) { p.model = QStringLiteral("新模型"); });
    EXPECT_EQ(state->config().llmProfiles.at(0).model, QStringLiteral("新模型"));
    EXPECT_EQ(state->config().llmProfiles.at(1).model, QStringLiteral("m"));
    EXPECT_TRUE(fileText().contains(QStringLiteral("新模型")));
    EXPECT_EQ(spy.size(), 1);

    // A profile removed meanwhile (say by another window) is not brought back.
    ProfileEditing::edit(*state, QStringLiteral("gone"), [](LLMProfile &p) { p.name = QStringLiteral("x"); });
    // An unknown id changes nothing and announces nothing: the count stays at the one notice of
    // the first edit.
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(names(), (QStringList{"1", "2"}));
}

TEST_F(ProfileEditingTest, KeysLiveInTheKeyringAndAreWrittenOnlyWhenChanged)
{
    const QString id = ProfileEditing::add(*state);
    // Counted from here, so that whatever add() wrote does not matter to the checks below.
    const int writes = keys->writes;
    ProfileEditing::edit(*state, id, [](LLMProfile &p) { p.apiKey = QStringLiteral("sk-secret-1"); });
    EXPECT_EQ(keys->items.value(id), QStringLiteral("sk-secret-1"));
    EXPECT_EQ(keys->writes, writes + 1);
    // Each of these edits changes the configuration but not the key, so the keyring must not be
    // written again for every typed letter.
    for (const char *model : {"d", "de", "dee"}) // typing in another field
        ProfileEditing::edit(*state, id, [model](LLMProfile &p) { p.model = QString::fromUtf8(model); });
    state->updateConfig([](AppConfig &c) { c.fontSize = 21; });
    EXPECT_EQ(keys->writes, writes + 1);
    // The common beginning of both test keys is searched for, so the file may not hold even part
    // of one.
    EXPECT_FALSE(fileText().contains(QStringLiteral("sk-secret")));

    ProfileEditing::edit(*state, id, [](LLMProfile &p) { p.apiKey = QStringLiteral("sk-secret-2"); });
    EXPECT_EQ(keys->writes, writes + 2);
    EXPECT_EQ(keys->items.value(id), QStringLiteral("sk-secret-2"));

    // Removing the profile also removes its key, which would otherwise stay in the keyring under
    // an id nobody uses.
    ProfileEditing::remove(*state, id);
    EXPECT_FALSE(keys->items.contains(id));
}

TEST_F(ProfileEditingTest, LocalPickerEntries)
{
    // The first size is above 2147483647, the largest signed 32-bit number, so it comes out right
    // only if it stays 64 bits wide throughout.
    const QList<LocalLLMFile> files{{"a.gguf", 2679710688}, {"b.gguf", 1000}};
    // A plain formatter passed in by the test, so the expected labels do not depend on how the
    // application writes sizes: 1000 becomes 1000 B.
    const auto size = [](qint64 n) { return QString::number(n) + QStringLiteral(" B"); };
    using Choice = ProfileEditing::LocalModelChoice;
    // An installed model is listed once, in its usual place. A chosen model that is not among the
    // files gets an entry of its own at the top, so the picker can still show the current value.
    // An empty model gets 未选择 there in the same way.
    const struct {
        const char *model;
        QList<LocalLLMFile> files;
        QList<Choice> expected;
    } cases[] = {
        {"b.gguf", files, {{"a.gguf", "a.gguf（2679710688 B）"}, {"b.gguf", "b.gguf（1000 B）"}}},
        {"gone.gguf",
         files,
         {{"gone.gguf", "gone.gguf（未安装）"}, {"a.gguf", "a.gguf（2679710688 B）"}, {"b.gguf", "b.gguf（1000 B）"}}},
        {"", files, {{"", "未选择"}, {"a.gguf", "a.gguf（2679710688 B）"}, {"b.gguf", "b.gguf（1000 B）"}}},
        {"", {}, {{"", "未选择"}}},
        {"x.gguf", {}, {{"x.gguf", "x.gguf（未安装）"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(ProfileEditing::localModelChoices(QString::fromUtf8(c.model), c.files, size), c.expected);
    }
}

TEST_F(ProfileEditingTest, AKeyForAnUnencryptedRemoteAddressIsFlagged)
{
    const struct {
        const char *baseURL;
        const char *key;
        bool flagged;
    } cases[] = {
        {"http://api.example.com/v1", "sk", true},   {" HTTP://Api.Example.com/v1 ", "sk", true},
        {"http://10.0.0.5:8000/v1", "sk", true},     {"http://api.example.com/v1", "", false},
        {"https://api.example.com/v1", "sk", false}, {"http://127.0.0.1:11434/v1", "sk", false},
        {"http://127.8.9.1/v1", "sk", false},        {"http://localhost:11434/v1", "sk", false},
        {"http://[::1]:8080/v1", "sk", false},       {"", "sk", false},
        {"api.example.com/v1", "sk", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baseURL);
        LLMProfile p = cloud("A", "a", QString::fromUtf8(c.key));
        p.baseURL = QString::fromUtf8(c.baseURL);
        EXPECT_EQ(ProfileEditing::sendsKeyInClear(p), c.flagged);
    }
}

} // namespace
} // namespace lark::test
