/*
 * Trims and compares text by Unicode scalar rather than by UTF-16 unit, so a surrogate pair is
 * tested as one character.
 */
#include "content/BankText.h"

#include "util/Text.h"

#include <QChar>

namespace lark::bankText {

namespace {
template <class Pred>
QString trimBy(const QString &s, Pred pred)
{
    const QList<uint> scalars = s.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    // Text that is blank throughout moves begin up to end; the second loop then stops at once and
    // the result is empty.
    while (begin < end && pred(char32_t(scalars[begin])))
        ++begin;
    while (end > begin && pred(char32_t(scalars[end - 1])))
        --end;
    if (begin == 0 && end == scalars.size())
        return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + begin, end - begin);
}
} // namespace

bool isBlank(char32_t c)
{
    // These controls and separators lie outside the category Separator_Space tested below, so they
    // are listed by hand.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029)
        return true;
    return QChar::category(c) == QChar::Separator_Space;
}

bool isBlankText(const QString &s)
{
    for (const uint c : s.toUcs4())
        if (!isBlank(char32_t(c)))
            return false;
    return true;
}

QString trimBlanks(const QString &s)
{
    return trimBy(s, isBlank);
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return text::nfc(a) == text::nfc(b);
}

} // namespace lark::bankText
