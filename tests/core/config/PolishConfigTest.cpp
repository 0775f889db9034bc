/*
 * Checks the settings for polishing and for reports, which share a prompt and an optional profile
 * id, with reports adding a brief prompt. Missing or null members fall back to the built-in
 * prompts. Encoding always writes the prompts in full, so a saved file no longer depends on the
 * built-in texts.
 */
#include "config/PolishConfig.h"
#include "config/DefaultPrompts.h"
#include "support/ConfigFixtures.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::jsonObject;

namespace {} // namespace

TEST(PolishReportConfig, EmptyOrNullDecodesToDefaults)
{
    EXPECT_EQ(PolishConfig().prompt, DefaultPrompts::polish());
    EXPECT_FALSE(PolishConfig().llmProfileID);
    EXPECT_EQ(ReportConfig().prompt, DefaultPrompts::report());
    EXPECT_EQ(ReportConfig().briefPrompt, DefaultPrompts::reportBrief());

    // Decoding nothing must equal plain construction, so both paths have to take the same default
    // prompts.
    EXPECT_EQ(PolishConfig::fromJson({}), PolishConfig());
    EXPECT_EQ(PolishConfig::fromJson(jsonObject(R"({"llmProfileID": null, "prompt": null})")), PolishConfig());
    EXPECT_EQ(ReportConfig::fromJson({}), ReportConfig());
    EXPECT_EQ(ReportConfig::fromJson(jsonObject(R"({"llmProfileID": null, "prompt": null, "briefPrompt": null})")),
              ReportConfig());
}

TEST(PolishReportConfig, PresentFieldsAreKept)
{
    const ReportConfig r = ReportConfig::fromJson(jsonObject(R"({"prompt": {"system": "S", "user": "U"}})"));
    EXPECT_EQ(r.prompt, PromptTemplate(QStringLiteral("S"), QStringLiteral("U")));
    // Defaults are filled in member by member: a custom prompt leaves briefPrompt at its built-in
    // text.
    EXPECT_EQ(r.briefPrompt, DefaultPrompts::reportBrief());

    PolishConfig p;
    p.llmProfileID = QStringLiteral("P1");
    // Replacing just the user text keeps the default system text, and the mixed template must
    // survive encoding.
    p.prompt.user = QStringLiteral("{{transcript}}");
    EXPECT_EQ(PolishConfig::fromJson(p.toJson()), p);
    EXPECT_NE(p, PolishConfig());

    ReportConfig full = r;
    // An empty profile id is set, not absent. Were it omitted from the JSON, it would come back
    // unset and the equality below would fail.
    full.llmProfileID = QString();
    EXPECT_EQ(ReportConfig::fromJson(full.toJson()), full);
    EXPECT_EQ(qHash(ReportConfig::fromJson(full.toJson())), qHash(full));
}

TEST(PolishReportConfig, EncodingOmitsAbsentProfileAndWritesTemplatesInFull)
{
    const QJsonObject polish = PolishConfig().toJson();
    // Even an untouched prompt is written, and the absent profile id is dropped instead of
    // becoming null.
    EXPECT_EQ(polish.keys(), QStringList{"prompt"});
    EXPECT_EQ(polish.value("prompt").toObject(), DefaultPrompts::polish().toJson());

    const QJsonObject report = ReportConfig().toJson();
    EXPECT_EQ(report.keys(), (QStringList{"briefPrompt", "prompt"}));
    EXPECT_EQ(report.value("briefPrompt").toObject(), DefaultPrompts::reportBrief().toJson());
}

TEST(PolishReportConfig, MalformedFieldsAreErrors)
{
    // A prompt must be a complete template, so the missing user text is not taken from the
    // default. Both types are run on each text because they share these members.
    for (const char *text : {R"({"prompt": {"system": "s"}})", R"({"prompt": "s"})", R"({"llmProfileID": 3})"}) {
        EXPECT_THROW(PolishConfig::fromJson(jsonObject(text)), DecodeError) << text;
        EXPECT_THROW(ReportConfig::fromJson(jsonObject(text)), DecodeError) << text;
    }
    // The brief prompt follows the same rule; it is tested apart because only reports have it.
    EXPECT_THROW(ReportConfig::fromJson(jsonObject(R"({"briefPrompt": {"user": "u"}})")), DecodeError);
    EXPECT_THROW(ReportConfig::fromJson(jsonObject(R"({"briefPrompt": []})")), DecodeError);
}
