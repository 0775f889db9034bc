#include "util/Text.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

namespace lark::text {

QStringList graphemes(const QString &s)
{
    QStringList out;
    if (s.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(s.mid(start, end - start));
        start = end;
    }
    return out;
}

qsizetype graphemeCount(const QString &s)
{
    if (s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

QString nfc(const QString &s)
{
    return s.normalized(QString::NormalizationForm_C);
}

bool isWhitespace(char32_t c)
{
    // White space plus the line separators (U+2028/2029, U+0085 are white
    // space in ICU already; vertical tab and form feed too).
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

QString trimmed(const QString &s)
{
    // Every white-space character lies in the Basic Multilingual Plane (and
    // no surrogate is white space), so only the ends are looked at, in code
    // units: a model's reply of megabytes is not converted or copied whole.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isWhitespace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhitespace(s.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

bool isBlankGrapheme(const QString &g)
{
    if (g.isEmpty())
        return false;
    for (char32_t c : g.toUcs4())
        if (!isWhitespace(c))
            return false;
    return true;
}

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

QString trimmedSpacesAndTabs(const QString &s)
{
    // Every space separator lies in the Basic Multilingual Plane, so the ends
    // are walked in code units, and an untouched text is not copied.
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

char32_t firstScalar(const QString &s)
{
    if (s.isEmpty())
        return 0;
    if (s.at(0).isHighSurrogate() && s.size() > 1 && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(0), s.at(1));
    return s.at(0).unicode();
}

char32_t lastScalar(const QString &s)
{
    const qsizetype n = s.size();
    if (n == 0)
        return 0;
    if (n > 1 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(n - 2), s.at(n - 1));
    return s.at(n - 1).unicode();
}

qsizetype scalarCount(const QString &s)
{
    return s.toUcs4().size();
}

QString withSentence(const QString &text, const QString &sentence)
{
    if (!sentence.startsWith(u'。'))
        return text + sentence;
    QStringView head(text);
    while (!head.isEmpty() && isWhitespace(head.back().unicode()))
        head.chop(1);
    static const QString enders = QStringLiteral("。！？.!?");
    if (head.isEmpty() || !enders.contains(head.back()))
        return text + sentence;
    return head.toString() + sentence.sliced(1);
}

} // namespace lark::text
