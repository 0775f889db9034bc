#pragma once
// Text helpers: a "character" is one extended grapheme cluster; text entering
// from outside is NFC-normalised.
#include <QString>
#include <QStringList>

namespace lark::text {

QStringList graphemes(const QString &s);
qsizetype graphemeCount(const QString &s);
QString nfc(const QString &s);

// Unicode white space, line breaks included (what Swift's
// .whitespacesAndNewlines covers).
bool isWhitespace(char32_t c);
QString trimmed(const QString &s);

// A grapheme that is entirely white space or a line break.
bool isBlankGrapheme(const QString &g);

// The tab and the Unicode space separators (general category Zs: U+0020,
// U+00A0, the ideographic space U+3000, ...). Line breaks are not among them.
bool isSpaceOrTab(char32_t c);
// `s` without spaces and tabs (isSpaceOrTab) at either end; line breaks and
// everything inside stay. What a name or a typed field is trimmed of, so that
// a name that is only a line break is still seen as text.
QString trimmedSpacesAndTabs(const QString &s);

// U+000A–U+000D (so CR and LF each count), U+0085, U+2028 and U+2029.
bool isLineBreak(char32_t c);

// The first code point of a string (0 for an empty string).
char32_t firstScalar(const QString &s);
// The last code point of a string (0 for an empty string); a surrogate pair
// at the end gives its astral scalar, a lone surrogate itself.
char32_t lastScalar(const QString &s);
// The number of Unicode scalars.
qsizetype scalarCount(const QString &s);

// `text` followed by `sentence`. A sentence that begins with a full stop
// loses it when `text` already ends a sentence, so that an error text with
// its own full stop ("请求超时。") and a note that starts a new sentence
// ("。录音与转写已保存") read "请求超时。录音与转写已保存", not "。。".
QString withSentence(const QString &text, const QString &sentence);

} // namespace lark::text
