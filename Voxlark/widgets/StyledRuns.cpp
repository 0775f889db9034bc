#include "widgets/StyledRuns.h"

#include <QTextCursor>
#include <algorithm>

namespace lark::styledRuns {

QString plainText(const StyledRuns &runs)
{
    QString out;
    for (const StyledRun &r : runs)
        out += r.text;
    return out;
}

namespace {

// A row of full-width low lines stands for hidden characters and is spaced
// out (see charFormat), so it never shares a piece with other text.
bool isLowLineRow(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() == 0xFF3F; });
}

bool sameLook(const StyledRun &a, const StyledRun &b)
{
    // Everything but the text compared, so a new kind of styling is never
    // merged away by accident.
    StyledRun probe = a;
    probe.text = b.text;
    return probe == b && isLowLineRow(a.text) == isLowLineRow(b.text);
}

} // namespace

StyledRuns merged(const StyledRuns &runs)
{
    StyledRuns out;
    out.reserve(runs.size());
    for (const StyledRun &r : runs) {
        if (r.text.isEmpty())
            continue;
        if (!out.isEmpty() && sameLook(out.last(), r))
            out.last().text += r.text;
        else
            out.append(r);
    }
    return out;
}

QTextCharFormat charFormat(const StyledRun &run, const QPalette &palette, const QTextCharFormat &base)
{
    QTextCharFormat f = base;
    if (run.foreground)
        f.setForeground(Theme::color(*run.foreground, palette));
    if (run.background)
        f.setBackground(Theme::color(*run.background, palette));
    f.setFontStrikeOut(run.strikethrough);
    if (run.strong)
        f.setFontWeight(QFont::Bold);
    if (run.emphasis)
        f.setFontItalic(true);
    if (run.code) {
        f.setFontFamilies(QStringList{Theme::monoFont(12).family()});
        f.setFontFixedPitch(true);
    }
    switch (run.underline) {
    case Underline::none: f.setUnderlineStyle(QTextCharFormat::NoUnderline); break;
    case Underline::single: f.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
    case Underline::dot: f.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case Underline::dash: f.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    }
    // A row of full-width low lines (hidden characters of a recitation) runs
    // together into one line; a little space keeps each one countable.
    if (isLowLineRow(run.text)) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(3);
    }
    if (!run.link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(run.link);
        if (!run.foreground)
            f.setForeground(palette.color(QPalette::Link));
        if (run.underline == Underline::none)
            f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    }
    return f;
}

void insert(QTextCursor &cursor, const StyledRuns &runs, const QPalette &palette, const QTextCharFormat &base)
{
    cursor.beginEditBlock();
    for (const StyledRun &r : merged(runs))
        cursor.insertText(r.text, charFormat(r, palette, base));
    cursor.endEditBlock();
}

} // namespace lark::styledRuns
