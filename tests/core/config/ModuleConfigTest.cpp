/*
 * Checks the JSON form of the settings of one practice module. Two members, asrOptions and
 * durationMinutes, are mandatory; the others are optionals that are omitted when unset and read as
 * unset when null. Nested prompts, options and scoring engines are decoded by their own rules, and
 * their failures surface as DecodeError from the module.
 */
#include "config/ModuleConfig.h"
#include "support/ConfigFixtures.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::jsonObject;

namespace {} // namespace

TEST(ModuleConfig, MinimalObjectGivesDefaultsAndReencodesMinimally)
{
    // An empty asrOptions object is enough and yields default recognizer options. Encoding writes
    // it back even though nothing in it was set.
    const ModuleConfig m = ModuleConfig::fromJson(jsonObject(R"({"asrOptions": {}, "durationMinutes": 10})"));
    EXPECT_EQ(m, ModuleConfig(10));
    EXPECT_EQ(m.asrOptions, RecognizerOptions());
    EXPECT_FALSE(m.asrModel || m.llmProfileID || m.prompt || m.scoring || m.gopModel);
    EXPECT_EQ(m.toJson().keys(), (QStringList{"asrOptions", "durationMinutes"}));

    // Explicit nulls and the unknown member "x" must leave no trace, so the result equals the
    // minimal one.
    const ModuleConfig nulls = ModuleConfig::fromJson(jsonObject(R"({"asrOptions": {}, "durationMinutes": 10,
        "asrModel": null, "llmProfileID": null, "prompt": null, "scoring": null, "gopModel": null, "x": 1})"));
    EXPECT_EQ(nulls, m);
}

TEST(ModuleConfig, FullRecordRoundTrips)
{
    ModuleConfig m(7, PromptTemplate(QStringLiteral("s"), QStringLiteral("u")));
    m.asrModel = QStringLiteral("model-a");
    m.asrOptions.hotwords = QStringLiteral("热词");
    m.llmProfileID = QStringLiteral("P");
    m.scoring = ScoringEngine::ctcGOP;
    // A null QString is written as "" and read back as an empty string, which Qt treats as equal,
    // so the round trip holds.
    m.gopModel = QString(); // present but empty still counts as set
    const QJsonObject o = m.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"asrModel", "asrOptions", "durationMinutes", "gopModel", "llmProfileID", "prompt",
                                     "scoring"}));
    EXPECT_EQ(o.value("scoring"), QJsonValue("ctcGOP"));
    const ModuleConfig back = ModuleConfig::fromJson(o);
    EXPECT_EQ(back, m);
    EXPECT_EQ(qHash(back), qHash(m));

    ModuleConfig other = m;
    // Unset, empty and "g" are three distinct states. Both changes must therefore break equality
    // with m, whose gopModel is set but empty.
    other.gopModel = QStringLiteral("g");
    EXPECT_NE(other, m);
    other.gopModel.reset();
    EXPECT_NE(other, m);
}

TEST(ModuleConfig, DecodingErrors)
{
    // The first three cases lack a mandatory member or give it as null. Minutes must be a whole
    // JSON number, so "5" and 5.5 both fail. The last case shows that a wrong type deep inside
    // asrOptions rejects the whole module.
    const char *cases[] = {
        R"({"durationMinutes": 5})",
        R"({"asrOptions": {}})",
        R"({"asrOptions": null, "durationMinutes": 5})",
        R"({"asrOptions": {}, "durationMinutes": "5"})",
        R"({"asrOptions": {}, "durationMinutes": 5.5})",
        R"({"asrOptions": {}, "durationMinutes": 5, "asrModel": 3})",
        R"({"asrOptions": {}, "durationMinutes": 5, "llmProfileID": false})",
        R"({"asrOptions": {}, "durationMinutes": 5, "gopModel": []})",
        R"({"asrOptions": {}, "durationMinutes": 5, "scoring": "CTCGOP"})",
        R"({"asrOptions": {}, "durationMinutes": 5, "scoring": 1})",
        R"({"asrOptions": {}, "durationMinutes": 5, "prompt": {"system": "s"}})",
        R"({"asrOptions": {}, "durationMinutes": 5, "prompt": "s"})",
        R"({"asrOptions": {"numThreads": "2"}, "durationMinutes": 5})",
    };
    for (const char *text : cases)
        EXPECT_THROW(ModuleConfig::fromJson(jsonObject(text)), DecodeError) << text;
}
