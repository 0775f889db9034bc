#pragma once
// Which characters are Chinese characters. Every character count of the
// system (length rules, metrics, the scorers' choice of characters) goes
// through this one test, so all of them agree.
#include <QString>
#include <QStringView>

namespace lark::Chars {

// Whether one Unicode scalar lies in CJK Extension A (U+3400–U+4DBF), the
// CJK Unified Ideographs (U+4E00–U+9FFF) or the CJK Compatibility Ideographs
// (U+F900–U+FAFF). The supplementary planes (Extension B and later) are not
// counted.
bool isCJKScalar(char32_t c);

// Whether one character (one extended grapheme cluster) is a Chinese
// character: exactly one scalar, and that scalar in the ranges above. A Han
// character followed by a combining mark or a variation selector is not.
bool isCJK(QStringView character);

// The number of characters of a text for which isCJK holds.
qsizetype countCJK(const QString &text);

} // namespace lark::Chars
