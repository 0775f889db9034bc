/*
 * Pins down how bank items and collections are hashed, read from and written to JSON, and named by
 * links. An item's hash comes from its text unless given; a link carries either that hash or a
 * collection id and an item id, and resolve turns it back into an item by searching a list in
 * order. The decoding and link tables are parameterized, so each row runs as a test of its own.
 */
#include "content/BankCollection.h"
#include "util/Dates.h"
#include "util/Hash.h"
#include "util/LarkError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Text that is no valid JSON, or has no object at the top, yields an empty object and no error.
// The literals must therefore be well formed, or a rejection row would pass because of missing
// keys and not because of the fault it names.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Name and date are the same for all collections built here, so two of them differ only by id,
// items and the flag; description stays unset. The date literal must parse, because the result is
// dereferenced at once.
BankCollection makeCollection(const QString &id, bool fixed, QList<BankItem> items)
{
    BankCollection c;
    c.id = id;
    c.name = QStringLiteral("名");
    c.importedAt = *dates::parseIso(QStringLiteral("2025-03-01T08:30:00Z"));
    c.items = std::move(items);
    c.hasFixedID = fixed;
    return c;
}

} // namespace

TEST(BankItemTest, ContentHashIgnoresOuterBlanksOnly)
{
    // The hash is the first 16 hex digits of SHA-256 over the trimmed text in UTF-8;
    // ba7816bf8f01cfea is how the digest of "abc" begins.
    EXPECT_EQ(BankItem::contentHash(QStringLiteral(" abc\n")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_EQ(BankItem::contentHash(QStringLiteral("  你好 \n")),
              hash::sha256Hex(QStringLiteral("你好").toUtf8()).left(16));
    // Ideographic space, no-break space, CR LF and the paragraph separator are
    // blanks too.
    EXPECT_EQ(BankItem::contentHash(QStringLiteral("\u3000\u00a0abc\r\n\u2029\u0085\t")),
              QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_NE(BankItem::contentHash(QStringLiteral("a bc")), BankItem::contentHash(QStringLiteral("abc")));
    EXPECT_NE(BankItem::contentHash(QStringLiteral("你好")), BankItem::contentHash(QStringLiteral("你 好")));
    EXPECT_EQ(BankItem::hashLink(QStringLiteral("ba7816bf8f01cfea")), QStringLiteral("bank:#ba7816bf8f01cfea"));
}

TEST(BankItemTest, ConstructorTakesContentHashUnlessGiven)
{
    const BankItem derived(QStringLiteral("i"), QStringLiteral("t"), QStringLiteral(" abc "));
    EXPECT_EQ(derived.hash, QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_FALSE(derived.audio || derived.pinyin || derived.align);
    const BankItem given(QStringLiteral("i"), QStringLiteral("t"), QStringLiteral("abc"), QStringLiteral("H"));
    EXPECT_EQ(given.hash, QStringLiteral("H"));
    EXPECT_NE(derived, given);
    // Unequal values may share a qHash in general; this is expected of these two items, which
    // differ in text and hash, and is no rule to rely on.
    EXPECT_NE(qHash(derived), qHash(given));
}

TEST(BankItemTest, TextAlignRawValues)
{
    EXPECT_EQ(textAlign::rawValue(TextAlign::left), QStringLiteral("left"));
    EXPECT_EQ(textAlign::rawValue(TextAlign::center), QStringLiteral("center"));
    EXPECT_EQ(textAlign::fromRawValue(QStringLiteral("center")), TextAlign::center);
    EXPECT_EQ(textAlign::fromRawValue(QStringLiteral("left")), TextAlign::left);
    // Matching is exact: no case folding, no trimming, and an empty string gives no value in place
    // of a default.
    for (const char *bad : {"Center", "centre", "right", "", " left"})
        EXPECT_FALSE(textAlign::fromRawValue(QString::fromUtf8(bad))) << bad;
}

// A row with ok unset expects DecodeError, and its hash and align are not read. Since align is
// compared by number, the rows rely on left being 0 and center being 1.
struct ItemCase {
    const char *name;
    const char *json;
    bool ok;
    const char *hash = nullptr; // expected hash when ok
    int align = -1;             // -1 absent, else TextAlign value
};

class BankItemDecode : public ::testing::TestWithParam<ItemCase> {};

TEST_P(BankItemDecode, FollowsTheKeyRules)
{
    const ItemCase &c = GetParam();
    if (!c.ok) {
        EXPECT_THROW(BankItem::fromJson(obj(c.json)), DecodeError);
        return;
    }
    const BankItem item = BankItem::fromJson(obj(c.json));
    EXPECT_EQ(item.hash, QString::fromUtf8(c.hash));
    if (c.align < 0)
        EXPECT_FALSE(item.align);
    else
        EXPECT_EQ(item.align, TextAlign(c.align));
}

// A null hash counts as absent and is derived, while a null id is an error. Optional keys may be
// left out but may not hold a wrong type. The rows with a bad align omit the hash, which is
// allowed, so only align can cause the throw. Row names become test names and must be unique,
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, BankItemDecode,
    ::testing::Values(
        ItemCase{"hashMissing", R"({"id":"a","title":"t","text":" abc\n"})", true, "ba7816bf8f01cfea"},
        ItemCase{"hashNull", R"({"id":"a","title":"t","text":"abc","hash":null})", true, "ba7816bf8f01cfea"},
        ItemCase{"hashKeptEvenIfWrong", R"({"id":"a","title":"t","text":"abc","hash":"zz"})", true, "zz"},
        ItemCase{"alignCenter", R"({"id":"a","title":"t","text":"abc","hash":"h","align":"center"})", true, "h", 1},
        ItemCase{"alignLeft", R"({"id":"a","title":"t","text":"abc","hash":"h","align":"left"})", true, "h", 0},
        ItemCase{"unknownKeysIgnored", R"({"id":"a","title":"t","text":"abc","hash":"h","x":[1]})", true, "h"},
        ItemCase{"alignRight", R"({"id":"a","title":"t","text":"abc","align":"right"})", false},
        ItemCase{"alignNumber", R"({"id":"a","title":"t","text":"abc","align":1})", false},
        ItemCase{"idMissing", R"({"title":"t","text":"abc"})", false},
        ItemCase{"titleMissing", R"({"id":"a","text":"abc"})", false},
        ItemCase{"textMissing", R"({"id":"a","title":"t"})", false},
        ItemCase{"idNull", R"({"id":null,"title":"t","text":"abc"})", false},
        ItemCase{"idNumber", R"({"id":5,"title":"t","text":"abc"})", false},
        ItemCase{"textNumber", R"({"id":"a","title":"t","text":5.5})", false},
        ItemCase{"hashNumber", R"({"id":"a","title":"t","text":"abc","hash":1})", false},
        ItemCase{"audioObject", R"({"id":"a","title":"t","text":"abc","audio":{}})", false},
        ItemCase{"pinyinBool", R"({"id":"a","title":"t","text":"abc","pinyin":true})", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BankCollectionTest, EncodesWithExactKeysAndRoundTrips)
{
    // The first item sets all the optional fields and the second none, which covers both shapes in
    // one round trip. The nullopt leaves the hash to be derived.
    BankCollection c = makeCollection(
        QStringLiteral("C"), true,
        {BankItem(QStringLiteral("1"), QStringLiteral("静夜思"), QStringLiteral("床前明月光"), std::nullopt,
                  QStringLiteral("https://x/a.mp3"), QStringLiteral("chuáng qián míng yuè guāng"), TextAlign::center),
         BankItem(QStringLiteral("2"), QStringLiteral("t"), QStringLiteral("abc"))});
    c.description = QStringLiteral("唐诗");
    const QJsonObject o = c.toJson();
    // QJsonObject returns its keys sorted, so new keys belong at their alphabetical place in this
    // list.
    EXPECT_EQ(o.keys(), (QStringList{"description", "hasFixedID", "id", "importedAt", "items", "name"}));
    EXPECT_EQ(o.value("importedAt").toString(), QStringLiteral("2025-03-01T08:30:00Z"));
    const QJsonArray items = o.value("items").toArray();
    EXPECT_EQ(items[0].toObject().keys(), (QStringList{"align", "audio", "hash", "id", "pinyin", "text", "title"}));
    EXPECT_EQ(items[0].toObject().value("align").toString(), QStringLiteral("center"));
    // Unset audio, pinyin and align are left out, not written as null; the hash is written even
    // though it was derived.
    EXPECT_EQ(items[1].toObject().keys(), (QStringList{"hash", "id", "text", "title"}));
    const BankCollection back = BankCollection::fromJson(o);
    EXPECT_EQ(back, c);
    // Equal values must hash equally, or lookups in a QHash or QSet would miss.
    EXPECT_EQ(qHash(back), qHash(c));
}

TEST(BankCollectionTest, OptionalKeysDefaultAndStayOut)
{
    const BankCollection c =
        BankCollection::fromJson(obj(R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z","items":[]})"));
    // A missing hasFixedID reads as false. A missing description stays absent on writing and does
    // not turn into an empty string.
    EXPECT_FALSE(c.hasFixedID);
    EXPECT_FALSE(c.description);
    EXPECT_FALSE(c.toJson().contains("description"));
}

struct CollectionCase {
    const char *name;
    const char *json;
};

class BankCollectionRejects : public ::testing::TestWithParam<CollectionCase> {};

TEST_P(BankCollectionRejects, WithDecodeError)
{
    EXPECT_THROW(BankCollection::fromJson(obj(GetParam().json)), DecodeError);
}

// Each row has a single fault in otherwise acceptable JSON. Reading is all or nothing: in
// oneItemBadAlign the valid first item doesn't save the collection. Dates take whole seconds, so
// 08:30:00.5Z fails.
INSTANTIATE_TEST_SUITE_P(
    Table, BankCollectionRejects,
    ::testing::Values(
        CollectionCase{"idMissing", R"({"name":"n","importedAt":"2025-03-01T08:30:00Z","items":[]})"},
        CollectionCase{"nameMissing", R"({"id":"x","importedAt":"2025-03-01T08:30:00Z","items":[]})"},
        CollectionCase{"dateMissing", R"({"id":"x","name":"n","items":[]})"},
        CollectionCase{"itemsMissing", R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z"})"},
        CollectionCase{"fractionalSeconds",
                       R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00.5Z","items":[]})"},
        CollectionCase{"dateGarbage", R"({"id":"x","name":"n","importedAt":"yesterday","items":[]})"},
        CollectionCase{"dateNumber", R"({"id":"x","name":"n","importedAt":1700000000,"items":[]})"},
        CollectionCase{"itemsObject", R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z","items":{}})"},
        CollectionCase{"itemNotObject", R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z","items":["a"]})"},
        CollectionCase{"oneItemBadAlign",
                       R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z","items":[
                           {"id":"a","title":"t","text":"abc"},{"id":"b","title":"t","text":"d","align":"right"}]})"},
        CollectionCase{"fixedIDString",
                       R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z","items":[],"hasFixedID":"yes"})"},
        CollectionCase{"descriptionNumber",
                       R"({"id":"x","name":"n","importedAt":"2025-03-01T08:30:00Z","items":[],"description":3})"},
        CollectionCase{"idNumber", R"({"id":7,"name":"n","importedAt":"2025-03-01T08:30:00Z","items":[]})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BankCollectionTest, ArticleLinksByIdKind)
{
    const BankItem item(QStringLiteral("I"), QStringLiteral("t"), QStringLiteral("abc"), QStringLiteral("H"));
    const BankCollection fixed = makeCollection(QStringLiteral("C"), true, {item});
    // A fixed id yields the link through collection and item id, with the hash link as second
    // entry; without one the hash link stands alone.
    EXPECT_EQ(fixed.articleLink(item), QStringLiteral("bank:C/I"));
    EXPECT_EQ(fixed.articleLinks(item), (QStringList{"bank:C/I", "bank:#H"}));
    const BankCollection generated = makeCollection(QStringLiteral("C"), false, {item});
    EXPECT_EQ(generated.articleLink(item), QStringLiteral("bank:#H"));
    EXPECT_EQ(generated.articleLinks(item), (QStringList{"bank:#H"}));
}

struct LinkCase {
    const char *link;
    int collection; // index into the list, -1 for nothing
    const char *item;
};

class BankLinkResolve : public ::testing::TestWithParam<LinkCase> {};

TEST_P(BankLinkResolve, FindsTheFirstMatchInListOrder)
{
    // Two collections share id C (only the first is searched for the fixed
    // form); the same text "same" lies in collections 0 and 2.
    const QList<BankCollection> list{
        makeCollection(
            QStringLiteral("C"), true,
            {BankItem("I", "t", "same", QStringLiteral("H1")), BankItem("I/x", "t", "slash", QStringLiteral("H2"))}),
        makeCollection(QStringLiteral("C"), true, {BankItem("J", "t", "other", QStringLiteral("H3"))}),
        makeCollection(QStringLiteral("D"), false, {BankItem("K", "t", "same", QStringLiteral("H1"))}),
    };
    const LinkCase &c = GetParam();
    const auto found = resolve(list, QString::fromUtf8(c.link));
    if (c.collection < 0) {
        EXPECT_FALSE(found) << c.link;
        return;
    }
    ASSERT_TRUE(found) << c.link;
    // Collections 0 and 1 share id, name, date and flag, so comparing ids would not do; only their
    // items tell them apart.
    EXPECT_EQ(found->collection, list[c.collection]);
    EXPECT_EQ(found->item.id, QString::fromUtf8(c.item));
}

// The collection id ends at the first slash after it and the rest is the item id: "bank:C/I/x"
// splits into C and I/x. D/K resolves though D has no fixed id, so the flag governs which links
// are made, not which are understood. The prefix is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, BankLinkResolve,
    ::testing::Values(LinkCase{"bank:#H1", 0, "I"}, // first in list order
                      LinkCase{"bank:#H3", 1, "J"}, LinkCase{"bank:#nope", -1, ""}, LinkCase{"bank:C/I", 0, "I"},
                      LinkCase{"bank:C/I/x", 0, "I/x"},                            // id holding "/"
                      LinkCase{"bank:/C/I", 0, "I"},                               // leading empty piece skipped
                      LinkCase{"bank:C/J", -1, ""},                                // later C not searched
                      LinkCase{"bank:D/K", 2, "K"}, LinkCase{"bank:C//I", -1, ""}, // second piece is "/I"
                      LinkCase{"bank:C", -1, ""}, LinkCase{"bank:C/", -1, ""}, LinkCase{"bank:", -1, ""},
                      LinkCase{"bank://", -1, ""}, LinkCase{"bank:X/I", -1, ""}, LinkCase{"BANK:C/I", -1, ""},
                      LinkCase{"news:https://x/a", -1, ""}));

// The id is taken from the link alone, without a list, so "bank:C//I" names C although resolve
// finds no item "/I" there. An empty result doesn't mean that the link leads nowhere: "bank:#H1"
// names no collection but can still resolve.
TEST(BankCollectionTest, ALinkOfTheIdFormNamesTheOneCollectionToRead)
{
    const struct {
        const char *link;
        const char *id; // nullptr: any collection may hold it, or none does
    } cases[] = {
        {"bank:C/I", "C"},  {"bank:C/I/x", "C"},   {"bank:/C/I", "C"}, // a leading empty piece is skipped
        {"bank:C//I", "C"}, {"bank:#H1", nullptr}, {"bank:C", nullptr},   {"bank:C/", nullptr},
        {"bank:", nullptr}, {"bank://", nullptr},  {"BANK:C/I", nullptr}, {"news:https://x/a", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> id = linkedCollectionID(QString::fromUtf8(c.link));
        if (c.id)
            EXPECT_EQ(id, QString::fromUtf8(c.id)) << c.link;
        else
            EXPECT_FALSE(id) << c.link;
    }
}
