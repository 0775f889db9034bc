/*
 * Puts styled runs into the document of a text view that sizes itself to its text. The setters
 * store what changed and call rebuild; refill renews the text, for which fill supplies the
 * content, and rebuild then raises the minimum height if the view is on screen.
 */
#include "readaloud/PassageView.h"

#include "widgets/Theme.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lark {

PassageView::PassageView(QWidget *parent) : FlowingTextEdit(0, parent)
{
    // By now the members have their defaults, so this first fill works with no runs, a 26 pixel
    // font and a line distance of 14.
    refill();
}

void PassageView::setRuns(const StyledRuns &runs)
{
    if (runs == m_runs && !document()->isEmpty())
        return;
    m_runs = runs;
    rebuild();
}

void PassageView::setPassage(const StyledRuns &runs, double fontSize, double lineSpacing, bool centered)
{
    if (runs == m_runs && fontSize == m_fontSize && lineSpacing == m_lineSpacing && centered == m_centered
        && !document()->isEmpty())
        return;
    m_runs = runs;
    m_fontSize = fontSize;
    m_lineSpacing = lineSpacing;
    m_centered = centered;
    rebuild();
}

// Each single setter costs a full fill, so changing size, spacing and alignment one after another
// makes three; setPassage makes one.
void PassageView::setFontSize(double pixels)
{
    if (pixels == m_fontSize)
        return;
    m_fontSize = pixels;
    rebuild();
}

void PassageView::setLineSpacing(double pixels)
{
    if (pixels == m_lineSpacing)
        return;
    m_lineSpacing = pixels;
    rebuild();
}

void PassageView::setCentered(bool centered)
{
    if (centered == m_centered)
        return;
    m_centered = centered;
    rebuild();
}

QSize PassageView::sizeHint() const
{
    // The font size is the least height: a known height of 0 with the 26 pixel font gives 26.
    return {width() > 0 ? width() : 600, std::max(knownHeight(), int(m_fontSize))};
}

QSize PassageView::minimumSizeHint() const
{
    return {100, int(m_fontSize)};
}

void PassageView::fill(QTextDocument &document)
{
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setAlignment(m_centered ? Qt::AlignHCenter : Qt::AlignLeft);
    block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat base;
    base.setFont(Theme::serifFont(m_fontSize));
    base.setForeground(Theme::color(Tone::primary, palette()));
    styledRuns::insert(cursor, m_runs, palette(), base);
    // Line breaks of the passage make new blocks; each takes the same look.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        c.setBlockFormat(block);
    }
}

void PassageView::rebuild()
{
    refill();
    // Tall enough at once when the widget already has its width (a new
    // passage, a live update); before that the first resize tells it.
    if (isVisible())
        setMinimumHeight(heightForWidth(viewport()->width()));
}

} // namespace lark
