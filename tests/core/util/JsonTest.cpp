/*
 * Pins the rules for reading and writing JSON. The readers take an object and a key and throw
 * DecodeError for a value of the wrong kind instead of converting it. The writer side checks the
 * layout of the bytes and then a round trip through a file. Across both, FileError stands for
 * trouble with the file and DecodeError for trouble with its content.
 */
#include "util/Json.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::json;

namespace {
// Malformed text gives an empty object here without any error, so a typo in a test document looks
// like a missing key.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

TEST(JsonReaders, IntegersAcceptOnlyWholeNumbers)
{
    struct Case {
        const char *doc;
        bool ok;
        qint64 value;
    };
    // What counts is the value and not the spelling: 5.0 is whole and passes. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so reading through one would give ...992. 1e300 is
    // whole but far outside qint64.
    const Case cases[] = {
        {R"({"n": 5})", true, 5},      {R"({"n": -3})", true, -3},
        {R"({"n": 5.0})", true, 5},    {R"({"n": 9007199254740993})", true, 9007199254740993}, // kept exact past 2^53
        {R"({"n": 5.5})", false, 0},   {R"({"n": "5"})", false, 0},
        {R"({"n": true})", false, 0},  {R"({"n": []})", false, 0},
        {R"({"n": 1e300})", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        if (c.ok)
            EXPECT_EQ(readInt(obj(c.doc), u"n"), c.value);
        else
            EXPECT_THROW(readInt(obj(c.doc), u"n"), DecodeError);
    }
}

TEST(JsonReaders, StrictLenientAndOptionalTreatMissingAndNullAlike)
{
    const QJsonObject missing = obj("{}");
    const QJsonObject null = obj(R"({"s": null})");
    const QJsonObject wrong = obj(R"({"s": 1})");
    for (const QJsonObject &o : {missing, null}) {
        EXPECT_THROW(readString(o, u"s"), DecodeError);
        // The default covers an absent or null value. A value of the wrong type still throws
        // below, so damaged data is not hidden behind a default.
        EXPECT_EQ(readString(o, u"s", QStringLiteral("d")), QStringLiteral("d"));
        EXPECT_FALSE(readOptionalString(o, u"s").has_value());
    }
    EXPECT_THROW(readString(wrong, u"s"), DecodeError);
    EXPECT_THROW(readString(wrong, u"s", QStringLiteral("d")), DecodeError);
    EXPECT_THROW(readOptionalString(wrong, u"s"), DecodeError);
}

TEST(JsonReaders, OtherTypesRejectWrongKinds)
{
    // Most values look right but have the wrong kind, such as "true" in quotes. In "l" a single
    // number spoils the whole list; it is not skipped. "t" is a string, but its fractional seconds
    // are not accepted.
    const QJsonObject o =
        obj(R"({"b": "true", "d": "1.5", "a": {}, "o": [], "l": ["x", 1], "t": "2024-01-01T00:00:00.5Z"})");
    EXPECT_THROW(readBool(o, u"b"), DecodeError);
    EXPECT_THROW(readDouble(o, u"d"), DecodeError);
    EXPECT_THROW(readArray(o, u"a"), DecodeError);
    EXPECT_THROW(readObject(o, u"o"), DecodeError);
    EXPECT_THROW(readStringList(o, u"l"), DecodeError);
    EXPECT_THROW(readDate(o, u"t"), DecodeError);
    // A whole number is a valid double, although the reverse fails for 5.5.
    EXPECT_DOUBLE_EQ(readDouble(obj(R"({"d": 2})"), u"d"), 2.0);
}

TEST(JsonWriter, IndentedSortedSlashesPlainAndAtomic)
{
    QJsonObject o;
    o.insert(QStringLiteral("zeta"), 1);
    o.insert(QStringLiteral("alpha"), QStringLiteral("a/b"));
    // An empty optional leaves its key out altogether instead of writing null, which the two
    // checks at the end of this block confirm.
    putOptional(o, QStringLiteral("none"), std::optional<int>{});
    putOptional(o, QStringLiteral("some"), std::optional<int>{3});
    const QByteArray bytes = serialize(o);
    EXPECT_TRUE(bytes.contains("\n    \"alpha\""));
    EXPECT_LT(bytes.indexOf("alpha"), bytes.indexOf("zeta"));
    // The slash must not be escaped as "\/".
    EXPECT_TRUE(bytes.contains("\"a/b\""));
    EXPECT_FALSE(bytes.contains("none"));
    EXPECT_FALSE(bytes.contains("null"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.json"));
    writeFile(path, o);
    EXPECT_EQ(readObjectFile(path), o);
    // The parent folder is not created on the way; the write fails instead.
    EXPECT_THROW(writeFile(dir.filePath(QStringLiteral("missing/x.json")), o), FileError);
    EXPECT_THROW(readObjectFile(dir.filePath(QStringLiteral("nope.json"))), FileError);
}

TEST(JsonParse, GarbageAndWrongTopLevelAreDecodeErrors)
{
    // Empty input is an error too, not an empty object, and a trailing comma is not tolerated.
    for (const char *bytes : {"", "{", "garbage", "{\"a\":1,}"})
        EXPECT_THROW(parseObject(QByteArray(bytes)), DecodeError) << bytes;
    EXPECT_THROW(parseObject("[1]"), DecodeError);
    EXPECT_THROW(parseArray("{}"), DecodeError);
    EXPECT_EQ(parseArray("[1,2]").size(), 2);
}
