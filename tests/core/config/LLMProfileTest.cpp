/*
 * Checks decoding, defaults and encoding of language model profiles and of the prompt templates
 * made of a system and a user text. Profiles are lenient about missing members and strict about
 * types, whereas templates demand both texts. The API key is accepted when a profile is read but
 * is left out when it is written, so a round trip is complete only after the key has been put
 * back.
 */
#include "config/LLMProfile.h"
#include "config/PromptTemplate.h"
#include "support/ConfigFixtures.h"
#include "util/Ids.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;
using lark::test::jsonObject;

namespace {} // namespace

TEST(LLMProfile, EmptyObjectAndNullsGiveDefaults)
{
    // Absent and null members must behave alike, so the same expectations run over both texts.
    for (const char *text : {"{}", R"({"id": null, "name": null, "baseURL": null, "apiKey": null,
                                      "model": null, "stream": null, "local": null, "thinking": null})"}) {
        const LLMProfile p = LLMProfile::fromJson(jsonObject(text));
        EXPECT_TRUE(ids::isUUID(p.id)) << text;
        // A generated id is an upper-case UUID, and ids are compared as plain text here.
        EXPECT_EQ(p.id, p.id.toUpper());
        EXPECT_EQ(p.name, QStringLiteral("新档案"));
        EXPECT_TRUE(p.baseURL.isEmpty() && p.apiKey.isEmpty() && p.model.isEmpty());
        EXPECT_TRUE(p.stream);
        EXPECT_FALSE(p.local);
        EXPECT_FALSE(p.thinking);
    }
    // Each decode without an id makes a new one, so decoding the same empty object twice gives two
    // different profiles.
    EXPECT_NE(LLMProfile::fromJson({}).id, LLMProfile::fromJson({}).id);
}

TEST(LLMProfile, ReadsEveryFieldIncludingALegacyKey)
{
    // A stored id is kept as it stands, even when it is not a UUID like "p1". The unknown member
    // "extra" is ignored.
    const LLMProfile p = LLMProfile::fromJson(jsonObject(R"({"id": "p1", "name": "云", "baseURL": "https://x/v1",
        "apiKey": "sk-1", "model": "m", "stream": false, "local": true, "thinking": true, "extra": 3})"));
    // The constructor takes five texts in the order id, name, baseURL, apiKey, model. The three
    // flags have to be set afterwards.
    LLMProfile expected(QStringLiteral("p1"), QStringLiteral("云"), QStringLiteral("https://x/v1"),
                        QStringLiteral("sk-1"), QStringLiteral("m"));
    expected.stream = false;
    expected.local = true;
    expected.thinking = true;
    EXPECT_EQ(p, expected);
}

TEST(LLMProfile, WrongTypesAreErrors)
{
    // Leniency ends at null: a value of the wrong type is an error even where a default exists.
    // Neither 1 nor "false" is converted to a boolean.
    const char *cases[] = {
        R"({"id": 5})",     R"({"name": 1})",       R"({"baseURL": true})", R"({"apiKey": []})",
        R"({"model": {}})", R"({"stream": "yes"})", R"({"local": 1})",      R"({"thinking": "false"})",
    };
    for (const char *text : cases)
        EXPECT_THROW(LLMProfile::fromJson(jsonObject(text)), DecodeError) << text;
}

TEST(LLMProfile, EncodingNeverCarriesTheKeyAndRoundTrips)
{
    LLMProfile p(QStringLiteral("A"), QStringLiteral("n"), QStringLiteral("u"), QStringLiteral("sk-secret"),
                 QStringLiteral("m"));
    p.thinking = true;
    const QJsonObject o = p.toJson();
    EXPECT_FALSE(o.contains(QStringLiteral("apiKey")));
    // The serialized bytes are searched too, so the secret cannot slip out under another member
    // name.
    EXPECT_FALSE(json::serialize(o).contains("sk-secret"));
    EXPECT_EQ(o.keys(), (QStringList{"baseURL", "id", "local", "model", "name", "stream", "thinking"}));

    // The decoded profile has an empty key, so the key is copied back before equality and hash are
    // compared.
    LLMProfile back = LLMProfile::fromJson(o);
    EXPECT_TRUE(back.apiKey.isEmpty());
    back.apiKey = p.apiKey; // what the key store fills in
    EXPECT_EQ(back, p);
    EXPECT_EQ(qHash(back), qHash(p));
}

TEST(LLMProfile, ConstructorDefaults)
{
    const LLMProfile p(QStringLiteral("i"), QStringLiteral("n"), QString(), QString(), QString());
    EXPECT_TRUE(p.stream);
    EXPECT_FALSE(p.local || p.thinking);
    LLMProfile q = p;
    q.thinking = true;
    EXPECT_NE(p, q);
}

TEST(PromptTemplate, DecodingIsStrict)
{
    // Empty texts are valid as long as both members are present. A missing or null member is an
    // error, unlike in a profile.
    const PromptTemplate t = PromptTemplate::fromJson(jsonObject(R"({"system": "", "user": ""})"));
    EXPECT_EQ(t, PromptTemplate(QString(), QString()));
    for (const char *text : {R"({"system": "s"})", R"({"user": "u"})", "{}", R"({"system": "s", "user": null})",
                             R"({"system": 1, "user": "u"})", R"({"system": "s", "user": ["u"]})"})
        EXPECT_THROW(PromptTemplate::fromJson(jsonObject(text)), DecodeError) << text;
}

TEST(PromptTemplate, RoundTripsBothTexts)
{
    // The placeholders in braces and the line break must survive unchanged, as encoding does not
    // expand them.
    const PromptTemplate t(QStringLiteral("你是{{role}}"), QStringLiteral("【原稿】\n{{original}}"));
    const QJsonObject o = t.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"system", "user"}));
    EXPECT_EQ(PromptTemplate::fromJson(o), t);
    EXPECT_NE(t, PromptTemplate(t.system, QString()));
}
