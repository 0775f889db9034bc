/*
 * Sizes a frameless text edit to its document: heightForWidth() measures the text at a width, and
 * resizeEvent() sets the minimum height to the result. refill() empties the document, lets the
 * subclass's fill() write it and asks the layout to measure again. The constructor does not call
 * refill(), as fill() is pure virtual there.
 */
#include "widgets/FlowingText.h"

#include <QEvent>
#include <QTextDocument>

#include <cmath>

namespace lark {

FlowingText::FlowingText(int bottomPad, QWidget *parent) : QTextEdit(parent), m_bottomPad(bottomPad)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setSelectable(true);
}

void FlowingText::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

bool FlowingText::isSelectable() const
{
    return textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

int FlowingText::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    // Measuring changes the live document, so its own width is put back afterwards.
    const qreal saved = doc->textWidth();
    doc->setTextWidth(width);
    // Rounded up so that no fraction of a line is cut: 40.2 with a pad of 2 gives 43.
    const int height = int(std::ceil(doc->size().height())) + m_bottomPad;
    doc->setTextWidth(saved);
    return height;
}

void FlowingText::refill()
{
    QTextDocument *doc = document();
    doc->clear();
    fill(*doc);
    updateGeometry();
}

void FlowingText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const int wanted = heightForWidth(viewport()->width());
    // Nothing is requested once the height already matches, so resizing settles.
    if (wanted != height()) {
        setMinimumHeight(wanted);
        updateGeometry();
    }
}

void FlowingText::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refill();
}

} // namespace lark
