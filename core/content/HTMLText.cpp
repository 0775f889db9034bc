#include "content/HTMLText.h"

#include "content/PassageChars.h"
#include "util/Text.h"

#include <QStringView>
#include <unicode/uchar.h>

// The rules are those of a handful of regular expressions (script/style
// removal, block ends, tag removal, numeric references, <article> and <p>
// matching). They are written as forward scans because the expressions,
// run by a backtracking engine, rescan the rest of the page from every
// unclosed opening tag: quadratic on pages with many unclosed tags. Each scan
// below remembers that a closing tag or a '>' is missing from some point on,
// which is what keeps it linear. Tag names compare case-insensitively with
// Qt's simple case folding, like the expressions' case-insensitive mode.

namespace lark::HTMLText {

namespace {

bool startsWithAt(QStringView s, qsizetype pos, QLatin1StringView lit)
{
    return pos >= 0 && pos + lit.size() <= s.size() && s.mid(pos, lit.size()).compare(lit, Qt::CaseInsensitive) == 0;
}

// The first '>' at or after a position, remembering the last answer so that a
// scan moving forward reads each character at most once.
class NextChar {
public:
    NextChar(QStringView s, QChar c) : m_s(s), m_c(c) {}
    qsizetype from(qsizetype pos)
    {
        if (m_valid && pos >= m_from && (m_at == -1 || pos <= m_at))
            return m_at;
        m_from = pos;
        m_at = pos > m_s.size() ? -1 : m_s.indexOf(m_c, pos);
        m_valid = true;
        return m_at;
    }

private:
    QStringView m_s;
    QChar m_c;
    qsizetype m_from = 0;
    qsizetype m_at = -1;
    bool m_valid = false;
};

char32_t scalarAt(QStringView s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

bool isWordChar(char32_t c)
{
    const auto cp = static_cast<UChar32>(c);
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return true;
    return (U_GET_GC_MASK(cp) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// A word boundary right after a tag name (which ends in a word character):
// the end of the text, or a following character that is neither a word
// character nor a combining or format character.
bool boundaryAfterName(QStringView s, qsizetype pos)
{
    if (pos >= s.size())
        return true;
    const char32_t c = scalarAt(s, pos);
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) || u_charType(cp) == U_FORMAT_CHAR)
        return false;
    return !isWordChar(c);
}

// Step 1: <script …>…</script> and <style …>…</style>, shortest match, gone.
QString removeScriptAndStyle(QStringView s)
{
    static const QLatin1StringView names[] = {QLatin1StringView("script"), QLatin1StringView("style")};
    static const QLatin1StringView closers[] = {QLatin1StringView("</script>"), QLatin1StringView("</style>")};
    bool unclosed[2] = {false, false};
    NextChar gt(s, u'>');
    QString out;
    qsizetype copied = 0;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lt = s.indexOf(u'<', pos);
        if (lt < 0)
            break;
        int kind = -1;
        for (int k = 0; k < 2; ++k)
            if (startsWithAt(s, lt + 1, names[k])) {
                kind = k;
                break;
            }
        if (kind < 0 || unclosed[kind]) {
            pos = lt + 1;
            continue;
        }
        const qsizetype end = gt.from(lt + 1 + names[kind].size());
        if (end < 0)
            break; // no '>' left: no opening tag can complete from here on
        const qsizetype close = s.indexOf(closers[kind], end + 1, Qt::CaseInsensitive);
        if (close < 0) {
            unclosed[kind] = true;
            pos = lt + 1;
            continue;
        }
        out.append(s.mid(copied, lt - copied));
        copied = close + closers[kind].size();
        pos = copied;
    }
    if (copied == 0)
        return s.toString();
    out.append(s.mid(copied));
    return out;
}

// Step 2: closing p, div, li, h1–h6, blockquote and tr tags and <br>, <br/>,
// <br /> become line breaks.
QString blockEndsToBreaks(QStringView s)
{
    static const QLatin1StringView blocks[] = {QLatin1StringView("p>"), QLatin1StringView("div>"),
                                               QLatin1StringView("li>"), QLatin1StringView("blockquote>"),
                                               QLatin1StringView("tr>")};
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    qsizetype pos = 0;
    const qsizetype n = s.size();
    while (true) {
        const qsizetype lt = s.indexOf(u'<', pos);
        if (lt < 0)
            break;
        qsizetype end = -1; // one past the match
        if (lt + 1 < n && s.at(lt + 1) == u'/') {
            for (const auto &b : blocks)
                if (startsWithAt(s, lt + 2, b)) {
                    end = lt + 2 + b.size();
                    break;
                }
            if (end < 0 && lt + 4 < n && (s.at(lt + 2) == u'h' || s.at(lt + 2) == u'H') && s.at(lt + 3) >= u'1'
                && s.at(lt + 3) <= u'6' && s.at(lt + 4) == u'>')
                end = lt + 5;
        } else if (startsWithAt(s, lt + 1, QLatin1StringView("br"))) {
            qsizetype j = lt + 3;
            while (j < n && text::isWhitespace(s.at(j).unicode()))
                ++j;
            if (j < n && s.at(j) == u'/')
                ++j;
            if (j < n && s.at(j) == u'>')
                end = j + 1;
        }
        if (end < 0) {
            pos = lt + 1;
            continue;
        }
        out.append(s.mid(copied, lt - copied));
        out.append(u'\n');
        copied = end;
        pos = end;
    }
    if (copied == 0)
        return s.toString();
    out.append(s.mid(copied));
    return out;
}

// Step 3: every "<", at least one character other than '>', then '>' goes.
QString removeTags(QStringView s)
{
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    qsizetype pos = 0;
    const qsizetype n = s.size();
    while (true) {
        const qsizetype lt = s.indexOf(u'<', pos);
        if (lt < 0 || lt + 1 >= n)
            break;
        if (s.at(lt + 1) == u'>') {
            pos = lt + 1;
            continue;
        }
        const qsizetype gt = s.indexOf(u'>', lt + 2);
        if (gt < 0)
            break; // no later '<' can be closed either
        out.append(s.mid(copied, lt - copied));
        copied = gt + 1;
        pos = copied;
    }
    if (copied == 0)
        return s.toString();
    out.append(s.mid(copied));
    return out;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "&#x…;" (lower-case x, hex digits of either case) and "&#…;" (decimal).
QString decodeNumeric(QStringView s)
{
    QString out;
    qsizetype copied = 0;
    qsizetype pos = 0;
    const qsizetype n = s.size();
    while (true) {
        const qsizetype amp = s.indexOf(QLatin1StringView("&#"), pos);
        if (amp < 0)
            break;
        qsizetype j = amp + 2;
        const bool hex = j < n && s.at(j) == u'x';
        if (hex)
            ++j;
        const int base = hex ? 16 : 10;
        const qsizetype digitsStart = j;
        quint64 value = 0;
        bool overflow = false;
        for (; j < n; ++j) {
            const int d =
                hex ? hexValue(s.at(j)) : (s.at(j) >= u'0' && s.at(j) <= u'9' ? s.at(j).unicode() - u'0' : -1);
            if (d < 0)
                break;
            if (!overflow) {
                value = value * base + static_cast<quint64>(d);
                if (value > 0xFFFFFFFFull)
                    overflow = true;
            }
        }
        if (j == digitsStart || j >= n || s.at(j) != u';') {
            pos = amp + 1;
            continue;
        }
        pos = j + 1;
        if (overflow || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            continue; // the reference stays as written
        out.append(s.mid(copied, amp - copied));
        const char32_t cp = static_cast<char32_t>(value);
        out.append(QString::fromUcs4(&cp, 1));
        copied = pos;
    }
    if (copied == 0)
        return s.toString();
    out.append(s.mid(copied));
    return out;
}

} // namespace

QString decodeEntities(const QString &text)
{
    // Applied in this order; "&amp;" last, so "&amp;lt;" gives the text "&lt;".
    static const std::pair<QLatin1StringView, QString> fixed[] = {
        {QLatin1StringView("&nbsp;"), QStringLiteral(" ")},
        {QLatin1StringView("&lt;"), QStringLiteral("<")},
        {QLatin1StringView("&gt;"), QStringLiteral(">")},
        {QLatin1StringView("&quot;"), QStringLiteral("\"")},
        {QLatin1StringView("&#34;"), QStringLiteral("\"")},
        {QLatin1StringView("&#39;"), QStringLiteral("'")},
        {QLatin1StringView("&apos;"), QStringLiteral("'")},
        {QLatin1StringView("&ldquo;"), QStringLiteral("\u201C")},
        {QLatin1StringView("&rdquo;"), QStringLiteral("\u201D")},
        {QLatin1StringView("&hellip;"), QStringLiteral("\u2026")},
        {QLatin1StringView("&amp;"), QStringLiteral("&")},
    };
    QString s = text;
    if (!s.contains(u'&'))
        return s;
    for (const auto &[ref, replacement] : fixed)
        s.replace(ref, replacement, Qt::CaseSensitive);
    return decodeNumeric(s);
}

QString plain(const QString &html)
{
    if (html.isEmpty())
        return QString();
    QString s = removeScriptAndStyle(html);
    s = blockEndsToBreaks(s);
    s = removeTags(s);
    s = decodeEntities(s);
    QStringList kept;
    for (const QString &line : PassageChars::nonEmptyLines(s)) {
        QString t = PassageChars::trimSpacesAndTabs(line);
        if (!t.isEmpty())
            kept.append(std::move(t));
    }
    return kept.join(u'\n');
}

QStringList articleParagraphs(const QString &page)
{
    const QStringView whole(page);
    QStringView scope = whole;

    // The first <article…> (a whole tag name) that has a </article> after it.
    for (qsizetype from = 0;;) {
        const qsizetype open = whole.indexOf(QLatin1StringView("<article"), from, Qt::CaseInsensitive);
        if (open < 0)
            break;
        if (!boundaryAfterName(whole, open + 8)) {
            from = open + 1;
            continue;
        }
        const qsizetype close = whole.indexOf(QLatin1StringView("</article>"), open + 8, Qt::CaseInsensitive);
        if (close >= 0)
            scope = whole.mid(open, close + 10 - open);
        break; // without a closing tag after the first opening, none follows a later one
    }

    QStringList paragraphs;
    for (qsizetype from = 0;;) {
        const qsizetype open = scope.indexOf(QLatin1StringView("<p"), from, Qt::CaseInsensitive);
        if (open < 0)
            break;
        if (!boundaryAfterName(scope, open + 2)) {
            from = open + 1;
            continue;
        }
        const qsizetype gt = scope.indexOf(u'>', open + 2);
        if (gt < 0)
            break;
        const qsizetype close = scope.indexOf(QLatin1StringView("</p>"), gt + 1, Qt::CaseInsensitive);
        if (close < 0)
            break; // no later <p> can be closed either
        const QString text = plain(scope.mid(gt + 1, close - gt - 1).toString());
        if (PassageChars::cjkCount(text) > 14)
            paragraphs.append(text);
        from = close + 4;
    }
    return paragraphs;
}

} // namespace lark::HTMLText
