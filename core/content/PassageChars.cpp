#include "content/PassageChars.h"

#include "util/Chars.h"
#include "util/Text.h"

#include <QTextBoundaryFinder>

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

QString trimSpacesAndTabs(const QString &s)
{
    return text::trimmedSpacesAndTabs(s);
}

QStringList nonEmptyLines(const QString &s)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || text::isLineBreak(s.at(i).unicode())) {
            if (i > start)
                lines.append(s.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

} // namespace lark::PassageChars
