// The small text and path helpers every layer shares: trimming of spaces and
// tabs, line breaks, the last scalar of a text and "~" in a path.
#include "util/FileOps.h"
#include "util/Text.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace lark;

namespace {

QString fromUtf16(std::initializer_list<char16_t> units)
{
    QString s;
    for (const char16_t u : units)
        s.append(QChar(u));
    return s;
}

} // namespace

TEST(TextHelpers, TrimsSpacesOfEveryWidthAndTabsButNoLineBreaks)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"\t \t", ""},
        {"\u3000名字\u3000", "名字"},       // ideographic space
        {"\u00a0a  b\u2003\u202f", "a  b"}, // no-break, em and narrow spaces; inner ones stay
        {" \t名字\n", "名字\n"},            // a line break ends the trimming
        {"\n 名字 \n", "\n 名字 \n"},
        {"\r\n", "\r\n"},
        {"\u2028\u2029", "\u2028\u2029"},
        {"\v\f", "\v\f"},
        {"\u0085", "\u0085"},
        {"\u200b x \u200b", "\u200b x \u200b"}, // a zero-width space is no space separator
        {" \U00020000 \U00020001\t", "\U00020000 \U00020001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::trimmedSpacesAndTabs(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // A lone surrogate inside is kept as it is, not replaced.
    const QString lone = fromUtf16({u' ', u'a', 0xD800, u'b', u'\t'});
    EXPECT_EQ(text::trimmedSpacesAndTabs(lone), fromUtf16({u'a', 0xD800, u'b'}));
    // A text with nothing to trim comes back without a copy.
    const QString whole = QStringLiteral("不用修剪");
    EXPECT_EQ(text::trimmedSpacesAndTabs(whole).constData(), whole.constData());
}

TEST(TextHelpers, SpacesAndTabsAndLineBreaksAreDisjointSets)
{
    const struct {
        char32_t c;
        bool spaceOrTab;
        bool lineBreak;
    } cases[] = {
        {0x09, true, false},    {0x20, true, false},     {0xA0, true, false},     {0x1680, true, false},
        {0x2000, true, false},  {0x200A, true, false},   {0x3000, true, false},   {0x0A, false, true},
        {0x0B, false, true},    {0x0C, false, true},     {0x0D, false, true},     {0x85, false, true},
        {0x2028, false, true},  {0x2029, false, true},   {0x00, false, false},    {0x08, false, false},
        {0x0E, false, false},   {0x1F, false, false},    {0x84, false, false},    {0x200B, false, false},
        {0x2027, false, false}, {0x202A, false, false},  {0xFEFF, false, false},  {U'a', false, false},
        {0x4E2D, false, false}, {0x20000, false, false}, {0xE0020, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "U+" << uint32_t(c.c));
        EXPECT_EQ(text::isSpaceOrTab(c.c), c.spaceOrTab);
        EXPECT_EQ(text::isLineBreak(c.c), c.lineBreak);
    }
}

TEST(TextHelpers, LastScalarJoinsATrailingSurrogatePair)
{
    const struct {
        QString in;
        char32_t last;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("a"), U'a'},
        {QStringLiteral("你好"), U'好'},
        {QString::fromUcs4(U"a\U00020000"), 0x20000},
        {QString::fromUcs4(U"\U0001F1E8\U0001F1F3"), 0x1F1F3}, // a flag: its second regional indicator
        {QStringLiteral("e\u0301"), 0x0301},                   // a combining mark is a scalar of its own
        {fromUtf16({u'a', 0xD840}), 0xD840},                   // a high surrogate with nothing after it
        {fromUtf16({0xDC00}), 0xDC00},                         // a low surrogate alone
        {fromUtf16({u'a', 0xDC00}), 0xDC00},                   // ... or after no high surrogate
        {fromUtf16({0xD840, 0xD840, 0xDC00}), 0x20000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(text::lastScalar(c.in), c.last);
    }
    // The first scalar reads the same pairs from the other end.
    EXPECT_EQ(text::firstScalar(QString::fromUcs4(U"\U00020000a")), char32_t(0x20000));
}

TEST(FileOps, ExpandsATildeThatNamesTheHomeFolderOnly)
{
    const QString home = QDir::homePath();
    const struct {
        const char *in;
        QString out;
    } cases[] = {
        {"~", home},
        {"~/", home + QStringLiteral("/")},
        {"~/x", home + QStringLiteral("/x")},
        {"~/模型/a.gguf", home + QStringLiteral("/模型/a.gguf")},
        {"~user", QStringLiteral("~user")},
        {"~user/x", QStringLiteral("~user/x")},
        {"~~/x", QStringLiteral("~~/x")},
        {" ~/x", QStringLiteral(" ~/x")},
        {"/data/~/x", QStringLiteral("/data/~/x")},
        {"relative/x", QStringLiteral("relative/x")},
        {"", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(files::expandTilde(QString::fromUtf8(c.in)), c.out);
    }
}
