/*
 * Cleans and joins recognised text and prepares hotword input for the recogniser. The functions
 * are independent and keep no state between calls beyond constant tables. Text is walked in UTF-16
 * code units, with whole scalars looked at where a character may take two units.
 */
#include "audio/RecognitionText.h"

#include "util/Text.h"

#include <QRegularExpression>
#include <QSet>

namespace lark::recognitionText {
namespace {

bool isAsciiAlnum(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

} // namespace

bool isLeadingJunk(char32_t c)
{
    static const std::u32string marks = U"，,、。.；;：:";
    return text::isWhitespace(c) || marks.find(c) != std::u32string::npos;
}

QString normalize(const QString &input)
{
    // Unicode properties let \s match the ideographic space U+3000 as well.
    static const QRegularExpression afterMark(QStringLiteral("([，。！？、；：])\\s+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QString s = input;
    s.replace(afterMark, QStringLiteral("\\1"));
    qsizetype start = 0;
    while (start < s.size()) {
        // Two units are enough for any scalar, including a surrogate pair, which line by line then
        // advances by 2.
        const char32_t c = text::firstScalar(s.mid(start, 2));
        if (!isLeadingJunk(c))
            break;
        start += c > 0xFFFF ? 2 : 1;
    }
    return text::trimmed(s.mid(start));
}

// "hello" and "world" become "hello world", while "hello" and "你好" are joined without a space.
// Empty parts are skipped.
QString join(const QStringList &parts)
{
    QString out;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (isAsciiAlnum(text::lastScalar(out)) && text::firstScalar(part) <= 0x7F)
            out += QLatin1Char(' ');
        out += part;
    }
    return out;
}

bool isCJK(const QString &character)
{
    const auto scalars = character.toUcs4();
    if (scalars.size() != 1)
        return false;
    const char32_t c = scalars.front();
    // Ideographs outside these three ranges, such as U+20000, do not count.
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

std::optional<QString> hotwordFriendlyTokens(const QString &tokenList)
{
    const QStringList lines = tokenList.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QSet<QString> known;
    QList<std::pair<QString, QString>> wordStart; // (character, id)
    for (const QString &line : lines) {
        // Cut at the last space, so a symbol may itself contain one.
        const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        const QString symbol = line.left(space);
        const QString id = line.mid(space + 1);
        known.insert(symbol);
        if (!symbol.startsWith(QChar(0x2581)))
            continue;
        const QStringList chars = text::graphemes(symbol);
        if (chars.size() == 2 && chars[0] == QString(QChar(0x2581)) && isCJK(chars[1]))
            wordStart.append({chars[1], id});
    }
    QStringList added;
    // A second pass, because a character's own entry may come after its word-start entry. The
    // added line reuses the same id, so both spellings mean one token.
    for (const auto &[character, id] : wordStart)
        if (!known.contains(character))
            added.append(character + QLatin1Char(' ') + id);
    if (added.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + added.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList hotwordLines(const QString &hotwords)
{
    // Every line break lies in the Basic Multilingual Plane, so the text is
    // cut in code units.
    QStringList out;
    const qsizetype n = hotwords.size();
    qsizetype start = 0;
    // Runs one step past the end so that a last phrase without a line break is also taken. The
    // empty piece inside "\r\n" is dropped below.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !text::isLineBreak(hotwords.at(i).unicode()))
            continue;
        const QString line = text::trimmedSpacesAndTabs(hotwords.mid(start, i - start));
        if (!line.isEmpty())
            out.append(line);
        start = i + 1;
    }
    return out;
}

} // namespace lark::recognitionText
