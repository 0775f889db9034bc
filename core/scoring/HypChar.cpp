/*
 * Turns recogniser updates into Chinese characters, using the timed tokens only when their
 * characters agree one by one with those of the text.
 */
#include "scoring/HypChar.h"

#include "util/Chars.h"
#include "util/Text.h"

namespace lark {

QList<HypChar> HypChar::chars(const ASRUpdate &update)
{
    QList<HypChar> plain;
    for (const QString &g : text::graphemes(update.text))
        if (Chars::isCJK(g))
            plain.append(HypChar{g, std::nullopt});

    QList<HypChar> timed;
    for (const TimedToken &token : update.tokens)
        for (const QString &g : text::graphemes(token.text))
            if (Chars::isCJK(g))
                timed.append(HypChar{g, token.time});

    // One missing, extra or different character drops the times of the whole update; other updates
    // in a list keep theirs.
    if (timed.size() != plain.size())
        return plain;
    for (qsizetype i = 0; i < plain.size(); ++i)
        if (timed[i].character != plain[i].character)
            return plain;
    return timed;
}

QList<HypChar> HypChar::chars(const QList<ASRUpdate> &updates)
{
    QList<HypChar> out;
    for (const ASRUpdate &u : updates)
        out.append(chars(u));
    return out;
}

} // namespace lark
