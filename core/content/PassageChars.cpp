#include "content/PassageChars.h"

#include "util/Chars.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

namespace lark::PassageChars {

qsizetype cjkCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Walks the boundaries in place: this runs over every paragraph of every
    // downloaded page, where building a list of characters first would cost
    // an allocation per character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (Chars::isCJK(QStringView(text).mid(start, end - start)))
            ++count;
        start = end;
    }
    return count;
}

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

QString trimSpacesAndTabs(const QString &s)
{
    // Every space separator and the tab lie in the BMP.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpaceOrTab(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isSpaceOrTab(s.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringList nonEmptyLines(const QString &s)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || isLineBreak(s.at(i).unicode())) {
            if (i > start)
                lines.append(s.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

} // namespace lark::PassageChars
