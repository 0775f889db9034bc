#pragma once
// Hands the syllables of a space-separated pinyin string to the Chinese
// characters of a passage, for the pinyin row above a passage and for deciding
// whether a bank item's pinyin fits its text.
#include <QList>
#include <QString>
#include <optional>

namespace lark::PinyinText {

// One entry per character of `text`: the k-th Chinese character gets the k-th
// syllable exactly as written (tone marks or digits untouched), every other
// character gets none. No value when the pinyin holds no syllable at all or
// its syllable count differs from the number of Chinese characters.
std::optional<QList<std::optional<QString>>> align(const QString &text, const QString &pinyin);

// The syllables of a pinyin string: the pieces between runs of white space
// (line breaks included), empty pieces dropped.
QStringList syllables(const QString &pinyin);

} // namespace lark::PinyinText
