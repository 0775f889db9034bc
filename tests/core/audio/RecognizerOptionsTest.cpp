/*
 * Checks how recognizer options, timed tokens and recognition updates are decoded from JSON,
 * written back, compared, hashed and turned into cache keys. The JSON literals go through one
 * small parsing helper, so a typo in a literal shows up as a parse failure and not as a puzzling
 * decoding result. The option tests go from lenient decoding through type errors and round trips
 * to the description, and the cache key test then varies the same text fields along with the model
 * folder. The tests share no state and can run in any order.
 */
#include "audio/RecognizerOptions.h"
#include "audio/ASRUpdate.h"
#include "audio/SpeechRecognizer.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace lark;

namespace {
// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function returning
// void. After a parse error the failure is recorded and an empty object is returned, so the caller
// still runs on.
QJsonObject obj(const char *text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text;
    return doc.object();
}
} // namespace

TEST(RecognizerOptions, DecodesLenientlyKeyByKey)
{
    RecognizerOptions four;
    four.numThreads = 4;
    // Decoding checks types, not ranges: an unknown method, zero threads and a negative beam width
    // are kept as they are. The limits come later, when the sherpa config is built, where 0 and -3
    // become 1 and "beam" decodes greedily.
    RecognizerOptions odd;
    odd.decodingMethod = QStringLiteral("beam");
    odd.numThreads = 0;
    odd.maxActivePaths = -3;
    // Each field differs from its default, so a key that was skipped would break the comparison.
    // The JSON gives 3 and 2 without a decimal point, which must be accepted for float fields.
    RecognizerOptions full;
    full.numThreads = 8;
    full.decodingMethod = QStringLiteral("modified_beam_search");
    full.maxActivePaths = 7;
    full.rule1MinTrailingSilence = 3.5f;
    full.rule2MinTrailingSilence = 0.8f;
    full.rule3MinUtteranceLength = 3.0f;
    full.hotwords = QStringLiteral("你好\n世界");
    full.hotwordsScore = 2.0f;

    struct Case {
        const char *doc;
        RecognizerOptions expected;
    };
    const Case cases[] = {
        {"{}", RecognizerOptions{}},
        {R"({"numThreads": 4})", four},
        {R"({"hotwords": null, "numThreads": 4, "unknown": [1, 2]})", four},
        {R"({"decodingMethod": "beam", "numThreads": 0, "maxActivePaths": -3})", odd},
        {R"({"numThreads": 8, "decodingMethod": "modified_beam_search", "maxActivePaths": 7,
             "rule1MinTrailingSilence": 3.5, "rule2MinTrailingSilence": 0.8, "rule3MinUtteranceLength": 3,
             "hotwords": "你好\n世界", "hotwordsScore": 2})",
         full},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(RecognizerOptions::fromJson(obj(c.doc)), c.expected);
    }
    // The "{}" case above compares two objects that would change together, so the default values
    // are also pinned one by one.
    const RecognizerOptions d = RecognizerOptions::fromJson(obj("{}"));
    EXPECT_EQ(d.numThreads, 2);
    EXPECT_EQ(d.decodingMethod, QStringLiteral("greedy_search"));
    EXPECT_EQ(d.maxActivePaths, 4);
    EXPECT_FLOAT_EQ(d.rule1MinTrailingSilence, 2.4f);
    EXPECT_FLOAT_EQ(d.rule2MinTrailingSilence, 1.2f);
    EXPECT_FLOAT_EQ(d.rule3MinUtteranceLength, 20.0f);
    EXPECT_TRUE(d.hotwords.isEmpty());
    EXPECT_FLOAT_EQ(d.hotwordsScore, 1.5f);
}

// A null or a missing key falls back to the default, but a value of the wrong type throws. Two
// cases are numbers and still fail: 2.5 is not a whole thread count, and 1e300 fits a double but
// not a float.
TEST(RecognizerOptions, WrongTypesAreDecodeErrors)
{
    const char *docs[] = {
        R"({"numThreads": "4"})",
        R"({"numThreads": 2.5})",
        R"({"decodingMethod": 1})",
        R"({"maxActivePaths": true})",
        R"({"rule1MinTrailingSilence": "2.4"})",
        R"({"rule2MinTrailingSilence": []})",
        R"({"rule3MinUtteranceLength": {}})",
        R"({"hotwords": ["a"]})",
        R"({"hotwordsScore": false})",
        R"({"rule3MinUtteranceLength": 1e300})",
    };
    for (const char *doc : docs)
        EXPECT_THROW(RecognizerOptions::fromJson(obj(doc)), DecodeError) << doc;
}

TEST(RecognizerOptions, WritesAllEightKeysAndRoundTrips)
{
    const QJsonObject o = RecognizerOptions{}.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, and an extra key
    // fails as well as a missing one.
    EXPECT_EQ(o.keys(), (QStringList{"decodingMethod", "hotwords", "hotwordsScore", "maxActivePaths", "numThreads",
                                     "rule1MinTrailingSilence", "rule2MinTrailingSilence", "rule3MinUtteranceLength"}));
    // Floats are written as the decimal the user would expect, not the widened binary value.
    const QByteArray bytes = json::serialize(o);
    // 2.4f widened to double is about 2.4000000954. The comma in the pattern makes sure that no
    // further digits follow the 2.4.
    EXPECT_TRUE(bytes.contains("\"rule1MinTrailingSilence\": 2.4,")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"rule2MinTrailingSilence\": 1.2,")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("null"));

    RecognizerOptions changed;
    changed.hotwords = QStringLiteral("a|b");
    changed.rule2MinTrailingSilence = 0.7f;
    // This is 2^53 + 1, which a double cannot hold. It comes back unchanged only if the number
    // stays an integer through writing and parsing.
    changed.numThreads = 9007199254740993LL;
    EXPECT_EQ(RecognizerOptions::fromJson(json::parseObject(json::serialize(changed.toJson()))), changed);
}

TEST(RecognizerOptions, EveryFieldTakesPartInEqualityHashAndDescription)
{
    const RecognizerOptions base;
    QList<RecognizerOptions> variants;
    // Variant i changes a single field. If equality, describe() or qHash() left that field out,
    // the variant would look the same as base. A new option needs a case here and a higher loop
    // limit and set size.
    for (int i = 0; i < 8; ++i) {
        RecognizerOptions v;
        switch (i) {
        case 0: v.numThreads = 3; break;
        case 1: v.decodingMethod = QStringLiteral("modified_beam_search"); break;
        case 2: v.maxActivePaths = 5; break;
        case 3: v.rule1MinTrailingSilence = 2.5f; break;
        case 4: v.rule2MinTrailingSilence = 1.3f; break;
        case 5: v.rule3MinUtteranceLength = 21.0f; break;
        case 6: v.hotwords = QStringLiteral("你好"); break;
        case 7: v.hotwordsScore = 1.6f; break;
        }
        variants.append(v);
    }
    QSet<QString> descriptions{base.describe()};
    QSet<size_t> hashes{qHash(base)};
    for (const RecognizerOptions &v : variants) {
        EXPECT_NE(v, base);
        descriptions.insert(v.describe());
        hashes.insert(qHash(v));
    }
    // Base plus eight variants makes nine. The sets drop duplicates, so a smaller size means that
    // two different options gave the same text or hash.
    EXPECT_EQ(descriptions.size(), 9);
    EXPECT_EQ(hashes.size(), 9);
    EXPECT_EQ(RecognizerOptions{}.describe(), base.describe());

    // A hotword text cannot imitate a different split between fields.
    RecognizerOptions a, b;
    a.decodingMethod = QStringLiteral("x;hotwords=0:");
    b.decodingMethod = QStringLiteral("x");
    EXPECT_NE(a.describe(), b.describe());
}

TEST(RecognizerCacheKey, TextsThatLookLikePlaceholdersOrSeparatorsNeverCollide)
{
    struct Side {
        QString directory;
        QString decodingMethod;
        int maxActivePaths;
        QString hotwords;
    };
    struct Case {
        const char *name;
        Side a, b;
    };
    // With chained QString::arg calls, a marker inside an inserted text would be filled by a later
    // value: the method "a%4" followed by 12 as the fourth value would turn into "a12", the same
    // key as the other side. Each pair is built to meet in this way or by imitating a separator.
    const Case cases[] = {
        // "%4" inside a text must not take the value meant for the next field.
        {"placeholderInMethod", {"/m", "a%4", 12, ""}, {"/m", "a12", 12, ""}},
        {"placeholderInHotwords", {"/m", "greedy_search", 4, "%10"}, {"/m", "greedy_search", 4, "%1"}},
        {"placeholderInFolder", {"/m%1", "greedy_search", 4, ""}, {"/m2", "greedy_search", 4, ""}},
        // A folder name cannot take over the start of the options.
        {"separatorInFolder", {"/m|numThreads=2", "greedy_search", 4, ""}, {"/m", "greedy_search", 4, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList keys;
        for (const Side &side : {c.a, c.b}) {
            ASRModel model;
            model.directory = side.directory;
            RecognizerOptions options;
            options.decodingMethod = side.decodingMethod;
            options.maxActivePaths = side.maxActivePaths;
            options.hotwords = side.hotwords;
            keys.append(SpeechRecognizer::cacheKey(model, options));
        }
        EXPECT_NE(keys[0], keys[1]);
        // The method must stand in the key unaltered, so keys that differ only because a "%4" was
        // mangled do not pass.
        EXPECT_TRUE(keys[0].contains(c.a.decodingMethod)) << keys[0].toStdString();
    }
}

// Unlike the options, a token has no defaults to fall back on, so a null time throws just like a
// missing one.
TEST(TimedToken, BothKeysAreRequired)
{
    EXPECT_EQ(TimedToken::fromJson(obj(R"({"text": "你", "time": 1.25})")), (TimedToken{QStringLiteral("你"), 1.25}));
    for (const char *doc : {R"({"text": "你"})", R"({"time": 1})", R"({"text": "你", "time": null})",
                            R"({"text": 1, "time": 1})", R"({"text": "你", "time": "1"})"})
        EXPECT_THROW(TimedToken::fromJson(obj(doc)), DecodeError) << doc;
    const TimedToken t{QStringLiteral("▁ok"), 0.48};
    EXPECT_EQ(TimedToken::fromJson(t.toJson()), t);
}

TEST(ASRUpdate, ComparesTextFlagAndTokensElementwise)
{
    const ASRUpdate a{QStringLiteral("你好"), true, {{QStringLiteral("你"), 0.1}, {QStringLiteral("好"), 0.3}}};
    ASRUpdate b = a;
    EXPECT_EQ(a, b);
    b.tokens[1].time = 0.31;
    EXPECT_NE(a, b);
    // Starting again from a before each change keeps the differences from adding up, so each
    // inequality rests on one change alone.
    b = a;
    b.isFinal = false;
    EXPECT_NE(a, b);
    b = a;
    b.tokens.removeLast();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a.tokens[0]), qHash(TimedToken{QStringLiteral("你"), 0.2}));
}
