/*
 * Splits text into sentences, drops the unreadable ones and joins what is left into passages
 * within the length limits. passages() drives the rest: sentences() cuts at line breaks and end
 * marks, isReadable() filters, and latinDigitRatio() judges each finished passage. Lengths are in
 * grapheme clusters throughout, so code that handles string positions must not mix the two units.
 */
#include "content/PassagePicker.h"

#include "content/PassageChars.h"
#include "util/Text.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <unicode/uchar.h>

namespace lark::PassagePicker {

namespace {

// The last character (grapheme cluster) of a non-empty text.
QString lastCharacter(const QString &s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? s : s.mid(start, end - start);
}

// Errs towards yes: any class but the ordinary and the control ones counts. A needless yes costs
// only a recount of the passage, whereas a wrong no would leave its length too high.
bool joinsWithPrevious(char32_t first)
{
    const auto gcb = u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb != U_GCB_OTHER && gcb != U_GCB_CONTROL && gcb != U_GCB_CR && gcb != U_GCB_LF;
}

// Lists the classes that can bind to what follows. A trailing Hangul final consonant is not
// needed, since whatever could join it is already caught by joinsWithPrevious.
bool joinsWithNext(char32_t last)
{
    const auto gcb = u_getIntPropertyValue(static_cast<UChar32>(last), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb == U_GCB_PREPEND || gcb == U_GCB_REGIONAL_INDICATOR || gcb == U_GCB_L || gcb == U_GCB_V
        || gcb == U_GCB_LV || gcb == U_GCB_LVT || gcb == U_GCB_ZWJ;
}

struct Sentence {
    QString text;
    qsizetype length;
};

} // namespace

const QSet<QString> &sentenceEnd()
{
    static const QSet<QString> set = {QStringLiteral("\u3002"), QStringLiteral("\uFF01"), QStringLiteral("\uFF1F"),
                                      QStringLiteral("\uFF1B"), QStringLiteral("!"),      QStringLiteral("?"),
                                      QStringLiteral("\u2026")};
    return set;
}

bool isSentenceEnd(const QString &character)
{
    return sentenceEnd().contains(character);
}

QStringList sentences(const QString &text)
{
    QStringList out;
    for (const QString &line : PassageChars::nonEmptyLines(text)) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        qsizetype sentenceStart = 0;
        qsizetype charStart = 0;
        while (finder.toNextBoundary() != -1) {
            const qsizetype charEnd = finder.position();
            // Each end mark is a single UTF-16 unit, so the length test spares longer clusters the
            // string copy and the set lookup.
            if (charEnd - charStart <= 2 && isSentenceEnd(line.mid(charStart, charEnd - charStart))) {
                out.append(PassageChars::trimSpacesAndTabs(line.mid(sentenceStart, charEnd - sentenceStart)));
                sentenceStart = charEnd;
            }
            charStart = charEnd;
        }
        // Text after the last mark, such as a headline with no punctuation, still forms a
        // sentence.
        const QString rest = PassageChars::trimSpacesAndTabs(line.mid(sentenceStart));
        if (!rest.isEmpty())
            out.append(rest);
    }
    return out;
}

bool isReadable(const QString &sentence)
{
    if (sentence.contains(QLatin1StringView("http")))
        return false;
    if (sentence.contains(QStringLiteral("查看全文")))
        return false;
    const qsizetype length = text::graphemeCount(sentence);
    if (sentence.contains(QStringLiteral("IT之家")) && sentence.contains(QStringLiteral("消息")) && length < 30)
        return false;
    static const QString furniture[] = {QStringLiteral("广告声明"), QStringLiteral("版权"),     QStringLiteral("责编"),
                                        QStringLiteral("来源："),   QStringLiteral("相关阅读"), QStringLiteral("点击"),
                                        QStringLiteral("关注我们"), QStringLiteral("扫码")};
    for (const QString &word : furniture)
        if (sentence.contains(word))
            return false;
    // Doubling avoids fractions: exactly half passes, and 9 characters need at least 5 CJK ones.
    return 2 * PassageChars::cjkCount(sentence) >= length;
}

double latinDigitRatio(const QString &text)
{
    if (text.isEmpty())
        return 0.0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype total = 0;
    qsizetype latin = 0;
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        ++total;
        // A letter carrying a combining accent spans more than one unit, so it raises the total
        // but not the Latin count. "用AI写5字" gives 3 of 6, or 0.5.
        if (end - start == 1) {
            const char16_t u = text.at(start).unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
                ++latin;
        }
        start = end;
    }
    return static_cast<double>(latin) / static_cast<double>(total);
}

// Greedy: from sentence j it adds sentences until the passage is long enough and ends in an end
// mark, or the next one would not fit. Unreadable sentences are removed first, so a passage may
// join sentences that were not neighbours in the article.
QStringList passages(const QString &text, const PassageOptions &options)
{
    QList<Sentence> kept;
    for (QString &s : sentences(text))
        if (isReadable(s)) {
            // Measured before the text is moved away in the next statement.
            const qsizetype length = text::graphemeCount(s);
            kept.append({std::move(s), length});
        }

    QStringList out;
    const qsizetype n = kept.size();
    qsizetype j = 0;
    while (j < n) {
        QString passage;
        qsizetype length = 0;
        qsizetype k = j;
        while (k < n) {
            const Sentence &s = kept[k];
            // The plain sum is an upper bound, as fusing at a seam can only shorten the text, so
            // no passage exceeds maxChars.
            if (length + s.length > options.maxChars)
                break;
            // A sentence that starts with a combining mark (or a passage that
            // ends in a prefix character) fuses into one character at the seam;
            // count the joined text then.
            const bool seam =
                !passage.isEmpty()
                && (joinsWithPrevious(text::firstScalar(s.text)) || joinsWithNext(text::lastScalar(passage)));
            passage += s.text;
            length = seam ? text::graphemeCount(passage) : length + s.length;
            ++k;
            // Being long enough does not suffice: a passage ending in an unpunctuated line keeps
            // growing. If the next sentence does not fit, it is still offered without an end mark.
            if (length >= options.minChars && isSentenceEnd(lastCharacter(passage)))
                break;
        }
        // An empty passage (only when minChars is 0 or less) is never offered.
        if (!passage.isEmpty() && length >= options.minChars
            && latinDigitRatio(passage) <= options.maxLatinDigitRatio) {
            out.append(passage);
            // Continues after the last sentence used, so passages never overlap.
            j = std::max(j + 1, k);
        } else {
            // Retries one sentence later. With limits 100 and 200 and lengths 90 and 150, the
            // first start stops at 90 and fails, but the second yields 150.
            ++j;
        }
    }
    return out;
}

} // namespace lark::PassagePicker
