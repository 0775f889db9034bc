/*
 * Cuts a pinyin string at white space and deals the pieces out, in order, to the Chinese
 * characters of a text. align takes its pieces from syllables and refuses the pair unless the
 * counts agree. For 中A国 with "zhōng guó" the entries are zhōng, none and guó.
 */
#include "scoring/PinyinText.h"

#include "util/Chars.h"
#include "util/Text.h"

namespace lark::PinyinText {

QStringList syllables(const QString &pinyin)
{
    QStringList out;
    QString current;
    for (const QString &g : text::graphemes(pinyin)) {
        // A character counts as white space by its first scalar, so "\r\n"
        // is one separator.
        if (text::isWhitespace(text::firstScalar(g))) {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
        } else {
            current += g;
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

std::optional<QList<std::optional<QString>>> align(const QString &text, const QString &pinyin)
{
    const QStringList pieces = syllables(pinyin);
    const QStringList chars = text::graphemes(text);
    qsizetype cjk = 0;
    for (const QString &c : chars)
        if (Chars::isCJK(c))
            ++cjk;
    if (pieces.isEmpty() || cjk != pieces.size())
        return std::nullopt;

    QList<std::optional<QString>> out;
    out.reserve(chars.size());
    // next cannot run past pieces: the count above used the same isCJK test, so it ends exactly at
    // pieces.size().
    qsizetype next = 0;
    for (const QString &c : chars) {
        if (Chars::isCJK(c))
            out.append(pieces[next++]);
        else
            out.append(std::nullopt);
    }
    return out;
}

} // namespace lark::PinyinText
