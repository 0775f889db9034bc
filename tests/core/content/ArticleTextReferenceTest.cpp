// The article extraction is written as linear scans; this test checks them
// against the regular expressions they stand for (run by PCRE2 through
// QRegularExpression), on many generated tag soups.
#include "content/HTMLText.h"
#include "content/PassageChars.h"
#include "support/QtPrinters.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// With this option \b and \s follow Unicode, so a Chinese letter is a word character: "<p春>" has
// no boundary after the p and is no paragraph tag.
const auto unicode = QRegularExpression::UseUnicodePropertiesOption;

QString replaceAll(const QString &s, const QRegularExpression &re, const QString &with)
{
    QString copy = s;
    return copy.replace(re, with);
}

// Two passes: the fixed table, then numeric references. With "&amp;" last in the table, "&amp;lt;"
// ends as "&lt;" and is not decoded again, while "&amp;#20013;" turns into a numeric reference
// that the second pass still finds.
QString referenceDecode(QString s)
{
    const std::pair<const char *, const char *> fixed[] = {
        {"&nbsp;", " "},       {"&lt;", "<"},          {"&gt;", ">"},   {"&quot;", "\""},
        {"&#34;", "\""},       {"&#39;", "'"},         {"&apos;", "'"}, {"&ldquo;", "\u201C"},
        {"&rdquo;", "\u201D"}, {"&hellip;", "\u2026"}, {"&amp;", "&"}};
    for (const auto &[from, to] : fixed)
        s.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    static const QRegularExpression numeric(QStringLiteral("&#(x[0-9a-fA-F]+|\\d+);"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = numeric.globalMatch(s); it.hasNext();)
        matches.append(it.next());
    // Replacing from the last match back keeps the earlier offsets valid: in "&#65;&#66;" the
    // match at 5 shrinks first and the one at 0 has not moved.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        const QString digits = m->captured(1);
        bool ok = false;
        const uint value = digits.startsWith(u'x') ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        // A value that overflows 32 bits leaves ok false; it, surrogates and values above U+10FFFF
        // stay in the text as written.
        if (!ok || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            continue;
        const char32_t cp = value;
        s.replace(m->capturedStart(), m->capturedLength(), QString::fromUcs4(&cp, 1));
    }
    return s;
}

// The order matters. Scripts go first, while their end tags still exist; block ends become line
// breaks before the general tag pattern would delete them; decoding follows tag removal, so
// "&lt;b&gt;" survives as the text "<b>".
QString referencePlain(const QString &html)
{
    // The back reference makes the end tag carry the same name as the start, in either case.
    // Without such an end nothing matches, and the tags pattern later removes the start tag alone,
    // leaving the content.
    static const QRegularExpression scripts(QStringLiteral("(?is)<(script|style)[^>]*>.*?</\\1>"), unicode);
    static const QRegularExpression blocks(QStringLiteral("(?i)</(p|div|li|h[1-6]|blockquote|tr)>|<br\\s*/?>"),
                                           unicode);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    QString s = replaceAll(html, scripts, QString());
    s = replaceAll(s, blocks, QStringLiteral("\n"));
    s = replaceAll(s, tags, QString());
    s = referenceDecode(s);
    QStringList lines;
    // A line can be non-empty and still hold only blanks, for instance one made of "&nbsp;", hence
    // the second test after trimming.
    for (const QString &line : PassageChars::nonEmptyLines(s))
        if (const QString t = PassageChars::trimSpacesAndTabs(line); !t.isEmpty())
            lines.append(t);
    return lines.join(u'\n');
}

// Works on the first closed article, or on the whole page if there is none. Characters are counted
// after cleaning, so script content doesn't help a paragraph reach the 15 it needs.
QStringList referenceParagraphs(const QString &page)
{
    static const QRegularExpression article(QStringLiteral("(?is)<article\\b.*?</article>"), unicode);
    static const QRegularExpression paragraph(QStringLiteral("(?is)<p\\b[^>]*>(.*?)</p>"), unicode);
    const auto a = article.match(page);
    const QString scope = a.hasMatch() ? a.captured(0) : page;
    QStringList out;
    for (auto it = paragraph.globalMatch(scope); it.hasNext();) {
        const QString text = referencePlain(it.next().captured(1));
        if (PassageChars::cjkCount(text) > 14)
            out.append(text);
    }
    return out;
}

// Tag soup from pieces that exercise every rule, with Chinese text long
// enough for some paragraphs to count.
QString soup(QRandomGenerator &rng)
{
    // Loose pieces such as "<", "p" and ">" can join into further tags. The two verses have 7
    // characters each, so one of each gives 14, just short; a decoded "&#20013;" makes it 15 and
    // the paragraph counts.
    static const char *const pieces[] = {"<",
                                         ">",
                                         "/",
                                         "p",
                                         "P",
                                         "<p>",
                                         "</p>",
                                         "<P class=\"a\">",
                                         "</P>",
                                         "<pre>",
                                         "<script>",
                                         "</script>",
                                         "<STYLE>",
                                         "</style>",
                                         "<br>",
                                         "<br />",
                                         "<BR/>",
                                         "<br class=x>",
                                         "</div>",
                                         "</h2>",
                                         "</h7>",
                                         "<article>",
                                         "</article>",
                                         "</ARTICLE>",
                                         "<Article id=1>",
                                         "<articles>",
                                         "&",
                                         "&amp;",
                                         "&lt;",
                                         "&nbsp;",
                                         "&#x4e2d;",
                                         "&#20013;",
                                         "&#xD800;",
                                         "&#",
                                         "x",
                                         ";",
                                         " ",
                                         "\t",
                                         "\n",
                                         "\r\n",
                                         "a",
                                         "春风又绿江南岸",
                                         "明月何时照我还",
                                         "，"};
    const int count = rng.bounded(1, 60);
    QString s;
    for (int i = 0; i < count; ++i)
        s += QString::fromUtf8(pieces[rng.bounded(int(std::size(pieces)))]);
    return s;
}

} // namespace

TEST(HTMLTextReference, ScansMatchTheRegularExpressions)
{
    // The fixed seed gives the same pages in each run, so a mismatch can be repeated. Changing the
    // number of pieces changes the whole sequence.
    QRandomGenerator rng(20240501);
    for (int i = 0; i < 4000; ++i) {
        const QString page = soup(rng);
        SCOPED_TRACE(page.toStdString());
        ASSERT_EQ(HTMLText::plain(page), referencePlain(page));
        ASSERT_EQ(HTMLText::articleParagraphs(page), referenceParagraphs(page));
    }
}
