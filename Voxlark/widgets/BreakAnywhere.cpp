#include "widgets/BreakAnywhere.h"

#include <QLabel>
#include <QTextBoundaryFinder>

namespace lark {

namespace {

// Longer than the words of ordinary text, so these still wrap whole; a run
// this long is a name, an address or a string of digits.
constexpr qsizetype kLongestWord = 20;

const QChar kZeroWidthSpace(0x200B);

// Appends `run` with a zero-width space between its characters (grapheme
// clusters, so no accent or surrogate pair is split from its letter).
void appendBroken(QString &out, QStringView run)
{
    const QString copy = run.toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, copy);
    qsizetype from = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < copy.size(); at = graphemes.toNextBoundary()) {
        out += QStringView(copy).mid(from, at - from);
        out += kZeroWidthSpace;
        from = at;
    }
    out += QStringView(copy).mid(from);
}

} // namespace

QString breakAnywhere(const QString &text)
{
    if (text.size() <= kLongestWord)
        return text;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QString out;
    bool changed = false;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QStringView run = QStringView(text).mid(start, end - start);
        if (run.size() > kLongestWord) {
            if (!changed) {
                out.reserve(text.size() + text.size() / 2);
                out += QStringView(text).left(start);
                changed = true;
            }
            appendBroken(out, run);
        } else if (changed) {
            out += run;
        }
        start = end;
    };
    for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary())
        if (at > start)
            take(at);
    if (start < text.size())
        take(text.size());
    return changed ? out : text;
}

QString withoutBreaks(const QString &text)
{
    QString out = text;
    out.remove(kZeroWidthSpace);
    return out;
}

void setWrappingText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(breakAnywhere(text));
}

} // namespace lark
