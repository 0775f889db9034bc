/*
 * Turns a list of styled runs into plain text or into document text, where insert() gives each run
 * the format that charFormat() layers over a shared base.
 */
#include "widgets/StyledText.h"

#include <QTextCursor>

namespace lark::styledText {

QString plainText(const StyledText &runs)
{
    QString out;
    for (const StyledRun &r : runs)
        out += r.text;
    return out;
}

QTextCharFormat charFormat(const StyledRun &run, const QPalette &palette, const QTextCharFormat &base)
{
    QTextCharFormat f = base;
    if (run.foreground)
        f.setForeground(Theme::color(*run.foreground, palette));
    if (run.background)
        f.setBackground(Theme::color(*run.background, palette));
    // Strikeout and underline are set even when off, so they replace the base's values, while an
    // absent colour keeps the base's.
    f.setFontStrikeOut(run.strikethrough);
    switch (run.underline) {
    case Underline::none:
        f.setUnderlineStyle(QTextCharFormat::NoUnderline);
        break;
    case Underline::single:
        f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        break;
    case Underline::dot:
        f.setUnderlineStyle(QTextCharFormat::DotLine);
        break;
    case Underline::dash:
        f.setUnderlineStyle(QTextCharFormat::DashUnderline);
        break;
    }
    return f;
}

void insert(QTextCursor &cursor, const StyledText &runs, const QPalette &palette, const QTextCharFormat &base)
{
    for (const StyledRun &r : runs) {
        // Insertion moves the cursor past the new text, so runs land in list order.
        if (!r.text.isEmpty())
            cursor.insertText(r.text, charFormat(r, palette, base));
    }
}

} // namespace lark::styledText
