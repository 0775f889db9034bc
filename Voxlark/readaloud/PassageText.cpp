/*
 * Shows a read-only passage at its full height, with no scroll bars of its own. The setters of the
 * text and its look store a changed value and call rebuild, which writes the whole document anew
 * from the runs, the font size, the spacing, the alignment and the palette. heightForWidth
 * measures the result, and rebuild and resizeEvent make that height the minimum.
 */
#include "readaloud/PassageText.h"

#include "widgets/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace lark {

PassageText::PassageText(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    setSelectable(true);
}

void PassageText::setRuns(const StyledText &runs)
{
    // Equal runs still fill a document that is empty, as it is before the first rebuild.
    if (runs == m_runs && !document()->isEmpty())
        return;
    m_runs = runs;
    rebuild();
}

void PassageText::setFontSize(double pixels)
{
    if (pixels == m_fontSize)
        return;
    m_fontSize = pixels;
    rebuild();
}

void PassageText::setLineSpacing(double pixels)
{
    if (pixels == m_lineSpacing)
        return;
    m_lineSpacing = pixels;
    rebuild();
}

void PassageText::setCentered(bool centered)
{
    if (centered == m_centered)
        return;
    m_centered = centered;
    rebuild();
}

void PassageText::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

bool PassageText::isSelectable() const
{
    return textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

// Lays the document out at the given width, measures it and puts the old width back. The height is
// rounded up, 100.2 to 101, so the last line is not cut.
int PassageText::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    const qreal saved = doc->textWidth();
    doc->setTextWidth(width);
    const int h = int(std::ceil(doc->size().height()));
    doc->setTextWidth(saved);
    return h;
}

QSize PassageText::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

QSize PassageText::minimumSizeHint() const
{
    return {100, int(m_fontSize)};
}

void PassageText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the lines differently. The minimum height set here may bring another
    // resize, but at the same width it measures the same height, so this settles.
    const int h = heightForWidth(viewport()->width());
    if (h != height()) {
        setMinimumHeight(h);
        updateGeometry();
    }
}

void PassageText::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // The colours are written into the document as fixed values, so a new palette needs a new
    // fill.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        rebuild();
}

void PassageText::rebuild()
{
    QTextDocument *doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setAlignment(m_centered ? Qt::AlignHCenter : Qt::AlignLeft);
    block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat base;
    base.setFont(Theme::serifFont(m_fontSize));
    base.setForeground(Theme::color(Tone::primary, palette()));
    styledText::insert(cursor, m_runs, palette(), base);
    // Line breaks of the passage make new blocks; each takes the same look.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        c.setBlockFormat(block);
    }
    // Until the viewport has a width the text is measured at 600 pixels, as in sizeHint.
    const int h = heightForWidth(viewport()->width() > 0 ? viewport()->width() : 600);
    setMinimumHeight(h);
    updateGeometry();
}

} // namespace lark
