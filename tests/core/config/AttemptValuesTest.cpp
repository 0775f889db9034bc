/*
 * Checks the JSON form, equality and hashing of the values CharScore, CharStatus and NewsSource.
 * Encoding leaves out absent optional members, and decoding reads a missing or null optional as
 * absent, while a gap in a required member or a wrong type throws DecodeError. The tables only
 * check whether a text is accepted; round trips through toJson and fromJson check the values.
 * NewsSource also derives a key from its link or passage, which is tested without JSON.
 */
#include "config/CharScore.h"
#include "config/NewsSource.h"
#include "support/ConfigFixtures.h"
#include "util/Json.h"
#include "util/JsonEncode.h"

#include <QSet>
#include <gtest/gtest.h>
#include <limits>

using namespace lark;
using lark::test::jsonObject;

namespace {} // namespace

// A score without times has three keys, not five with two nulls. Both forms must decode back to an
// equal value.
TEST(CharScore, EncodesTimesOnlyWhenPresent)
{
    const CharScore bare(QStringLiteral("你"), 92.5, CharStatus::ok);
    EXPECT_EQ(bare.toJson().keys(), (QStringList{"char", "score", "status"}));
    EXPECT_EQ(bare.toJson().value("status").toString(), QStringLiteral("ok"));

    const CharScore timed(QStringLiteral("好"), 40, CharStatus::substituted, 1.25, 1.5);
    EXPECT_EQ(timed.toJson().keys(), (QStringList{"char", "endSec", "score", "startSec", "status"}));
    EXPECT_EQ(CharScore::fromJson(timed.toJson()), timed);
    EXPECT_EQ(CharScore::fromJson(bare.toJson()), bare);

    // "scores.json" keeps passage order, each object with its keys sorted.
    const QList<CharScore> list{timed, bare, CharScore(QStringLiteral("，"), 0, CharStatus::skipped)};
    const QByteArray text = json::serialize(CharScore::listToJson(list));
    EXPECT_EQ(CharScore::listFromJson(json::parseArray(text)), list);
    // Each search finds the first occurrence, so the order check needs a first element with all
    // five keys. That is why timed leads the list: with bare in front, "endSec" would be found
    // only in the second object, after the first "score", and the check would fail.
    const qsizetype c = text.indexOf("\"char\""), e = text.indexOf("\"endSec\""), sc = text.indexOf("\"score\""),
                    st = text.indexOf("\"startSec\""), su = text.indexOf("\"status\"");
    EXPECT_TRUE(c < e && e < sc && sc < st && st < su) << text.constData();
}

// The character, score and status are required and may not be null; only the two times may.
// Nothing is converted, so "90" and true are no scores, and the status must match in letter case.
// Unknown members are ignored.
TEST(CharScore, DecodingIsStrict)
{
    struct Case {
        const char *json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"char":"你","score":90,"status":"ok"})", true},
        {R"({"char":"你","score":90,"status":"ok","startSec":null,"endSec":null})", true},
        {R"({"char":"你","score":90,"status":"ok","extra":1})", true},
        {R"({"score":90,"status":"ok"})", false},
        {R"({"char":"你","status":"ok"})", false},
        {R"({"char":"你","score":90})", false},
        {R"({"char":null,"score":90,"status":"ok"})", false},
        {R"({"char":"你","score":null,"status":"ok"})", false},
        {R"({"char":5,"score":90,"status":"ok"})", false},
        {R"({"char":"你","score":"90","status":"ok"})", false},
        {R"({"char":"你","score":true,"status":"ok"})", false},
        {R"({"char":"你","score":90,"status":"OK"})", false},
        {R"({"char":"你","score":90,"status":"great"})", false},
        {R"({"char":"你","score":90,"status":1})", false},
        {R"({"char":"你","score":90,"status":"ok","startSec":"1.0"})", false},
        {R"({"char":"你","score":90,"status":"ok","endSec":[]})", false},
    };
    for (const Case &c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(CharScore::fromJson(jsonObject(c.json))) << c.json;
        else
            EXPECT_THROW(CharScore::fromJson(jsonObject(c.json)), DecodeError) << c.json;
    }
    // The table shows only that a null time is accepted. This shows that it becomes an absent
    // value rather than 0.
    const CharScore nullTimes =
        CharScore::fromJson(jsonObject(R"({"char":"你","score":90,"status":"ok","startSec":null})"));
    EXPECT_FALSE(nullTimes.startSec.has_value());

    // A value that is no object at all fails with the same error type as an object with a bad
    // member, so a caller has one exception to handle.
    for (const QJsonValue &v :
         {QJsonValue(), QJsonValue(QJsonValue::Null), QJsonValue(3), QJsonValue(QStringLiteral("x"))})
        EXPECT_THROW(CharScore::fromJson(v), DecodeError);
    // One damaged element makes the whole list unreadable.
    EXPECT_THROW(CharScore::listFromJson(json::parseArray(R"([{"char":"a","score":1,"status":"ok"},{"char":"b"}])")),
                 DecodeError);
    // An object in place of the array is refused, not read as an empty list.
    EXPECT_THROW(CharScore::listFromJson(QJsonValue(QJsonObject())), DecodeError);
}

// JSON has no notation for NaN or infinity. Written as null, a score would make the file
// unreadable for the strict decoder, and a time would silently come back as absent, so encoding
// throws instead.
TEST(CharScore, NonFiniteNumbersAreNotWrittenAsNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(CharScore(QStringLiteral("你"), nan, CharStatus::ok).toJson(), EncodeError);
    EXPECT_THROW(CharScore(QStringLiteral("你"), 1, CharStatus::ok, inf).toJson(), EncodeError);
    // The start of 0.0 is valid, so the exception can only come from the end time.
    EXPECT_THROW(CharScore(QStringLiteral("你"), 1, CharStatus::ok, 0.0, nan).toJson(), EncodeError);
}

// These strings are what the JSON holds, so changing one makes stored scores with the old string
// fail to decode. The array must follow the order of allCases(), as the loop pairs the two by
// index.
TEST(CharStatus, RawValues)
{
    const char *raws[] = {"ok", "substituted", "missed", "skipped", "pending"};
    // Stops the test on a wrong count, since the loop below would otherwise index past the end of
    // a shorter list.
    ASSERT_EQ(charStatus::allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(charStatus::rawValue(charStatus::allCases()[i]), QString::fromUtf8(raws[i]));
        EXPECT_EQ(charStatus::fromRawValue(QString::fromUtf8(raws[i])), charStatus::allCases()[i]);
    }
    // An unknown string gives an empty result rather than some default status, and letter case
    // counts.
    EXPECT_FALSE(charStatus::fromRawValue(QStringLiteral("Missed")));
}

// A non-empty link is the key as it stands; without one the key is "text:" followed by the
// passage. The title plays no part, so sources titled differently can share a key.
TEST(NewsSource, ArticleKey)
{
    const QString ni = QStringLiteral("你好");
    EXPECT_EQ(NewsSource(QStringLiteral("t"), QString(), ni).articleKey(), QStringLiteral("text:你好"));
    EXPECT_EQ(NewsSource(QStringLiteral("t"), QStringLiteral("https://a.cn/1"), ni).articleKey(),
              QStringLiteral("https://a.cn/1"));
    // With a link present, a different passage does not change the key.
    EXPECT_EQ(NewsSource::articleKey(QStringLiteral("https://a.cn/1"), QStringLiteral("别的")),
              QStringLiteral("https://a.cn/1"));
    // Only an exactly empty link falls back to the passage; nothing is trimmed.
    EXPECT_EQ(NewsSource::articleKey(QStringLiteral("  "), ni), QStringLiteral("  "));
    EXPECT_EQ(NewsSource::articleKey(QString(), QStringLiteral(" 你好 ")), QStringLiteral("text: 你好 "));
    // Same pasted passage, same key; one character changed, another key.
    EXPECT_EQ(NewsSource::articleKey(QString(), ni), NewsSource(QStringLiteral("x"), QString(), ni).articleKey());
    EXPECT_NE(NewsSource::articleKey(QString(), ni), NewsSource::articleKey(QString(), QStringLiteral("你们")));
}

// Title, link and passage must be present as strings but may be empty, and an empty link is a
// normal value. Only audioURL may be missing or null.
TEST(NewsSource, JsonIsStrictAndOmitsAbsentAudio)
{
    const NewsSource plain(QStringLiteral("标题"), QStringLiteral("bank:#0011223344556677"), QStringLiteral("正文"));
    EXPECT_EQ(plain.toJson().keys(), (QStringList{"link", "passage", "title"}));
    const NewsSource withAudio(QStringLiteral("标题"), QString(), QStringLiteral("正文"),
                               QStringLiteral("https://a.cn/x.mp3"));
    EXPECT_EQ(NewsSource::fromJson(withAudio.toJson()), withAudio);
    EXPECT_TRUE(json::serialize(withAudio.toJson()).contains("https://a.cn/x.mp3")) << "slashes stay unescaped";

    struct Case {
        const char *json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"title":"t","link":"","passage":"p"})", true},
        {R"({"title":"t","link":"","passage":"p","audioURL":null})", true},
        {R"({"link":"","passage":"p"})", false},
        {R"({"title":"t","passage":"p"})", false},
        {R"({"title":"t","link":""})", false},
        {R"({"title":"t","link":null,"passage":"p"})", false},
        {R"({"title":1,"link":"","passage":"p"})", false},
        {R"({"title":"t","link":"","passage":["p"]})", false},
        {R"({"title":"t","link":"","passage":"p","audioURL":5})", false},
    };
    for (const Case &c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(NewsSource::fromJson(jsonObject(c.json))) << c.json;
        else
            EXPECT_THROW(NewsSource::fromJson(jsonObject(c.json)), DecodeError) << c.json;
    }
    EXPECT_THROW(NewsSource::fromJson(QJsonValue(QStringLiteral("标题"))), DecodeError);
}

// A QSet merges equal values only if their hashes agree too, so the set sizes test equality and
// hash together. Of the three scores the first two merge, while the third has no start time and
// stays separate.
TEST(AttemptValues, EqualValuesHashAlike)
{
    QSet<CharScore> scores{CharScore(QStringLiteral("a"), 1, CharStatus::ok, 0.5),
                           CharScore(QStringLiteral("a"), 1, CharStatus::ok, 0.5),
                           CharScore(QStringLiteral("a"), 1, CharStatus::ok)};
    EXPECT_EQ(scores.size(), 2);
    // The last source has an audio address that is set but empty. That differs from having none,
    // so two of the three remain.
    QSet<NewsSource> sources{NewsSource(QStringLiteral("t"), QString(), QStringLiteral("p")),
                             NewsSource(QStringLiteral("t"), QString(), QStringLiteral("p")),
                             NewsSource(QStringLiteral("t"), QString(), QStringLiteral("p"), QString())};
    EXPECT_EQ(sources.size(), 2);
}
