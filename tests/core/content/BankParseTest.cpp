/*
 * Checks how the bytes of a JSON document become a BankCollection: which shapes are accepted,
 * which keys supply the name, the texts and the optional fields, and how ids are cleaned and made
 * unique. Everything goes through the static functions of BankStore on bytes or values held in
 * memory, so no test depends on another. Single rules have their own TEST, while rules with many
 * variants are tables of case structs fed to a parameterised fixture. In those tables a null
 * pointer marks a value that must be absent or a document that must be refused.
 */
#include "content/BankStore.h"
#include "util/Ids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// The fallback is the name a bank takes when its document gives none, so seeing 备用 in a result
// means the name did not come from the JSON. The text ends at its first NUL byte, since the
// QByteArray is built from a bare pointer.
BankCollection parseBank(const char *json, const QString &fallback = QStringLiteral("备用"))
{
    return BankStore::parse(QByteArray(json), fallback);
}

QStringList itemIds(const BankCollection &c)
{
    QStringList out;
    for (const BankItem &item : c.items)
        out.append(item.id);
    return out;
}

} // namespace

// A top-level array carries neither name nor id, so the bank takes the fallback name and a
// generated upper-case UUID. Of the three elements only the first is kept: two spaces are blank,
// and 3 is not a string. A plain string serves as both title and text.
TEST(BankParseTest, StringArrayDropsBlanksAndNonText)
{
    const BankCollection c = parseBank(R"(["床前明月光，疑是地上霜。", "  ", 3])", QStringLiteral("唐诗"));
    EXPECT_EQ(c.name, QStringLiteral("唐诗"));
    // Must be ASSERT, because the lines below index the first item and an empty list would be read
    // out of range.
    ASSERT_EQ(c.items.size(), 1);
    EXPECT_EQ(c.items[0].title, QStringLiteral("床前明月光，疑是地上霜。"));
    EXPECT_EQ(c.items[0].text, QStringLiteral("床前明月光，疑是地上霜。"));
    EXPECT_EQ(c.items[0].hash, BankItem::contentHash(c.items[0].text));
    EXPECT_FALSE(c.hasFixedID);
    EXPECT_TRUE(ids::isUUID(c.id));
    EXPECT_EQ(c.id, c.id.toUpper());
    EXPECT_FALSE(c.description);
}

TEST(BankParseTest, DerivedTitleIsFirst24CharactersOfFirstLine)
{
    const QString line = QString(30, QChar(u'字'));
    // The leading line break and spaces are trimmed before the first line is looked for; otherwise
    // that line would be empty. The line break inside the text is kept as it is.
    const QString text = QStringLiteral("\n  ") + line + QStringLiteral("\r\n第二行");
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson();
    const BankCollection c = BankStore::parse(doc, QStringLiteral("x"));
    ASSERT_EQ(c.items.size(), 1);
    EXPECT_EQ(c.items[0].title, QString(24, QChar(u'字')));
    EXPECT_EQ(c.items[0].text, line + QStringLiteral("\r\n第二行"));
    // Graphemes, not code units: an emoji family counts as one character.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // Each family is three surrogate pairs and two joiners, 8 UTF-16 units, so 24 characters make
    // 192 units. A cut at 24 units would leave only three families.
    const BankCollection e =
        BankStore::parse(QJsonDocument(QJsonArray{family.repeated(30)}).toJson(), QStringLiteral("x"));
    EXPECT_EQ(e.items[0].title, family.repeated(24));
}

struct ShapeCase {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // characters GoogleTest accepts there.
    const char *name;
    const char *json;
    const char *bankName; // nullptr: expect failure
    const char *texts;    // "|"-joined texts
    // Separates JSON without a usable text from input refused as notJSON. A bare string, number or
    // null at the top belongs to the second kind, although it is valid JSON.
    bool noItems = false; // failure kind when bankName is null
};

class BankParseShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BankParseShapes, ReadsNameAndItems)
{
    const ShapeCase &c = GetParam();
    // Caught by hand instead of with EXPECT_THROW, because both the kind and the message shown to
    // the user are compared.
    if (!c.bankName) {
        try {
            parseBank(c.json);
            ADD_FAILURE() << "no error";
        } catch (const BankError &e) {
            EXPECT_EQ(e.kind(), c.noItems ? BankError::Kind::noItems : BankError::Kind::notJSON);
            EXPECT_EQ(e.message(),
                      c.noItems ? QStringLiteral(
                          "没有找到可用的内容。支持：字符串数组、[{title, text}] 数组，或 {name, items: [...]} 对象")
                                : QStringLiteral("不是有效的 JSON 文件"));
        }
        // Without this return the refused document would be parsed again below, outside the try
        // block.
        return;
    }
    const BankCollection bank = parseBank(c.json);
    EXPECT_EQ(bank.name, QString::fromUtf8(c.bankName));
    QStringList texts;
    for (const BankItem &item : bank.items)
        texts.append(item.text);
    // One comparison covers the number, order and content of the texts, provided no text in the
    // table contains the separator.
    EXPECT_EQ(texts.join(u'|'), QString::fromUtf8(c.texts));
}

// Unusable elements are dropped one by one: mixedArray loses the title-only object, the null and
// the nested array but still loads. The list is taken from items before questions, and an empty
// items array ends the search, so emptyItemsStopsSearch fails even though questions has an entry.
// A key of another name is accepted if it holds an array. An empty name is passed over for title,
// whose spaces are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, BankParseShapes,
    ::testing::Values(
        ShapeCase{"mixedArray", R"(["甲", {"title":"t","text":" 乙 "}, {"title":"only"}, null, [1], "丙"])", "备用",
                  "甲|乙|丙"},
        ShapeCase{"chineseKeys", R"({"名称":"古诗","题库":[{"原文":"白日依山尽"}]})", "古诗", "白日依山尽"},
        ShapeCase{"unlistedArrayKey", R"({"name":"n","stuff":["一","二"]})", "n", "一|二"},
        ShapeCase{"nameUntrimmedFirstNonEmpty", R"({"name":"","title":" 标题 ","items":["一"]})", " 标题 ", "一"},
        ShapeCase{"nameNotStringFallsBack", R"({"name":5,"items":["一"]})", "备用", "一"},
        ShapeCase{"listKeyOrder", R"({"questions":["q"],"items":["i"]})", "备用", "i"},
        ShapeCase{"objectTextKeysInOrder", R"([{"prompt":"p","content":"  ","body":"b"}])", "备用", "b"},
        ShapeCase{"utf8Mark", "\xEF\xBB\xBF[\"一\"]", "备用", "一"},
        ShapeCase{"emptyItemsStopsSearch", R"({"items":[],"questions":["q"]})", nullptr, nullptr, true},
        ShapeCase{"noArrayMember", R"({"name":"n","x":1})", nullptr, nullptr, true},
        ShapeCase{"onlyBlanks", R"(["", " ", {"text":"\n"}])", nullptr, nullptr, true},
        ShapeCase{"notJSON", "床前明月光", nullptr, nullptr}, ShapeCase{"trailingComma", R"(["a",])", nullptr, nullptr},
        ShapeCase{"topString", R"("a")", nullptr, nullptr}, ShapeCase{"topNumber", "3", nullptr, nullptr},
        ShapeCase{"topNull", "null", nullptr, nullptr}, ShapeCase{"empty", "", nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// With a fixed bank id, items without an id of their own take the hash of their text, so the same
// text leads to the same id on every parse. The repeated sentence hashes to the same h and
// therefore gets h-2, while an id given in the document stays.
TEST(BankParseTest, FixedBankIdGivesItemsTheirHash)
{
    const BankCollection c = parseBank(R"({"id":"C","items":["同一句","同一句",{"id":"own","text":"别的"}]})");
    EXPECT_EQ(c.id, QStringLiteral("C"));
    EXPECT_TRUE(c.hasFixedID);
    const QString h = BankItem::contentHash(QStringLiteral("同一句"));
    EXPECT_EQ(itemIds(c), (QStringList{h, h + QStringLiteral("-2"), QStringLiteral("own")}));
    // With a generated bank id, items keep the ids they were given (here fresh UUIDs).
    const BankCollection g = parseBank(R"(["同一句","同一句"])");
    EXPECT_TRUE(ids::isUUID(g.items[0].id));
    EXPECT_NE(g.items[0].id, g.items[1].id);
}

struct IdCase {
    // Pasted unquoted into the document, so a string must bring its own quotes; this lets the
    // table try numbers, true, null and arrays as well.
    const char *json;     // value of "id"
    const char *expected; // nullptr: dropped
};

class BankParseIdentifier : public ::testing::TestWithParam<IdCase> {};

TEST_P(BankParseIdentifier, CleansTheBankId)
{
    const QByteArray doc = QByteArray(R"({"id":)") + GetParam().json + R"(,"items":["一"]})";
    const BankCollection c = BankStore::parse(doc, QStringLiteral("x"));
    // A refused id is not an error: the bank still loads, under a generated UUID and without the
    // fixed mark.
    if (GetParam().expected) {
        EXPECT_EQ(c.id, QString::fromUtf8(GetParam().expected));
        EXPECT_TRUE(c.hasFixedID);
    } else {
        EXPECT_TRUE(ids::isUUID(c.id)) << c.id.toStdString();
        EXPECT_FALSE(c.hasFixedID);
    }
}

// Surrounding white space is trimmed, and letters and digits of any script in the table pass. A
// leading dot, an inner space, a slash, a backslash or a colon refuses the whole id instead of
// being stripped. Integers are turned into decimal text, but 12.5 has a fraction and 1e300 is far
// beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(Table, BankParseIdentifier,
                         ::testing::Values(IdCase{R"(" hsk-1_a.b\n")", "hsk-1_a.b"}, IdCase{"12", "12"},
                                           IdCase{"-7", "-7"}, // an integer in decimal; "-" is allowed
                                           IdCase{R"("唐诗三百首")", "唐诗三百首"}, IdCase{R"("Ⅻ٣")", "Ⅻ٣"},
                                           IdCase{R"(".x")", nullptr}, IdCase{R"("a b")", nullptr},
                                           IdCase{R"("a/b")", nullptr}, IdCase{R"("..")", nullptr},
                                           IdCase{R"("a\\b")", nullptr}, IdCase{R"("a:b")", nullptr},
                                           IdCase{R"("ൎ/x")", nullptr}, IdCase{"12.5", nullptr},
                                           IdCase{"true", nullptr}, IdCase{"null", nullptr}, IdCase{R"("")", nullptr},
                                           IdCase{R"(["a"])", nullptr}, IdCase{"1e300", nullptr}));

TEST(BankParseTest, IdentifierLengthIs64Characters)
{
    const QString ok(64, u'a');
    EXPECT_EQ(BankStore::cleanIdentifier(ok), ok);
    EXPECT_FALSE(BankStore::cleanIdentifier(QString(65, u'a')));
    // 字 takes three bytes in UTF-8, so this id is 192 bytes long and still passes: the limit does
    // not count bytes.
    EXPECT_EQ(BankStore::cleanIdentifier(QString(64, u'字')), QString(64, u'字'));
    EXPECT_EQ(BankStore::cleanIdentifier(QJsonValue(-7)), QStringLiteral("-7"));
    // Undefined is what QJsonObject returns for a key it does not have.
    EXPECT_FALSE(BankStore::cleanIdentifier(QJsonValue(QJsonValue::Undefined)));
}

// Ids are settled in document order: the first holder keeps its id, and a later one gets the
// lowest suffix from 2 upwards that is still free.
TEST(BankParseTest, ItemIdsAreMadeUnique)
{
    EXPECT_EQ(itemIds(parseBank(R"([{"id":"A","text":"1"},{"id":"A","text":"2"},{"id":"A","text":"3"}])")),
              (QStringList{"A", "A-2", "A-3"}));
    EXPECT_EQ(itemIds(parseBank(R"([{"id":"A","text":"1"},{"id":"A-2","text":"2"},{"id":"A","text":"3"}])")),
              (QStringList{"A", "A-2", "A-3"}));
    // The second A finds A-2 taken by the first item and becomes A-3; the third finds both taken
    // and becomes A-4.
    EXPECT_EQ(itemIds(parseBank(
                  R"([{"id":"A-2","text":"1"},{"id":"A","text":"2"},{"id":"A","text":"3"},{"id":"A","text":"4"}])")),
              (QStringList{"A-2", "A", "A-3", "A-4"}));
    // The suffix goes on the item's own id, never on an earlier candidate.
    EXPECT_EQ(itemIds(parseBank(R"([{"id":"A","text":"1"},{"id":"A","text":"2"},{"id":"A-2","text":"3"}])")),
              (QStringList{"A", "A-2", "A-2-2"}));
}

struct FieldCase {
    const char *name;
    const char *item; // one item object
    const char *title;
    const char *audio;  // nullptr: none
    const char *pinyin; // nullptr: none
    // False means that no alignment is stored at all, not that the item is aligned left.
    bool centre;
};

class BankParseFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(BankParseFields, ReadsItemFields)
{
    const FieldCase &c = GetParam();
    const BankCollection bank = BankStore::parse(QByteArray("[") + c.item + "]", QStringLiteral("x"));
    ASSERT_EQ(bank.items.size(), 1);
    const BankItem &item = bank.items[0];
    EXPECT_EQ(item.title, QString::fromUtf8(c.title));
    // Comparing optionals keeps an absent value apart from an empty string. An audio value that is
    // no string or lacks an http or https scheme is passed over and the next key is tried.
    EXPECT_EQ(item.audio, c.audio ? std::optional<QString>(QString::fromUtf8(c.audio)) : std::nullopt);
    // Pinyin is kept only if its syllables match the Chinese characters in number: 你好，世界 has four
    // without the comma and gets four syllables, while "ni hao ma" has three for two.
    EXPECT_EQ(item.pinyin, c.pinyin ? std::optional<QString>(QString::fromUtf8(c.pinyin)) : std::nullopt);
    EXPECT_EQ(item.align, c.centre ? std::optional(TextAlign::center) : std::nullopt);
}

// Keys differ in what ends their search. Any string under align ends it, even "left", whereas a
// number is passed over. An empty pinyin ends it too. A title equal to the text is skipped in
// favour of name, but a blank title ends the search and the title is derived from the text. Spaces
// around an alignment are ignored, a line break is not.
INSTANTIATE_TEST_SUITE_P(
    Table, BankParseFields,
    ::testing::Values(
        FieldCase{"audioSchemeFilter", R"({"text":"你好","audio":"ftp://x/a.mp3","mp3":"  HTTPS://X/Y.MP3 \n"})",
                  "你好", "HTTPS://X/Y.MP3", nullptr, false},
        FieldCase{"audioNumberPassedOver", R"({"text":"你好","audio":3,"示范音频":"http://a/b"})", "你好", "http://a/b",
                  nullptr, false},
        FieldCase{"audioFileScheme", R"({"text":"你好","audio":"file:///etc/passwd"})", "你好", nullptr, nullptr,
                  false},
        FieldCase{"centreCapitalSpaces", R"({"text":"你好","align":"  Centre "})", "你好", nullptr, nullptr, true},
        FieldCase{"centreChinese", R"({"text":"你好","alignment":"居中"})", "你好", nullptr, nullptr, true},
        FieldCase{"centreLineBreak", R"({"text":"你好","align":"centre\n"})", "你好", nullptr, nullptr, false},
        FieldCase{"leftIsNone", R"({"text":"你好","align":"left"})", "你好", nullptr, nullptr, false},
        FieldCase{"rightIsNone", R"({"text":"你好","align":"right"})", "你好", nullptr, nullptr, false},
        FieldCase{"numberThenChinese", R"({"text":"你好","align":1,"对齐":"居中"})", "你好", nullptr, nullptr, true},
        FieldCase{"stringStopsSearch", R"({"text":"你好","align":"left","对齐":"居中"})", "你好", nullptr, nullptr,
                  false},
        FieldCase{"pinyinMatches", R"({"text":"你好，世界","pinyin":" nǐ hǎo\tshì  jiè \n"})", "你好，世界", nullptr,
                  "nǐ hǎo\tshì  jiè", false},
        FieldCase{"pinyinCountDiffers", R"({"text":"你好","pinyin":"ni hao ma"})", "你好", nullptr, nullptr, false},
        FieldCase{"pinyinChineseKey", R"({"text":"你好","拼音":"ni3 hao3"})", "你好", nullptr, "ni3 hao3", false},
        FieldCase{"emptyPinyinStopsSearch", R"({"text":"你好","pinyin":"","拼音":"ni hao"})", "你好", nullptr, nullptr,
                  false},
        FieldCase{"pinyinWithoutChinese", R"({"text":"hello","pinyin":"he llo"})", "hello", nullptr, nullptr, false},
        FieldCase{"onlyTiMu", R"({"题目":"请谈谈你的家乡"})", "请谈谈你的家乡", nullptr, nullptr, false},
        FieldCase{"titleEqualToTextSkipped", R"({"text":"正文","title":"正文","name":"名字"})", "名字", nullptr,
                  nullptr, false},
        FieldCase{"blankTitleStopsSearch", R"({"text":"正文","title":"  ","name":"名字"})", "正文", nullptr, nullptr,
                  false},
        FieldCase{"titleTrimmed", R"({"text":"正文","subject":" 主题 "})", "主题", nullptr, nullptr, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A hash from the document is taken over without being compared with the text. A value with an
// inner space is refused in both fields, which leaves a generated id and a computed hash.
TEST(BankParseTest, ItemIdAndHashFromDocument)
{
    const BankCollection c =
        parseBank(R"([{"text":"一","id":" x1 ","hash":"abc"},{"text":"二","id":"a b","hash":"a b"}])");
    EXPECT_EQ(c.items[0].id, QStringLiteral("x1"));
    EXPECT_EQ(c.items[0].hash, QStringLiteral("abc"));
    EXPECT_TRUE(ids::isUUID(c.items[1].id));
    EXPECT_EQ(c.items[1].hash, BankItem::contentHash(QStringLiteral("二")));
}

// Unlike the bank's name, the description is trimmed, and a blank value passes the search on to
// the next key.
TEST(BankParseTest, DescriptionTakesFirstNonBlankKey)
{
    EXPECT_EQ(parseBank(R"({"description":"  ","简介":"\n 简介内容 ","说明":"说明","items":["一"]})").description,
              QStringLiteral("简介内容"));
    EXPECT_FALSE(parseBank(R"({"description":5,"items":["一"]})").description);
    EXPECT_EQ(BankStore::cleanDescription(QJsonObject{{"说明", "说"}}), QStringLiteral("说"));
}
