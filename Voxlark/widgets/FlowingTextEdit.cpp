#include "widgets/FlowingTextEdit.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace lark {

FlowingTextEdit::FlowingTextEdit(int bottomPad, QWidget *parent) : QTextEdit(parent), m_bottomPad(bottomPad)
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

void FlowingTextEdit::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

bool FlowingTextEdit::isSelectable() const
{
    return textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

void FlowingTextEdit::layOutAt(int width) const
{
    // Setting the width lays the whole document out again even when it does
    // not change, so it is set only when it does.
    QTextDocument *doc = document();
    if (doc->textWidth() == qreal(width))
        return;
    doc->setTextWidth(width);
    ++m_layouts;
}

int FlowingTextEdit::heightForWidth(int width) const
{
    width = std::max(width, 1);
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    // The document stays at this width: the layout that asks usually gives
    // the widget this very width next, and then nothing is laid out again.
    layOutAt(width);
    const int height = int(std::ceil(document()->size().height())) + m_bottomPad;
    m_heights.insert(width, height);
    return height;
}

int FlowingTextEdit::knownHeight() const
{
    const int width = std::max(viewport()->width(), 1);
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    if (document()->textWidth() == qreal(width))
        return heightForWidth(width);
    return fontMetrics().lineSpacing() + m_bottomPad;
}

void FlowingTextEdit::followViewport() const
{
    if (document()->textWidth() >= 0)
        layOutAt(std::max(viewport()->width(), 1));
}

void FlowingTextEdit::refill()
{
    QTextDocument *doc = document();
    doc->clear();
    m_heights.clear();
    m_layouts = 0;
    {
        // One edit: the document is laid out once when it is full, not after
        // every piece inserted.
        QTextCursor edit(doc);
        edit.beginEditBlock();
        fill(*doc);
        edit.endEditBlock();
    }
    updateGeometry();
}

bool FlowingTextEdit::event(QEvent *event)
{
    // Keys move the selection and the accessibility bridge asks for
    // character places: both on the text as it is shown.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery: followViewport(); break;
    default: break;
    }
    return QTextEdit::event(event);
}

bool FlowingTextEdit::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: followViewport(); break;
    default: break;
    }
    return QTextEdit::viewportEvent(event);
}

void FlowingTextEdit::resizeEvent(QResizeEvent *event)
{
    const int viewportWidth = viewport()->width();
    if (document()->textWidth() == qreal(viewportWidth) && event->oldSize().width() != event->size().width()) {
        // Already laid out at this width (a layout asked for the height
        // first): the text edit would lay it out once more only because the
        // widget's width changed. It is told of a change of height alone.
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextEdit::resizeEvent(&sameWidth);
    } else {
        const bool relaid = event->oldSize().width() != event->size().width();
        QTextEdit::resizeEvent(event);
        if (relaid)
            ++m_layouts;
    }
    const int wanted = heightForWidth(viewportWidth);
    if (wanted != height()) {
        setMinimumHeight(wanted);
        updateGeometry();
    }
}

void FlowingTextEdit::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refill();
    else if (event->type() == QEvent::FontChange) {
        m_heights.clear();
        updateGeometry();
    }
}

} // namespace lark
