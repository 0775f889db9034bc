#pragma once
// Character rules shared by article extraction, passage picking and the news
// service: CJK counting, trimming of spaces and tabs, and line splitting.
#include <QString>
#include <QStringList>

namespace lark::PassageChars {

// The number of characters (grapheme clusters) for which Chars::isCJK holds.
qsizetype cjkCount(const QString &text);

// A Unicode space separator (general category Zs) or the tab. Line breaks are
// not spaces here.
bool isSpaceOrTab(char32_t c);
QString trimSpacesAndTabs(const QString &s);

// U+000A–U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);

// The pieces between line-break characters, empty pieces dropped (so a CR LF
// pair behaves as one break).
QStringList nonEmptyLines(const QString &s);

} // namespace lark::PassageChars
