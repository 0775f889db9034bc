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

// The first code point of a string (0 for an empty string).
char32_t firstScalar(const QString &s);
// The number of Unicode scalars.
qsizetype scalarCount(const QString &s);

// `text` followed by `sentence`. A sentence that begins with a full stop
// loses it when `text` already ends a sentence, so that an error text with
// its own full stop ("请求超时。") and a note that starts a new sentence
// ("。录音与转写已保存") read "请求超时。录音与转写已保存", not "。。".
QString withSentence(const QString &text, const QString &sentence);

} // namespace lark::text
