#include "util/Chars.h"

#include "util/Text.h"

namespace lark::Chars {

bool isCJKScalar(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isCJK(QStringView character)
{
    // Every scalar of the three ranges lies in the Basic Multilingual Plane,
    // so a CJK character is exactly one UTF-16 unit that is no surrogate.
    if (character.size() != 1)
        return false;
    return isCJKScalar(character.at(0).unicode());
}

qsizetype countCJK(const QString &text)
{
    qsizetype n = 0;
    for (const QString &g : text::graphemes(text))
        if (isCJK(g))
            ++n;
    return n;
}

} // namespace lark::Chars
