/*
 * Checks how a whole configuration is decoded from JSON, queried in memory and encoded again. The
 * decoding tests pass small JSON objects through AppConfig::fromJson and compare the part under
 * test with literals or a table of expected results. Three outcomes are kept apart: a missing key
 * takes its default, a well-formed value is kept, and a wrong type makes the whole decoding throw
 * DecodeError. The later tests build an AppConfig directly and follow module and profile lookups,
 * the round trip through toJson, and equality. Default feeds get new ids per configuration, so
 * whole configurations are compared with expectEqualButFeedIds.
 */
#include "config/AppConfig.h"
#include "config/DefaultPrompts.h"
#include "llm/LocalLLM.h"
#include "support/ConfigFixtures.h"
#include "util/Ids.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::expectEqualButFeedIds;
using lark::test::jsonObject;

namespace {

// Reduces feeds to their names in list order, so one comparison covers content and order without
// touching the ids, which vary between configurations.
QStringList feedNames(const QList<NewsFeed> &feeds)
{
    QStringList out;
    for (const NewsFeed &f : feeds)
        out << f.name;
    return out;
}

// Keeps order and duplicates, so the expected lists can show where the builtin profile lands and
// that repeated ids are not merged.
QStringList profileIDs(const QList<LLMProfile> &profiles)
{
    QStringList out;
    for (const LLMProfile &p : profiles)
        out << p.id;
    return out;
}

} // namespace

// Comparing with AppConfig() alone would miss a default changed in both places, so the literals
// below pin the values themselves.
TEST(AppConfig, EmptyObjectGivesEveryDefault)
{
    const AppConfig c = AppConfig::fromJson({});
    expectEqualButFeedIds(c, AppConfig());
    EXPECT_EQ(c.schemaVersion, 2);
    EXPECT_FALSE(c.setupCompleted);
    EXPECT_FALSE(c.voiceProcessing);
    EXPECT_EQ(c.fontSize, 26.0);
    EXPECT_TRUE(c.recordingGlow && c.autoUpdate);
    EXPECT_FALSE(c.showPinyin);
    EXPECT_TRUE(c.bankIndexURL.startsWith("https://") && c.bankIndexURL.endsWith("/banks/collections.json"));
    EXPECT_TRUE(c.topicIndexURL.startsWith("https://") && c.topicIndexURL.endsWith("/banks/topics/collections.json"));
    EXPECT_EQ(c.shortcuts, ShortcutConfig());
    EXPECT_EQ(c.polish, PolishConfig());
    EXPECT_EQ(c.report, ReportConfig());
    EXPECT_EQ(feedNames(c.newsFeeds),
              (QStringList{"少数派", "IT之家", "中新网·时政新闻", "中新网·国际新闻", "中新网·社会新闻",
                           "中新网·财经新闻", "中新网·生活", "中新网·健康", "中新网·文娱新闻", "中新网·体育新闻"}));
    for (const NewsFeed &f : c.newsFeeds) {
        EXPECT_TRUE(ids::isUUID(f.id));
        EXPECT_TRUE(f.url.startsWith("https://")) << f.url.toStdString();
        // A feed without a name must still have something to show, so the name is left empty here
        // and only the URL is given.
        EXPECT_EQ(NewsFeed(QString(), f.url).displayName().isEmpty(), false);
    }
    // Two default configurations differ in their feed ids, which is why the comparison at the top
    // of this test leaves the ids out.
    EXPECT_NE(c.newsFeeds.first().id, AppConfig().newsFeeds.first().id);
    ASSERT_EQ(c.llmProfiles.size(), 1);
    EXPECT_EQ(c.llmProfiles.first(), LocalLLM::profile());
    EXPECT_EQ(c.llmProfiles.first().name, QStringLiteral("内置本地模型"));
    EXPECT_EQ(c.modules.keys(), (QList<ModuleKind>{ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary}));
    EXPECT_EQ(c[ModuleKind::readAloud], ModuleConfig(5));
    EXPECT_EQ(c[ModuleKind::retell], ModuleConfig(5, DefaultPrompts::retell()));
    EXPECT_EQ(c[ModuleKind::diary], ModuleConfig(10, DefaultPrompts::diary()));
}

// An explicit boolean wins. When the key is missing or null, setup counts as completed if the file
// has a non-empty user list or a current user. So the user 甲 with setupCompleted false stays
// false, while the same user with null gives true.
TEST(AppConfig, SetupCompletedIsInferredOnlyWhenMissing)
{
    struct Case {
        const char *json;
        bool expected;
    };
    const Case cases[] = {
        {R"({})", false},
        {R"({"users": ["甲"]})", true},
        {R"({"currentUser": "甲"})", true},
        {R"({"users": [], "currentUser": null})", false},
        {R"({"users": ["甲"], "setupCompleted": false})", false},
        {R"({"setupCompleted": true})", true},
        {R"({"users": ["甲"], "setupCompleted": null})", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppConfig::fromJson(jsonObject(c.json)).setupCompleted, c.expected) << c.json;
}

// The stored flag counts from schemaVersion 2 on. A missing or null version is treated like
// version 1, so voiceProcessing falls back to false even where the file says true.
TEST(AppConfig, VoiceProcessingIsReadOnlyFromCurrentFiles)
{
    struct Case {
        const char *json;
        bool expected;
    };
    const Case cases[] = {
        {R"({"voiceProcessing": true})", false},
        {R"({"schemaVersion": 1, "voiceProcessing": true})", false},
        {R"({"schemaVersion": null, "voiceProcessing": true})", false},
        {R"({"schemaVersion": 2, "voiceProcessing": true})", true},
        {R"({"schemaVersion": 3, "voiceProcessing": true})", true},
        {R"({"schemaVersion": 2})", false},
        // An older file's value is not even looked at.
        {R"({"schemaVersion": 1, "voiceProcessing": "yes"})", false},
    };
    for (const Case &c : cases) {
        const AppConfig config = AppConfig::fromJson(jsonObject(c.json));
        EXPECT_EQ(config.voiceProcessing, c.expected) << c.json;
        // The version read only steers the decoding: inputs with 1, 3, null or no version all end
        // up as 2 in memory.
        EXPECT_EQ(config.schemaVersion, 2) << c.json;
    }
}

// One bad member, however deeply nested, must fail the decoding instead of quietly turning into a
// default. Nothing is converted: 2.5 is not a version, 1 is not a boolean and the string "26" is
// not a font size.
TEST(AppConfig, WrongTypesFailTheWholeDecoding)
{
    // The voiceProcessing entry needs schemaVersion 2, since the value is ignored in older files.
    // Some entries fail for a missing nested key rather than a wrong type: the retell module has a
    // duration but no asrOptions. The entry under the name "unknown" shows that even an
    // unrecognised module is decoded and can fail.
    const char *cases[] = {
        R"({"schemaVersion": "2"})",
        R"({"schemaVersion": 2.5})",
        R"({"schemaVersion": 2, "voiceProcessing": "yes"})",
        R"({"fontSize": "26"})",
        R"({"users": "甲"})",
        R"({"users": [1]})",
        R"({"storageDirectory": 1})",
        R"({"currentUser": []})",
        R"({"modelsDirectory": false})",
        R"({"downloadMirror": 0})",
        R"({"hfMirror": {}})",
        R"({"showPinyin": 1})",
        R"({"recordingGlow": "true"})",
        R"({"autoUpdate": []})",
        R"({"bankIndexURL": 1})",
        R"({"topicIndexURL": true})",
        R"({"shortcuts": {"cancel": {"key": "escape"}}})",
        R"({"polish": {"prompt": {"system": "s"}}})",
        R"({"report": []})",
        R"({"newsFeeds": {}})",
        R"({"newsFeeds": [{"name": "x"}]})",
        R"({"llmProfiles": [{"stream": "yes"}]})",
        R"({"llmProfiles": ["builtin-local"]})",
        R"({"llmProfiles": {}})",
        R"({"modules": []})",
        R"({"modules": {"retell": {"durationMinutes": 5}}})",
        R"({"modules": {"unknown": {"durationMinutes": 5}}})",
        R"({"modules": {"diary": 3}})",
    };
    for (const char *text : cases)
        EXPECT_THROW(AppConfig::fromJson(jsonObject(text)), DecodeError) << text;
}

// Values are taken over literally: "~/data" is not expanded, "hf-mirror.com" gets no scheme, and
// the users stay in file order. The unknown key is ignored rather than refused.
TEST(AppConfig, PresentValuesAreKept)
{
    const AppConfig c = AppConfig::fromJson(jsonObject(R"({"schemaVersion": 2, "storageDirectory": "~/data",
        "users": ["乙", "甲"], "currentUser": "甲", "modelsDirectory": "/m", "downloadMirror": "https://gh/",
        "hfMirror": "hf-mirror.com", "voiceProcessing": true, "fontSize": 30.5, "showPinyin": true,
        "recordingGlow": false, "autoUpdate": false, "bankIndexURL": "", "topicIndexURL": "https://t/x.json",
        "newsFeeds": [], "unknownKey": 1})"));
    EXPECT_EQ(c.storageDirectory, QStringLiteral("~/data"));
    EXPECT_EQ(c.users, (QStringList{"乙", "甲"}));
    EXPECT_EQ(c.currentUser, QStringLiteral("甲"));
    EXPECT_EQ(c.modelsDirectory, QStringLiteral("/m"));
    EXPECT_EQ(c.downloadMirror, QStringLiteral("https://gh/"));
    EXPECT_EQ(c.hfMirror, QStringLiteral("hf-mirror.com"));
    EXPECT_TRUE(c.voiceProcessing && c.showPinyin);
    EXPECT_FALSE(c.recordingGlow || c.autoUpdate);
    EXPECT_EQ(c.fontSize, 30.5);
    // Present but empty is not the same as missing: neither this URL nor the empty feed list below
    // brings its default back.
    EXPECT_EQ(c.bankIndexURL, QString());
    EXPECT_EQ(c.topicIndexURL, QStringLiteral("https://t/x.json"));
    EXPECT_TRUE(c.newsFeeds.isEmpty());
}

// The builtin profile is recognised by its id alone, so a stored entry with that id suppresses the
// append even when it is renamed and marked as not local. Otherwise it goes to the end: A, B
// becomes A, B, builtin-local. The end matters, because profile lookups fall back to the first
// entry, which must remain the user's own.
TEST(AppConfig, BuiltinProfileIsAppendedOnlyWhenMissing)
{
    struct Case {
        const char *json;
        QStringList ids;
    };
    const Case cases[] = {
        {R"({"llmProfiles": []})", {"builtin-local"}},
        {R"({"llmProfiles": [{"id": "A"}, {"id": "B"}]})", {"A", "B", "builtin-local"}},
        {R"({"llmProfiles": [{"id": "A"}, {"id": "builtin-local", "name": "改名", "local": false}]})",
         {"A", "builtin-local"}},
        {R"({"llmProfiles": [{"id": "A"}, {"id": "A"}]})", {"A", "A", "builtin-local"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(profileIDs(AppConfig::fromJson(jsonObject(c.json)).llmProfiles), c.ids) << c.json;
    const AppConfig renamed =
        AppConfig::fromJson(jsonObject(R"({"llmProfiles": [{"id": "builtin-local", "name": "改名"}]})"));
    // A stored builtin entry keeps its edited name and is not reset to LocalLLM::profile().
    EXPECT_EQ(renamed.llmProfiles.first().name, QStringLiteral("改名"));
    EXPECT_EQ(AppConfig::fromJson(jsonObject(R"({"llmProfiles": []})")).llmProfiles.last(), LocalLLM::profile());
}

// Only local profiles are changed. An empty name or exactly "MiniCPM5-2B" becomes the full default
// file name; other names get ".gguf" unless they already end in it, in either letter case. The
// match on the default name is case-sensitive, so "minicpm5-2b" merely gains the suffix.
TEST(AppConfig, LocalModelNamesAreNormalised)
{
    struct Case {
        bool local;
        const char *model;
        const char *expected;
    };
    const Case cases[] = {
        {true, "", "MiniCPM5-2B-Q8_0.gguf"},
        {true, "MiniCPM5-2B", "MiniCPM5-2B-Q8_0.gguf"},
        {true, "Qwen3-4B-Q4_K_M", "Qwen3-4B-Q4_K_M.gguf"},
        {true, "model.GGUF", "model.GGUF"},
        {true, "model.gguf", "model.gguf"},
        {true, "minicpm5-2b", "minicpm5-2b.gguf"},
        {false, "", ""},
        {false, "MiniCPM5-2B", "MiniCPM5-2B"},
        {false, "gpt-4o", "gpt-4o"},
    };
    for (const Case &c : cases) {
        QJsonObject profile{{"id", "X"}, {"local", c.local}, {"model", QString::fromUtf8(c.model)}};
        const AppConfig config = AppConfig::fromJson(QJsonObject{{"llmProfiles", QJsonArray{profile}}});
        // The profile under test is the first one, since the builtin profile is appended behind
        // it.
        EXPECT_EQ(config.llmProfiles.first().model, QString::fromUtf8(c.expected)) << c.model << " local=" << c.local;
    }
}

// Kinds missing from the file keep their defaults. A well-formed entry under an unknown name is
// dropped, so the count stays at three.
TEST(AppConfig, StoredModulesReplaceDefaultsKindByKind)
{
    const AppConfig c = AppConfig::fromJson(jsonObject(R"({"modules": {
        "retell": {"asrOptions": {}, "durationMinutes": 8, "llmProfileID": "P"},
        "somethingElse": {"asrOptions": {}, "durationMinutes": 1}}})"));
    ModuleConfig retell(8);
    retell.llmProfileID.emplace(QStringLiteral("P"));
    EXPECT_EQ(c[ModuleKind::retell], retell); // replaced as a whole: no built-in prompt
    EXPECT_EQ(c[ModuleKind::readAloud], ModuleConfig(5));
    EXPECT_EQ(c[ModuleKind::diary], ModuleConfig(10, DefaultPrompts::diary()));
    EXPECT_EQ(c.modules.size(), 3);
}

TEST(AppConfig, SubscriptReadsWithoutInsertingAndWrites)
{
    AppConfig c;
    c.modules.clear();
    // The fallback for an absent kind is a plain five-minute configuration, not the ten minutes
    // and prompt that a default AppConfig holds for diary.
    EXPECT_EQ(c[ModuleKind::diary], ModuleConfig(5));
    EXPECT_TRUE(c.modules.isEmpty());
    c.setModule(ModuleKind::diary, ModuleConfig(12));
    EXPECT_EQ(c[ModuleKind::diary], ModuleConfig(12));
    EXPECT_EQ(c.modules.size(), 1);
}

// A missing profile id and one that matches no profile both lead to the first profile, so removing
// a profile does not break the modules that refer to it. For retell: no id gives a, "B" gives b,
// "gone" gives a again.
TEST(AppConfig, ProfileLookupsFallBackToTheFirstProfile)
{
    AppConfig c;
    const LLMProfile a(QStringLiteral("A"), QStringLiteral("a"), QString(), QString(), QString());
    const LLMProfile b(QStringLiteral("B"), QStringLiteral("b"), QString(), QString(), QString());
    c.llmProfiles = {a, b};

    ModuleConfig retell = c[ModuleKind::retell];
    EXPECT_EQ(c.profile(ModuleKind::retell), a);
    retell.llmProfileID = QStringLiteral("B");
    c.setModule(ModuleKind::retell, retell);
    EXPECT_EQ(c.profile(ModuleKind::retell), b);
    retell.llmProfileID = QStringLiteral("gone");
    c.setModule(ModuleKind::retell, retell);
    EXPECT_EQ(c.profile(ModuleKind::retell), a);

    c.polish.llmProfileID = QStringLiteral("B");
    EXPECT_EQ(c.polishProfile(), b);
    EXPECT_EQ(c.reportProfile(), a);
    c.report.llmProfileID = QStringLiteral("B");
    EXPECT_EQ(c.reportProfile(), b);

    c.modules.clear();
    EXPECT_EQ(c.profile(ModuleKind::diary), a);
    // The list has to be emptied by hand to reach nullopt, because fromJson adds the builtin
    // profile even to an empty list. Polish and report still name "B" here, which no longer helps
    // them.
    c.llmProfiles.clear();
    EXPECT_EQ(c.profile(ModuleKind::diary), std::nullopt);
    EXPECT_EQ(c.polishProfile(), std::nullopt);
    EXPECT_EQ(c.reportProfile(), std::nullopt);
}

TEST(AppConfig, EncodingRoundTripsAndLeavesOutAbsentPathsAndKeys)
{
    AppConfig c;
    c.users = {QStringLiteral("甲")};
    c.currentUser = QStringLiteral("甲");
    c.storageDirectory = QStringLiteral("/home/u/Documents/voxlark/sub");
    c.voiceProcessing = true;
    c.fontSize = 31.25;
    LLMProfile cloud(QStringLiteral("C"), QStringLiteral("云"), QStringLiteral("https://api.x/v1"),
                     QStringLiteral("sk-secret"), QStringLiteral("m"));
    // Placed first so that first() finds it again after decoding, when its key has to be put back.
    c.llmProfiles.prepend(cloud);
    c.newsFeeds = {NewsFeed(QStringLiteral("n"), QStringLiteral("https://a.org/feed"))};
    ModuleConfig readAloud(5);
    readAloud.scoring = ScoringEngine::ctcGOP;
    c.setModule(ModuleKind::readAloud, readAloud);

    const QJsonObject o = c.toJson();
    EXPECT_FALSE(o.contains("modelsDirectory"));
    EXPECT_TRUE(o.contains("storageDirectory"));
    // Keys are sorted by name here, unlike the order of ModuleKind seen in the defaults test.
    EXPECT_EQ(o.value("modules").toObject().keys(), (QStringList{"diary", "readAloud", "retell"}));
    const QByteArray bytes = json::serialize(o);
    // The member name must be absent too, so not even an empty key is written.
    EXPECT_FALSE(bytes.contains("apiKey"));
    EXPECT_FALSE(bytes.contains("sk-secret"));
    // The search also proves that slashes are written unescaped.
    EXPECT_TRUE(bytes.contains("\"/home/u/Documents/voxlark/sub\""));

    AppConfig back = AppConfig::fromJson(json::parseObject(bytes));
    back.llmProfiles.first().apiKey = cloud.apiKey; // the store fills keys from the keyring
    expectEqualButFeedIds(back, c);

    const QJsonObject minimal = AppConfig().toJson();
    for (const char *key : {"storageDirectory", "currentUser", "modelsDirectory"})
        EXPECT_FALSE(minimal.contains(key)) << key;
    // The total catches a member added to or dropped from the encoding; the three absent optional
    // ones are not among the 18.
    EXPECT_EQ(minimal.size(), 18);
}

TEST(AppConfig, EqualityAndHashCoverFields)
{
    AppConfig a;
    AppConfig b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.hfMirror = QStringLiteral("x");
    EXPECT_NE(a, b);
    b = a;
    // A path that is set but empty differs from one that is not set, in equality and in the hash.
    b.storageDirectory = QString();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    b = a;
    // Reaches into the stored entry to change one nested field. The lookup must succeed before it
    // is dereferenced, and it does because a default configuration holds a diary entry.
    b.modules.find(ModuleKind::diary)->gopModel = QStringLiteral("g");
    EXPECT_NE(a, b);
}
