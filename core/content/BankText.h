#pragma once
// The two trimming rules of bank and package documents.
//
// "Blank" characters are the Unicode space separators, U+2028, U+2029,
// U+0009..U+000D and U+0085: the set every item text, identifier and
// description is trimmed of. Names and alignment words are trimmed only of
// space separators and tabs (text::trimmedSpacesAndTabs), so a trailing line
// break in a name survives.
#include <QString>

namespace lark::bankText {

bool isBlank(char32_t c);
// Whether nothing but blank characters is left (an empty text is blank).
bool isBlankText(const QString &s);
QString trimBlanks(const QString &s);

// Canonical equivalence: a precomposed and a decomposed spelling are equal.
bool canonicallyEqual(const QString &a, const QString &b);

} // namespace lark::bankText
