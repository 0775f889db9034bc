#pragma once
// Pure text helpers of the recogniser: cleaning recognised text, gluing the
// texts of several speech segments, and widening a model's token list so that
// hotwords can be written character by character.
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::recognitionText {

// Whether the scalar is stripped from the start of a recognised text: white
// space and line breaks, and the marks of "，,、。.；;：:".
bool isLeadingJunk(char32_t c);

// Drops white space after "，。！？、；：", strips leading junk and trims.
QString normalize(const QString &text);

// Concatenates the parts, with one space only between an ASCII letter or digit
// and a part that starts with an ASCII character.
QString join(const QStringList &parts);

// Whether the character (one grapheme) is a single CJK ideograph scalar.
bool isCJK(const QString &character);

// Token list text ("symbol id" per line) with an extra "中 5" line for every
// word-start entry "▁中 5" whose character has no entry of its own; no value
// when nothing needs adding.
std::optional<QString> hotwordFriendlyTokens(const QString &tokenList);

// Hotword phrases, one per piece between line breaks of any kind, trimmed of
// tabs and spaces, without empty pieces.
QStringList hotwordLines(const QString &hotwords);

} // namespace lark::recognitionText
