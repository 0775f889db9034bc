#pragma once
// Toneless pinyin of single characters and how alike two spellings are; the
// read-aloud alignment uses them to make a near-homophone substitution cheaper
// than any other.
#include <QString>

namespace lark::Pinyin {

// The toneless, lower-case pinyin of one character (中 gives "zhong", 绿 gives
// "lu"); a character that is no Han character comes back lower-cased as the
// transliteration leaves it (A gives "a", "，" stays "，"). When a transform
// yields nothing, the character itself is returned unchanged.
//
// Each character is transliterated once per process and remembered for the
// life of the process; callable from any thread.
QString toneless(const QString &character);

// 1 − Levenshtein distance ÷ the longer length, counted in characters. Equal
// strings (two empty ones included) give 1; an empty against a non-empty one
// gives 0.
double similarity(const QString &a, const QString &b);

// Creates the transliterators now. Creating them takes a noticeable moment
// once per process, so the application calls this off the GUI thread at
// start-up rather than paying for it in the first live alignment.
void warmUp();

// How many characters have been transliterated in this process so far (each
// miss of the memo counts once).
quint64 transformCount();

} // namespace lark::Pinyin
