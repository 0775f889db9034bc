#pragma once
// Character rules shared by article extraction, passage picking and the news
// service: CJK counting, trimming of spaces and tabs, and line splitting.
#include <QString>
#include <QStringList>

namespace lark::PassageChars {

// The number of characters (grapheme clusters) for which Chars::isCJK holds.
qsizetype cjkCount(const QString &text);

// Trimmed of the Unicode space separators (general category Zs) and the tab,
// as text::trimmedSpacesAndTabs. Line breaks are not spaces here.
QString trimSpacesAndTabs(const QString &s);

// The pieces between line-break characters (text::isLineBreak), empty pieces
// dropped (so a CR LF pair behaves as one break).
QStringList nonEmptyLines(const QString &s);

} // namespace lark::PassageChars
