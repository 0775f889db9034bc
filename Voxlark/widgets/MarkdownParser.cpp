/*
 * Turns Markdown source into blocks, and a block's text into styled runs, as two separate passes.
 * parse() sorts the source line by line; the open fence and the kind of the last block are what it
 * carries from one line to the next, and inline marks stay untouched in the block text.
 * parseInline() reads that text later with an InlineReader, which works on index ranges of one
 * string. Its span() calls itself, directly or through tryLink(), on a narrower range with an
 * extended copy of the style. All output passes through emitText(), so runs come out in reading
 * order with equal neighbours joined.
 */
#include "widgets/MarkdownParser.h"

#include "util/Text.h"

#include <QRegularExpression>

namespace lark::markdown {

namespace {

// A space counts one column and a tab two, and two columns make a level, rounded down: three
// spaces give level 1, a tab and two spaces give 2. Any other character ends the count.
int indentLevel(const QString &line)
{
    int width = 0;
    for (const QChar c : line) {
        if (c == u' ')
            width += 1;
        else if (c == u'\t')
            width += 2;
        else
            break;
    }
    return width / 2;
}

// The pattern is read as Latin-1, so a character beyond that range has to be written as an escape.
QRegularExpression pattern(const char *re)
{
    // \s and \d in their Unicode sense (ideographic space, full-width digits).
    return QRegularExpression(QString::fromLatin1(re), QRegularExpression::UseUnicodePropertiesOption
                                                           | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QList<Block> parse(const QString &source)
{
    // The back reference asks for the same character at least three times: "- - -" is a rule,
    // "-*-" is not.
    static const QRegularExpression rule = pattern(R"(^([-*_])(\s*\1){2,}$)");
    // White space after the hashes is required, so "#tag" and a line of seven hashes fall through
    // to plain text.
    static const QRegularExpression heading = pattern(R"(^(#{1,6})\s+(.*)$)");
    // Text must follow the box. The line is trimmed before matching, so a bare "- [x]" fails here
    // and becomes a bullet with the text "[x]".
    static const QRegularExpression task = pattern(R"(^[-*+]\s+\[([ xX])\]\s+(.*)$)");
    static const QRegularExpression bullet = pattern(R"(^[-*+]\s+(.*)$)");
    static const QRegularExpression number = pattern(R"(^(\d+)[.)]\s+(.*)$)");
    // At most one space goes with the mark, and one mark per line: ">> a" is a quote with the text
    // "> a".
    static const QRegularExpression quote = pattern(R"(^>\s?(.*)$)");

    QString normalised = source;
    // Fenced lines are stored untrimmed, so without this step code from a CRLF text would keep a
    // carriage return on each line.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(u'\n');

    QList<Block> blocks;
    // Holding a value means "inside a fence", even with no lines yet, so an empty fence still
    // gives a code block with empty text.
    std::optional<QStringList> fence;
    for (const QString &line : lines) {
        // Spaces and tabs, the ideographic space among them, go from both
        // ends.
        const QString t = text::trimmedSpacesAndTabs(line);
        // A line beginning with three backticks toggles the fence, and the rest of it, such as a
        // language name, is dropped. As this test comes first, fenced code cannot itself contain
        // such a line.
        if (t.startsWith(QLatin1String("```"))) {
            if (fence) {
                blocks.append(Block{Block::Kind::code, 0, {}, false, fence->join(u'\n')});
                fence.reset();
            } else {
                fence = QStringList();
            }
            continue;
        }
        if (fence) {
            // The raw line is kept, not t, so the code's indentation survives; blank lines in a
            // fence do not become gaps either.
            fence->append(line);
            continue;
        }
        const int indent = indentLevel(line);
        if (t.isEmpty()) {
            // Blank lines in a row make one gap and those at the start none. A source ending in a
            // line feed ends with a gap, because split() yields a last empty line.
            if (!blocks.isEmpty() && blocks.last().kind != Block::Kind::gap)
                blocks.append(Block{Block::Kind::gap});
            continue;
        }
        QRegularExpressionMatch m;
        // The order decides, since the patterns overlap: "* * *" and "- [x] a" would both match as
        // bullets, so rule and task are tried before bullet.
        if ((m = rule.match(t)).hasMatch()) {
            blocks.append(Block{Block::Kind::rule});
        } else if ((m = heading.match(t)).hasMatch()) {
            blocks.append(Block{Block::Kind::heading, int(m.capturedLength(1)), {}, false, m.captured(2)});
        } else if ((m = task.match(t)).hasMatch()) {
            blocks.append(Block{Block::Kind::task, indent, {}, m.captured(1) != QLatin1String(" "), m.captured(2)});
        } else if ((m = bullet.match(t)).hasMatch()) {
            blocks.append(Block{Block::Kind::bullet, indent, {}, false, m.captured(1)});
        } else if ((m = number.match(t)).hasMatch()) {
            // The digits stay a string, so "007" keeps its zeros and a very long number cannot
            // overflow.
            blocks.append(Block{Block::Kind::number, indent, m.captured(1), false, m.captured(2)});
        } else if ((m = quote.match(t)).hasMatch()) {
            blocks.append(Block{Block::Kind::quote, 0, {}, false, m.captured(1)});
        } else {
            blocks.append(Block{Block::Kind::text, 0, {}, false, t});
        }
    }
    // An unclosed fence runs to the end of the text.
    if (fence)
        blocks.append(Block{Block::Kind::code, 0, {}, false, fence->join(u'\n')});
    return blocks;
}

namespace {

// Qt counts some ASCII marks, among them the backtick, "~", "<" and "+", as symbols and not as
// punctuation, so both tests are needed to make them escapable.
bool isAsciiPunct(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// Inline styles in force while a span is read.
struct Style {
    bool strong = false;
    bool emphasis = false;
    bool strike = false;
    // Empty means "not in a link". Both link readers refuse to start when it is set, which keeps
    // links from nesting.
    QString link;
};

// Positions are indexes into the whole string and ranges are half open, from inclusive and end
// exclusive. A reader serves for one read(), since m_out is not cleared.
class InlineReader {
public:
    explicit InlineReader(const QString &s) : m_s(s) {}

    StyledRuns read()
    {
        span(0, m_s.size(), Style{});
        return m_out;
    }

private:
    void emitText(const QString &text, const Style &style, bool code = false)
    {
        if (text.isEmpty())
            return;
        StyledRun run{text};
        run.strong = style.strong;
        run.emphasis = style.emphasis;
        run.strikethrough = style.strike;
        run.code = code;
        run.link = style.link;
        if (!m_out.isEmpty()) {
            StyledRun &last = m_out.last();
            // The last run is compared with the new one as if both had the same text, so equality
            // here means equal style. For "a [b" the failed link splits the text into "a " and
            // "[b", and this joins them again.
            StyledRun probe = last;
            probe.text = run.text;
            if (probe == run) {
                last.text += text;
                return;
            }
        }
        m_out.append(run);
    }

    qsizetype runLength(qsizetype i, qsizetype end) const
    {
        qsizetype n = 0;
        while (i + n < end && m_s[i + n] == m_s[i])
            ++n;
        return n;
    }

    // The end of a code span opened by n backticks at i, or -1.
    qsizetype codeSpanClose(qsizetype from, qsizetype end, qsizetype n) const
    {
        qsizetype j = from;
        while (j < end) {
            if (m_s[j] == u'`') {
                const qsizetype len = runLength(j, end);
                // A run of any other length is stepped over whole, so a single backtick inside a
                // span opened by two is content. Backslashes do not escape here.
                if (len == n)
                    return j;
                j += len;
            } else {
                ++j;
            }
        }
        return -1;
    }

    // The closing delimiter run of `n` characters c for an opening at i: a run
    // of at least n that follows a non-space character; code spans are skipped.
    qsizetype findClose(qsizetype from, qsizetype end, QChar c, qsizetype n) const
    {
        qsizetype j = from;
        while (j < end) {
            const QChar x = m_s[j];
            if (x == u'\\') {
                // The escaped character cannot close anything. This may step past end, which the
                // loop condition catches.
                j += 2;
                continue;
            }
            if (x == u'`') {
                const qsizetype len = runLength(j, end);
                const qsizetype close = codeSpanClose(j + len, end, len);
                // A closed code span is jumped, so a star inside it cannot close emphasis; a
                // backtick run without a partner is passed as plain text.
                j = close < 0 ? j + len : close + len;
                continue;
            }
            if (x == c) {
                const qsizetype len = runLength(j, end);
                const bool afterText = j > from && !m_s[j - 1].isSpace();
                // An underscore followed by a letter or digit does not close, which leaves names
                // like a_b_c alone. Stars and tildes have no such limit.
                const bool wordEnd = c != u'_' || j + len >= end || !m_s[j + len].isLetterOrNumber();
                // A longer run may close a shorter opening: in "*a**b*" the first of the two
                // middle stars closes "a" and the second opens "b", and emitText() joins both into
                // one emphasised "ab".
                if (len >= n && afterText && wordEnd)
                    return j; // the first n characters close; the rest is read after

                j += len;
                continue;
            }
            ++j;
        }
        return -1;
    }

    // A link "[text](target)" at i; returns the end or -1.
    qsizetype tryLink(qsizetype i, qsizetype end, const Style &style)
    {
        if (!style.link.isEmpty())
            return -1;
        // Brackets are balanced from the one at i, so in "[a [b] c](u)" the last "]" ends the
        // text.
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype j = i; j < end; ++j) {
            if (m_s[j] == u'\\') {
                ++j;
                continue;
            }
            if (m_s[j] == u'[')
                ++depth;
            else if (m_s[j] == u']' && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0 || close + 1 >= end || m_s[close + 1] != u'(')
            return -1;
        qsizetype targetEnd = -1;
        int parens = 0;
        for (qsizetype j = close + 2; j < end; ++j) {
            const QChar c = m_s[j];
            // White space anywhere in the target rejects the link, and the caller then keeps "["
            // as a literal.
            if (c.isSpace())
                return -1;
            if (c == u'(')
                ++parens;
            else if (c == u')') {
                // Parentheses inside the target are balanced: "[a](x_(y))" has the target "x_(y)".
                if (parens == 0) {
                    targetEnd = j;
                    break;
                }
                --parens;
            }
        }
        if (targetEnd < 0)
            return -1;
        const QString target = m_s.mid(close + 2, targetEnd - close - 2);
        Style inner = style;
        // An empty link would read as no link in Style, so "#" stands in for an empty target.
        inner.link = target.isEmpty() ? QStringLiteral("#") : target;
        // With no text the target itself is shown; "[]()" has neither, so it is consumed and emits
        // nothing.
        if (close == i + 1)
            emitText(target, inner);
        else
            span(i + 1, close, inner);
        return targetEnd + 1;
    }

    // An autolink "<scheme:...>" at i; returns the end or -1.
    qsizetype tryAutolink(qsizetype i, qsizetype end, const Style &style)
    {
        // The scheme needs at least two characters and a colon, so "<b>" stays literal text.
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\\s<>]*$"));
        if (!style.link.isEmpty())
            return -1;
        const qsizetype close = m_s.indexOf(u'>', i + 1);
        // indexOf() searches the whole string, so a ">" beyond this span must be refused here.
        if (close < 0 || close >= end)
            return -1;
        const QString target = m_s.mid(i + 1, close - i - 1);
        if (!scheme.match(target).hasMatch())
            return -1;
        Style inner = style;
        inner.link = target;
        emitText(target, inner);
        return close + 1;
    }

    // Plain characters collect in pending. It has to be flushed before anything else emits, or the
    // runs would come out in the wrong order.
    void span(qsizetype from, qsizetype end, const Style &style)
    {
        QString pending;
        auto literal = [&](const QString &t) { pending += t; };
        auto flushPending = [&] {
            emitText(pending, style);
            pending.clear();
        };
        qsizetype i = from;
        while (i < end) {
            const QChar c = m_s[i];
            if (c == u'\\' && i + 1 < end && isAsciiPunct(m_s[i + 1])) {
                literal(m_s[i + 1]);
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype n = runLength(i, end);
                const qsizetype close = codeSpanClose(i + n, end, n);
                if (close < 0) {
                    literal(m_s.mid(i, n));
                    i += n;
                    continue;
                }
                QString code = m_s.mid(i + n, close - i - n);
                // One space on each side is dropped, which lets a code span begin or end with a
                // backtick. Code made only of spaces is left as it is.
                if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                flushPending();
                emitText(code, style, true);
                i = close + n;
                continue;
            }
            if (c == u'[') {
                flushPending();
                const qsizetype next = tryLink(i, end, style);
                if (next >= 0) {
                    i = next;
                    continue;
                }
                literal(c);
                ++i;
                continue;
            }
            if (c == u'<') {
                flushPending();
                const qsizetype next = tryAutolink(i, end, style);
                if (next >= 0) {
                    i = next;
                    continue;
                }
                literal(c);
                ++i;
                continue;
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                const qsizetype n = runLength(i, end);
                const bool beforeText = i + n < end && !m_s[i + n].isSpace();
                // This looks at the character before i even if it lies outside the span, so an
                // underscore within a word never opens.
                const bool wordStart = c != u'_' || i == 0 || !m_s[i - 1].isLetterOrNumber();
                bool matched = false;
                if (beforeText && wordStart) {
                    // Strongest first: *** is strong emphasis, ** strong, * emphasis; ~~ strikethrough.
                    for (qsizetype take : {qsizetype(3), qsizetype(2), qsizetype(1)}) {
                        if (take > n || (c == u'~' && take != 2))
                            continue;
                        const qsizetype close = findClose(i + n, end, c, take);
                        if (close < 0)
                            continue;
                        Style inner = style;
                        if (c == u'~')
                            inner.strike = true;
                        if (c != u'~' && take >= 2)
                            inner.strong = true;
                        if (c != u'~' && take != 2)
                            inner.emphasis = true;
                        // Extra opening characters beyond those used stay literal.
                        literal(m_s.mid(i, n - take));
                        flushPending();
                        span(i + n, close, inner);
                        i = close + take;
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    literal(m_s.mid(i, n));
                    // The whole run is passed at once. Going one character at a time, the second
                    // underscore of "a__b_" would follow a non-letter and wrongly open emphasis.
                    i += n;
                }
                continue;
            }
            literal(c);
            ++i;
        }
        flushPending();
    }

    // A reference, not a copy: the string must outlive the reader.
    const QString &m_s;
    StyledRuns m_out;
};

} // namespace

StyledRuns parseInline(const QString &text)
{
    return InlineReader(text).read();
}

} // namespace lark::markdown
