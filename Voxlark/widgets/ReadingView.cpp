#include "widgets/ReadingView.h"

#include "widgets/Theme.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lark {

ReadingView::ReadingView(const QString &text, const QFont &font, double lineSpacing, QWidget *parent)
    : FlowingTextEdit(2, parent), m_text(text), m_lineSpacing(lineSpacing)
{
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    setFont(font);
    document()->setDefaultFont(font);
    refill();
}

void ReadingView::setSecondary(bool secondary)
{
    if (secondary == m_secondary)
        return;
    m_secondary = secondary;
    refill();
}

void ReadingView::fill(QTextDocument &document)
{
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat chars;
    chars.setFont(font());
    chars.setForeground(Theme::color(Ink{m_secondary ? Tone::secondary : Tone::primary}, palette()));
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(chars);
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(block, chars);
        cursor.insertText(lines.at(i), chars);
    }
}

QSize ReadingView::sizeHint() const
{
    // Before the widget has its width, the height at some other width would
    // lay a long text out only to be thrown away; the layout asks for the
    // height at the width it gives (heightForWidth).
    return {std::max(width(), 200), knownHeight()};
}

QSize ReadingView::minimumSizeHint() const
{
    return {60, knownHeight()};
}

} // namespace lark
