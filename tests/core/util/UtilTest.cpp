/*
 * Fixes the exact results of the small date, text, id and hash helpers. The date and sentence
 * tests run tables of input and expected output, so a new edge case is a new row, while the others
 * check single values. Dates are compared after a round trip through parseIso and toIso, so those
 * rows cover both directions.
 */
#include "util/Dates.h"
#include "util/Hash.h"
#include "util/Ids.h"
#include "util/Text.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(Dates, ParsesWholeSecondsOnly)
{
    // A null iso marks a text that parseIso must refuse; otherwise it is the same instant written
    // in UTC.
    struct Case {
        const char *text;
        const char *iso;
    };
    // Offsets are subtracted to reach UTC: 16:30 at +08:00 is 08:30Z, and 23:30 at -01:00 on 31
    // December is 00:30Z in the next year. The range includes 14:00 exactly, so +14:00 turns
    // midnight on 1 March into 10:00 on 29 February, while +14:01 is refused. A full-width digit,
    // a lower-case t or z and a missing offset are refused too.
    const Case cases[] = {
        {"2024-05-01T08:30:00Z", "2024-05-01T08:30:00Z"},
        {"2024-05-01T16:30:00+08:00", "2024-05-01T08:30:00Z"},
        {"2024-05-01T03:30:00-0500", "2024-05-01T08:30:00Z"},
        {"2024-05-01T08:30:00.250Z", nullptr},
        {"2024-05-01 08:30:00Z", nullptr},
        {"2024-02-30T08:30:00Z", nullptr},
        {"2024-05-01T08:30:00", nullptr},
        {"", nullptr},
        {"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00Z"},
        {"2024-03-01T00:00:00+14:00", "2024-02-29T10:00:00Z"},
        {"2024-03-01T00:00:00+14:01", nullptr},
        {"2024-03-01T00:00:00-15:00", nullptr},
        {"2024-03-01T00:00:00+08:60", nullptr},
        {"2024-03-01T24:00:00Z", nullptr},
        {"2024-03-01T23:59:60Z", nullptr},
        {"0000-03-01T00:00:00Z", nullptr},
        {"2024-03-01T00:00:00+08:0", nullptr},
        {"2024-03-01T00:00:00+0800Z", nullptr},
        {"2024-03-01t00:00:00Z", nullptr},
        {"2024-03-01T00:00:00z", nullptr},
        {"2024-0３-01T00:00:00Z", nullptr},
        {"+2024-03-01T00:00:00Z", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = dates::parseIso(QString::fromUtf8(c.text));
        if (c.iso) {
            // An assertion that ends the test, because the next line dereferences the optional.
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(dates::toIso(*parsed), QString::fromUtf8(c.iso));
        } else {
            EXPECT_FALSE(parsed.has_value());
        }
    }
    // The current time carries no milliseconds either, which keeps it within what parseIso
    // accepts.
    EXPECT_EQ(dates::nowUtc().time().msec(), 0);
}

TEST(Text, GraphemesNfcAndTrimming)
{
    // e + combining acute is one character; a flag is one character.
    const QString s = QStringLiteral("e\u0301你🇨🇳a");
    EXPECT_EQ(text::graphemes(s), (QStringList{QStringLiteral("e\u0301"), QStringLiteral("你"), QStringLiteral("🇨🇳"),
                                               QStringLiteral("a")}));
    // Four characters from eight UTF-16 units: e and its accent take two, 你 one, the flag four and
    // a one.
    EXPECT_EQ(text::graphemeCount(s), 4);
    EXPECT_EQ(text::graphemeCount(QString()), 0);
    EXPECT_EQ(text::nfc(QStringLiteral("e\u0301")), QStringLiteral("\u00e9"));
    // Unlike trimmedSpacesAndTabs, this trimming also removes line breaks, here a newline and
    // U+2028.
    EXPECT_EQ(text::trimmed(QStringLiteral("\u3000 \n你好\t\u2028")), QStringLiteral("你好"));
    // The outer letters lie beyond U+FFFF and take two UTF-16 units each, so trimming must not cut
    // a surrogate pair in half.
    EXPECT_EQ(text::trimmed(QString::fromUcs4(U" \U00020000 \U00020001\n")),
              QString::fromUcs4(U"\U00020000 \U00020001"));
    EXPECT_EQ(text::trimmed(QStringLiteral(" \u00a0\u0085 ")), QString());
    // A text with nothing to trim comes back without a copy.
    const QString whole = QStringLiteral("不用修剪");
    EXPECT_EQ(text::trimmed(whole).constData(), whole.constData());
    // A carriage return with its line feed is one grapheme, so the pair is asked about as a whole.
    EXPECT_TRUE(text::isBlankGrapheme(QStringLiteral("\r\n")));
    EXPECT_FALSE(text::isBlankGrapheme(QStringLiteral("a")));
    EXPECT_EQ(text::firstScalar(QString::fromUcs4(U"\U00020000")), char32_t(0x20000));
}

TEST(Text, ANoteAfterATextEndingASentenceHasOneFullStop)
{
    const QString note = QStringLiteral("。录音已保存");
    // The sentence loses its leading 。 only when the text already ends a sentence, judged after
    // trailing white space is dropped: "请求超时。 \n" is joined as "请求超时。录音已保存". A text without an end
    // mark, or an empty one, keeps the 。, and a sentence that starts with a comma is joined
    // unchanged.
    const struct {
        const char *text;
        const char *sentence;
        const char *joined;
    } cases[] = {
        {"请求超时。", "。录音已保存", "请求超时。录音已保存"},
        {"请求超时。 \n", "。录音已保存", "请求超时。录音已保存"},
        {"真的吗？", "。录音已保存", "真的吗？录音已保存"},
        {"失败！", "。录音已保存", "失败！录音已保存"},
        {"Rate limit exceeded.", "。录音已保存", "Rate limit exceeded.录音已保存"},
        {"无法解析", "。录音已保存", "无法解析。录音已保存"},
        {"{\"error\":\"x\"}", "。录音已保存", "{\"error\":\"x\"}。录音已保存"},
        {"", "。录音已保存", "。录音已保存"},
        {"请求超时。", "，录音已保存", "请求超时。，录音已保存"},
        {"请求超时。", "", "请求超时。"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text::withSentence(QString::fromUtf8(c.text), QString::fromUtf8(c.sentence)),
                  QString::fromUtf8(c.joined))
            << c.text;
    }
    EXPECT_EQ(text::withSentence(QStringLiteral("请求超时。"), note), QStringLiteral("请求超时。录音已保存"));
}

TEST(IdsAndHash, UuidFormAndSha256)
{
    const QString id = ids::newUUID();
    // 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(ids::isUUID(id));
    EXPECT_FALSE(ids::isUUID(QStringLiteral("not-a-uuid")));
    // The well-known digest of the three bytes "abc"; it also fixes lower-case output.
    EXPECT_EQ(hash::sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}
