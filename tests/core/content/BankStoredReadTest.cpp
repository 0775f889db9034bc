// The store's bank files are read by a quick reader that goes from the bytes
// to the bank; whatever the bytes hold, the bank it gives, or the error with
// which it refuses the file, is the one the JSON-tree decoding gives.
#include "content/BankDocument.h"
#include "util/Dates.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <variant>

using namespace lark;

namespace {

// A bank or the message of the error that refused it.
using Outcome = std::variant<BankCollection, QString>;

Outcome reference(const QByteArray &bytes)
{
    try {
        return BankCollection::fromJson(json::parseObject(bytes));
    } catch (const LarkError &e) {
        return e.message();
    }
}

Outcome quick(const QByteArray &bytes)
{
    try {
        return bankDocument::decodeStored(bytes);
    } catch (const LarkError &e) {
        return e.message();
    }
}

std::string describe(const Outcome &o)
{
    if (const auto *message = std::get_if<QString>(&o))
        return "refused: " + message->toStdString();
    const auto &bank = std::get<BankCollection>(o);
    return "bank " + bank.id.toStdString() + " with " + std::to_string(bank.items.size()) + " items";
}

// Compares both readers on the bytes; the quick reader alone, when it takes
// them, must give the same bank too.
void expectSameAsTree(const QByteArray &bytes)
{
    const Outcome expected = reference(bytes);
    const Outcome got = quick(bytes);
    EXPECT_TRUE(expected == got) << "tree: " << describe(expected) << "\nquick: " << describe(got);
    // Read in one go, and in two halves wherever the bytes allow a split.
    for (const qsizetype halvesFrom : {bankDocument::kHalvesFrom, qsizetype(0)}) {
        if (const std::optional<BankCollection> plain = bankDocument::decodeStoredPlain(bytes, halvesFrom)) {
            const auto *bank = std::get_if<BankCollection>(&expected);
            ASSERT_NE(bank, nullptr) << "the plain reader took a file the tree refuses";
            EXPECT_TRUE(*bank == *plain) << "halves from " << halvesFrom;
        }
    }
}

BankCollection sampleBank()
{
    BankCollection c;
    c.id = QStringLiteral("古诗-1");
    c.name = QStringLiteral("古诗 \"精选\" \\ 一/二\n第二行");
    c.importedAt = *dates::parseIso(QStringLiteral("2025-03-01T08:30:00Z"));
    c.hasFixedID = true;
    c.description = QStringLiteral("说明\t带制表符\u0001与控制字符");
    c.items.append(BankItem(QStringLiteral("a"), QStringLiteral("静夜思"), QStringLiteral("床前明月光，疑是地上霜。"),
                            std::nullopt, QStringLiteral("https://example.org/a.mp3"),
                            QStringLiteral("chuáng qián míng yuè guāng"), TextAlign::center));
    c.items.append(BankItem(QStringLiteral("b"), QStringLiteral("表情 😀 𠀋"), QStringLiteral("Ünïcödé \r\n 😀 text"),
                            QStringLiteral("0123456789abcdef"), std::nullopt, QStringLiteral(""), TextAlign::left));
    c.items.append(BankItem(QStringLiteral("c"), QString(), QStringLiteral("x")));
    return c;
}

QByteArray stored(const BankCollection &bank)
{
    return json::serialize(bank.toJson());
}

// The stored form with one piece replaced (the piece must occur).
QByteArray edited(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    EXPECT_TRUE(bytes.contains(from)) << from.toStdString();
    return bytes.replace(bytes.indexOf(from), from.size(), to);
}

const QByteArray kItem = R"({"id":"a","title":"T","text":"X","hash":"h"})";

QByteArray compact(const QByteArray &items, const QByteArray &extra = {})
{
    return R"({"id":"b","name":"N","importedAt":"2025-03-01T08:30:00Z","hasFixedID":false)" + extra + R"(,"items":[)"
         + items + "]}";
}

} // namespace

TEST(BankStoredReadTest, TheStoresOwnFilesAreReadByTheQuickReader)
{
    BankCollection empty = sampleBank();
    empty.items.clear();
    empty.description.reset();
    for (const BankCollection &bank : {sampleBank(), empty}) {
        const QByteArray bytes = stored(bank);
        const std::optional<BankCollection> plain = bankDocument::decodeStoredPlain(bytes);
        ASSERT_TRUE(plain.has_value()) << bytes.toStdString();
        EXPECT_TRUE(*plain == bank);
        EXPECT_TRUE(bankDocument::decodeStored(bytes) == bank);
    }
    // Written compactly, and an item without its hash takes the text's.
    const auto plain = bankDocument::decodeStoredPlain(compact(R"({"text":"  文 ","title":"","id":"z"})"));
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->items.size(), 1);
    EXPECT_EQ(plain->items[0].hash, BankItem::contentHash(QStringLiteral("  文 ")));
    EXPECT_EQ(plain->items[0].text, QStringLiteral("  文 "));
}

namespace {

// Texts that look like the place where a second reader may start: braces,
// commas and escaped line breaks, in varied places.
BankItem trickyItem(int i)
{
    static const QStringList texts = {
        QStringLiteral("床前明月光，{疑是地上霜}。"),
        QStringLiteral(",\n{\"id\":\"x\"}"),
        QStringLiteral("第二行\n{"),
        QStringLiteral("😀 𠀋 Ünï"),
        QStringLiteral("}, {"),
        QStringLiteral("\t,\r\n  {"),
    };
    return BankItem(QStringLiteral("i%1").arg(i), QStringLiteral("第 %1 篇 {").arg(i + 1), texts[i % texts.size()],
                    std::nullopt, i % 4 == 0 ? std::optional(QStringLiteral("a.mp3")) : std::nullopt, std::nullopt,
                    i % 5 == 0 ? std::optional(TextAlign::center) : std::nullopt);
}

} // namespace

TEST(BankStoredReadTest, ABankReadInTwoHalvesIsTheBankReadInOne)
{
    // Every count of items up to a few dozen, so the place where the second
    // half starts falls before, inside and after every kind of text.
    for (int count = 0; count <= 40; ++count) {
        SCOPED_TRACE("items: " + std::to_string(count));
        BankCollection bank = sampleBank();
        bank.items.clear();
        for (int i = 0; i < count; ++i)
            bank.items.append(trickyItem(i));
        const QByteArray bytes = stored(bank);
        const std::optional<BankCollection> halves = bankDocument::decodeStoredPlain(bytes, 0);
        ASSERT_TRUE(halves.has_value());
        EXPECT_TRUE(*halves == bank);
    }
    // Large enough to be read in halves as it stands.
    BankCollection large = sampleBank();
    large.items.clear();
    for (int i = 0; i < 30'000; ++i)
        large.items.append(trickyItem(i));
    const QByteArray bytes = stored(large);
    ASSERT_GE(bytes.size(), bankDocument::kHalvesFrom);
    EXPECT_TRUE(bankDocument::decodeStored(bytes) == large);
    // A broken item in either half still sends the whole file to the tree.
    for (const qsizetype at : {bytes.size() / 4, bytes.size() * 3 / 4}) {
        QByteArray broken = bytes;
        const qsizetype text = broken.indexOf("\"text\"", at);
        ASSERT_GT(text, 0);
        broken.replace(text, 6, R"("t\u0065xt")");
        EXPECT_FALSE(bankDocument::decodeStoredPlain(broken).has_value()) << "broken at " << at;
        EXPECT_TRUE(bankDocument::decodeStored(broken) == large);
    }
}

namespace {

// A stored bank of a few items over several lines, for overwriting bytes.
QByteArray storedFewLines()
{
    BankCollection bank = sampleBank();
    bank.items.clear();
    for (int i = 0; i < 4; ++i)
        bank.items.append(trickyItem(i));
    return stored(bank);
}

} // namespace

TEST(BankStoredReadTest, HostileFilesDecodeOrFailAsTheTreeDecodes)
{
    const QByteArray base = stored(sampleBank());
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"escapes", compact(R"({"id":"\u0061\/","title":"\"\\\b\f\n\r\t","text":"\u4e2D\u6587\u0000x","hash":"h"})")},
        {"surrogate pair escaped", compact(R"({"id":"a","title":"\ud83d\ude00","text":"\uD840\uDC0B","hash":"h"})")},
        {"lone high surrogate", compact(R"({"id":"a","title":"\ud83d","text":"X","hash":"h"})")},
        {"lone low surrogate", compact(R"({"id":"a","title":"\ude00x","text":"X","hash":"h"})")},
        {"reversed surrogates", compact(R"({"id":"a","title":"\ude00\ud83d","text":"X","hash":"h"})")},
        {"bad escape", compact(R"({"id":"a","title":"\x41","text":"X","hash":"h"})")},
        {"short unicode escape", compact(R"({"id":"a","title":"\u12","text":"X","hash":"h"})")},
        {"noncharacter escaped", compact(R"({"id":"a","title":"\uffff\ufdd0","text":"X","hash":"h"})")},
        {"noncharacter raw",
         compact("{\"id\":\"a\",\"title\":\"\xEF\xBF\xBF\xEF\xB7\x90\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"overlong", compact("{\"id\":\"a\",\"title\":\"\xC0\x80\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"encoded surrogate", compact("{\"id\":\"a\",\"title\":\"\xED\xA0\x80\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"stray byte", compact("{\"id\":\"a\",\"title\":\"\xFF\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"cut sequence", compact("{\"id\":\"a\",\"title\":\"\xE4\xB8\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"beyond unicode", compact("{\"id\":\"a\",\"title\":\"\xF4\x90\x80\x80\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"latin-1 name", edited(base, "古诗 ", "\xB9\xC5 ")},
        {"raw control character", compact("{\"id\":\"a\",\"title\":\"\x01\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"raw line feed", compact("{\"id\":\"a\",\"title\":\"a\nb\",\"text\":\"X\",\"hash\":\"h\"}")},
        {"duplicate item key", compact(R"({"id":"a","title":"T1","text":"X","title":"T2","hash":"h"})")},
        {"duplicate top key", compact(kItem, R"(,"name":"second")")},
        {"duplicate items", compact(kItem, R"(,"items":[])")},
        {"deep nesting", compact(kItem, ",\"extra\":" + QByteArray(3000, '[') + QByteArray(3000, ']'))},
        {"moderate nesting", compact(kItem, ",\"extra\":" + QByteArray(100, '[') + QByteArray(100, ']'))},
        {"unknown keys", compact(R"({"id":"a","title":"T","text":"X","hash":"h","x":{"y":[1,null]}})", R"(,"z":true)")},
        {"title a number", compact(R"({"id":"a","title":5,"text":"X","hash":"h"})")},
        {"text null", compact(R"({"id":"a","title":"T","text":null,"hash":"h"})")},
        {"hash null", compact(R"({"id":"a","title":"T","text":"X","hash":null})")},
        {"audio a number", compact(R"({"id":"a","title":"T","text":"X","audio":1})")},
        {"align right", compact(R"({"id":"a","title":"T","text":"X","align":"right"})")},
        {"align null", compact(R"({"id":"a","title":"T","text":"X","align":null})")},
        {"item a string", compact(R"("just text")")},
        {"item missing id", compact(R"({"title":"T","text":"X"})")},
        {"items an object", edited(compact(kItem), "[", "{\"0\":")},
        {"hasFixedID a string", edited(compact(kItem), "false", "\"yes\"")},
        {"hasFixedID null", edited(compact(kItem), "false", "null")},
        {"description null", compact(kItem, R"(,"description":null)")},
        {"fractional seconds", edited(compact(kItem), "30:00Z", "30:00.5Z")},
        {"no date", edited(compact(kItem), R"("importedAt")", R"("imported")")},
        {"huge number", compact(kItem, R"(,"n":1e400)")},
        {"long integer", compact(kItem, R"(,"n":123456789012345678901234567890)")},
        {"negative zero", compact(kItem, R"(,"n":-0.0e-0)")},
        {"bad number", compact(kItem, R"(,"n":01)")},
        {"byte-order mark", "\xEF\xBB\xBF" + base},
        {"UTF-16 mark", "\xFF\xFE" + base},
        {"trailing garbage", base + "x"},
        {"trailing NUL", base + QByteArray(1, '\0')},
        {"trailing space", base + " \n\t\r"},
        {"form feed as space", "\f" + base},
        {"second document", base + base},
        {"top-level array", "[" + kItem + "]"},
        {"empty", ""},
        {"trailing comma", edited(compact(kItem), "]}", ",]}")},
        {"single quotes", edited(compact(kItem), "\"N\"", "'N'")},
        {"comment", "/* x */" + compact(kItem)},
        {"key escaped", edited(compact(kItem), "\"name\"", "\"n\\u0061me\"")},
        {"key wide", edited(compact(kItem), "\"name\"", "\"名\"")},
        {"TRUE in capitals", edited(compact(kItem), "false", "FALSE")},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        expectSameAsTree(bytes);
    }
    // Every truncation of a stored file, and every single byte overwritten
    // by a character that matters to the reader.
    for (qsizetype cut = 0; cut < base.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        expectSameAsTree(base.left(cut));
    }
    // The same over several lines, where a second reader may start at a line.
    for (const QByteArray &small :
         {compact(R"({"id":"a","title":"T\n","text":"X","hash":"h","align":"left"})"), storedFewLines()}) {
        for (qsizetype at = 0; at < small.size(); ++at) {
            for (const char c : {'"', '\\', '{', '}', ',', ':', ']', ' ', '\x80', '\x7f', '\t', 'u', '0', '\n'}) {
                QByteArray bytes = small;
                bytes[at] = c;
                SCOPED_TRACE("byte " + std::to_string(at) + " made " + std::string(1, c));
                expectSameAsTree(bytes);
            }
        }
    }
}
