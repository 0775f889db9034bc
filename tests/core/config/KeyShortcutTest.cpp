/*
 * Checks how shortcuts are shown to the user and how shortcuts, the record/cancel pair and the
 * scoring engine choice pass through JSON. A shortcut is a key name plus four flags, and the pair
 * nests two such objects. A value is encoded, decoded again and compared, while malformed input
 * must end in DecodeError. Missing settings fall back to defaults at the level of the pair, but
 * not inside a single shortcut.
 */
#include "config/KeyShortcut.h"
#include "config/ScoringEngine.h"
#include "util/Json.h"
#include "util/LarkError.h"

#include <gtest/gtest.h>

using namespace lark;

TEST(KeyShortcut, Display)
{
    struct Case {
        KeyShortcut shortcut;
        const char *shown;
    };
    // The flags are passed as command, option, control, shift, yet the symbols come out as
    // control, option, shift, command, so all four on "k" gives "⌃⌥⇧⌘K". Names with a symbol of
    // their own, such as "return", are replaced by it, and other names are upper-cased. A shortcut
    // without a key shows as unset even when a flag is on.
    const Case cases[] = {
        {KeyShortcut::none(), "未设置"},
        {KeyShortcut::space(), "空格"},
        {KeyShortcut("k", true, true, true, true), "⌃⌥⇧⌘K"},
        {KeyShortcut("k", true, false, false, false), "⌘K"},
        {KeyShortcut("", true, false, false, false), "未设置"},
        {KeyShortcut("return", false, false, true, true), "⌃⇧⏎"},
        {KeyShortcut("escape", false, true, false, false), "⌥⎋"},
        {KeyShortcut("tab", false, false, false, false), "⇥"},
        {KeyShortcut("delete", false, false, false, false), "⌫"},
        {KeyShortcut("a", false, false, false, false), "A"},
        {KeyShortcut("1", false, false, false, true), "⇧1"},
        {KeyShortcut("Space", false, false, false, false), "SPACE"}, // names are case-sensitive
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shortcut.display(), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(KeyShortcut, EmptinessAndModifiers)
{
    // Emptiness depends on the key name alone, so a lone command flag is empty and has modifiers
    // at the same time. It still differs from none(), because comparison looks at the flags too.
    const KeyShortcut commandOnly("", true, false, false, false);
    EXPECT_TRUE(commandOnly.isEmpty());
    EXPECT_TRUE(commandOnly.hasModifiers());
    EXPECT_TRUE(KeyShortcut("r", false, false, false, true).hasModifiers());
    EXPECT_FALSE(KeyShortcut::space().hasModifiers());
    EXPECT_FALSE(KeyShortcut::space().isEmpty());
    EXPECT_NE(commandOnly, KeyShortcut::none());
}

TEST(KeyShortcut, DecodingIsStrictAndRoundTrips)
{
    const KeyShortcut s("k", true, false, true, false);
    const QJsonObject o = s.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical and proves that flags
    // which are false are written as well.
    EXPECT_EQ(o.keys(), (QStringList{"command", "control", "key", "option", "shift"}));
    EXPECT_EQ(KeyShortcut::fromJson(o), s);

    // All five members are required and must have the exact type. Null does not count as false, 0
    // is not taken as a boolean, and a bare key without flags is refused.
    const char *bad[] = {
        R"({"key": "escape"})",
        R"({"command": false, "option": false, "control": false, "shift": false})",
        R"({"key": "k", "command": null, "option": false, "control": false, "shift": false})",
        R"({"key": 1, "command": false, "option": false, "control": false, "shift": false})",
        R"({"key": "k", "command": 0, "option": false, "control": false, "shift": false})",
        R"({"key": "k", "command": false, "option": false, "control": false, "shift": "no"})",
    };
    for (const char *text : bad)
        EXPECT_THROW(KeyShortcut::fromJson(json::parseObject(text)), DecodeError) << text;
}

TEST(ShortcutConfig, LenientAtTheTopStrictInside)
{
    // An absent member takes its default, which is space for record and none() for cancel. Null is
    // treated like an absent member.
    EXPECT_EQ(ShortcutConfig::fromJson({}), ShortcutConfig());
    EXPECT_EQ(ShortcutConfig().record, KeyShortcut::space());
    EXPECT_EQ(ShortcutConfig().cancel, KeyShortcut::none());
    EXPECT_EQ(ShortcutConfig::fromJson(json::parseObject(R"({"record": null, "cancel": null})")), ShortcutConfig());

    ShortcutConfig custom;
    custom.cancel = KeyShortcut("escape", false, false, false, false);
    const QJsonObject o = custom.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"cancel", "record"}));
    EXPECT_EQ(ShortcutConfig::fromJson(o), custom);
    EXPECT_NE(custom, ShortcutConfig());

    // Once a member is present it must be a complete shortcut object. A key without its four flags
    // is an error and does not fall back to the default.
    for (const char *text : {R"({"cancel": {"key": "escape"}})", R"({"record": "space"})", R"({"record": []})"})
        EXPECT_THROW(ShortcutConfig::fromJson(json::parseObject(text)), DecodeError) << text;
}

TEST(ScoringEngine, RawValuesTitlesAndJson)
{
    EXPECT_EQ(scoringEngine::allCases(), (QList<ScoringEngine>{ScoringEngine::alignment, ScoringEngine::ctcGOP}));
    EXPECT_EQ(scoringEngine::title(ScoringEngine::alignment), QStringLiteral("识别对齐（快）"));
    EXPECT_EQ(scoringEngine::title(ScoringEngine::ctcGOP), QStringLiteral("CTC 后验 GOP（更准，评分较慢）"));
    for (ScoringEngine e : scoringEngine::allCases())
        EXPECT_EQ(scoringEngine::fromJson(scoringEngine::toJson(e)), e);
    // Raw values must match exactly, including case, and an unknown one gives an empty optional.
    // The JSON path turns the same mismatch into DecodeError.
    for (const char *raw : {"ctcgop", "CTCGOP", "Alignment", ""})
        EXPECT_FALSE(scoringEngine::fromRawValue(QString::fromUtf8(raw))) << raw;
    EXPECT_THROW(scoringEngine::fromJson(QJsonValue(QStringLiteral("ctcgop"))), DecodeError);
    EXPECT_THROW(scoringEngine::fromJson(QJsonValue(1)), DecodeError);
}
