#include "widgets/StyledRunsView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace lark {

namespace {
constexpr int kMaxIdealWidth = 640;
}

StyledRunsView::StyledRunsView(QWidget *parent) : QWidget(parent)
{
    m_doc.setDocumentMargin(0);
    m_doc.setUndoRedoEnabled(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    rebuild();
}

void StyledRunsView::setStyledRuns(const StyledRuns &runs)
{
    bool samePieces = runs.size() == m_runs.size();
    for (qsizetype i = 0; samePieces && i < runs.size(); ++i)
        samePieces = runs[i].text == m_runs[i].text;
    if (!samePieces) {
        m_runs = runs;
        rebuild();
        return;
    }
    // Same text in the same pieces: a live update. Only the changed runs get
    // a new format; the layout of the rest is kept.
    const QTextCharFormat base = baseFormat();
    QTextCursor cursor(&m_doc);
    cursor.beginEditBlock();
    int pos = 0;
    bool changed = false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const int len = int(runs[i].text.size());
        if (runs[i] != m_runs[i]) {
            cursor.setPosition(pos);
            cursor.setPosition(pos + len, QTextCursor::KeepAnchor);
            cursor.setCharFormat(styledRuns::charFormat(runs[i], palette(), base));
            changed = true;
        }
        pos += len;
    }
    cursor.endEditBlock();
    m_runs = runs;
    if (changed) {
        // Only formats changed: the size barely moves, so no new geometry is
        // asked for, but any later question gets a fresh answer.
        m_heights.clear();
        m_sizeHint.reset();
        update();
    }
}

void StyledRunsView::setLineSpacing(double pixels)
{
    if (m_lineSpacing == pixels)
        return;
    m_lineSpacing = pixels;
    rebuild();
}

void StyledRunsView::setWordWrap(bool wrap)
{
    if (m_wrap == wrap)
        return;
    m_wrap = wrap;
    contentChanged();
}

void StyledRunsView::setAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    rebuild();
}

QTextCharFormat StyledRunsView::baseFormat() const
{
    QTextCharFormat f;
    f.setFont(font());
    f.setForeground(palette().color(QPalette::WindowText));
    return f;
}

void StyledRunsView::rebuild()
{
    // The positions of a selection mean nothing in the new text.
    m_anchor = m_position = 0;
    m_selecting = false;
    m_doc.clear();
    m_doc.setDefaultFont(font());
    QTextCursor cursor(&m_doc);
    QTextBlockFormat block;
    block.setAlignment(m_alignment);
    if (m_lineSpacing > 0)
        block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(baseFormat());
    styledRuns::insert(cursor, m_runs, palette(), baseFormat());
    contentChanged();
}

void StyledRunsView::contentChanged()
{
    m_heights.clear();
    m_sizeHint.reset();
    updateGeometry();
    update();
}

void StyledRunsView::layoutFor(int width) const
{
    const qreal w = m_wrap ? qreal(std::max(width, 1)) : -1;
    if (m_doc.textWidth() != w)
        m_doc.setTextWidth(w);
}

QSize StyledRunsView::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    if (!m_wrap) {
        layoutFor(-1);
        const int w = int(std::ceil(m_doc.idealWidth()));
        m_sizeHint = QSize(w, int(std::ceil(m_doc.size().height())));
        return *m_sizeHint;
    }
    // The ideal width is the longest line, at most 640. One layout at 640
    // answers it: when no line wraps there, each line is at its natural width;
    // when one wraps, the longest is wider than 640. This saves laying a long
    // text out on a single line only to measure it.
    layoutFor(kMaxIdealWidth);
    const qreal ideal = m_doc.idealWidth(); // finishes the layout
    bool wrapped = false;
    for (QTextBlock b = m_doc.begin(); b.isValid() && !wrapped; b = b.next())
        wrapped = b.layout() && b.layout()->lineCount() > 1;
    const int w = wrapped ? kMaxIdealWidth : int(std::ceil(ideal));
    if (wrapped)
        m_heights.insert(kMaxIdealWidth, int(std::ceil(m_doc.size().height())));
    m_sizeHint = QSize(w, heightForWidth(w));
    return *m_sizeHint;
}

QSize StyledRunsView::minimumSizeHint() const
{
    if (!m_wrap)
        return sizeHint();
    // The height follows the width through heightForWidth(); as a minimum, one
    // line is enough (a tall minimum would pad every layout the text sits in).
    const QSize hint = sizeHint();
    const int w = std::min(hint.width(), fontMetrics().horizontalAdvance(QChar(0x4E00)) * 4);
    const int line = fontMetrics().height();
    // A narrower layout is never shorter, so when the text is taller than a
    // line at its ideal width, it is at the narrow one too.
    if (hint.height() >= line)
        return QSize(w, line);
    return QSize(w, std::min(heightForWidth(w), line));
}

bool StyledRunsView::hasHeightForWidth() const
{
    return m_wrap;
}

int StyledRunsView::heightForWidth(int width) const
{
    // The document stays laid out at the asked width: painting, hit tests and
    // resizes lay it out at the widget's own width when they need it, so a
    // hidden view is never laid out just to be put back.
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    layoutFor(width);
    const int h = int(std::ceil(m_doc.size().height()));
    m_heights.insert(width, h);
    return h;
}

void StyledRunsView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    layoutFor(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    ctx.clip = QRectF(event->rect());
    if (hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(&m_doc);
        selection.cursor.setPosition(m_anchor);
        selection.cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        ctx.selections.append(selection);
    }
    p.setClipRect(event->rect());
    m_doc.documentLayout()->draw(&p, ctx);
}

QString StyledRunsView::linkAt(const QPointF &pos) const
{
    layoutFor(width());
    return m_doc.documentLayout()->anchorAt(pos);
}

int StyledRunsView::positionAt(const QPointF &pos) const
{
    layoutFor(width());
    const int hit = m_doc.documentLayout()->hitTest(pos, Qt::FuzzyHit);
    return hit < 0 ? 0 : hit;
}

void StyledRunsView::updateCursorShape(const QPointF &pos)
{
    const bool over = !linkAt(pos).isEmpty();
    if (over == m_overLink)
        return;
    m_overLink = over;
    if (over)
        setCursor(Qt::PointingHandCursor);
    else if (m_selectable)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
}

void StyledRunsView::setSelectable(bool selectable)
{
    if (m_selectable == selectable)
        return;
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (!m_overLink) {
        if (selectable)
            setCursor(Qt::IBeamCursor);
        else
            unsetCursor();
    }
    if (!selectable)
        clearSelection();
}

void StyledRunsView::setSelection(int anchor, int position)
{
    const int last = std::max(0, m_doc.characterCount() - 1);
    anchor = std::clamp(anchor, 0, last);
    position = std::clamp(position, 0, last);
    if (anchor == m_anchor && position == m_position)
        return;
    m_anchor = anchor;
    m_position = position;
    update();
}

void StyledRunsView::selectAll()
{
    if (m_selectable)
        setSelection(0, m_doc.characterCount() - 1);
}

void StyledRunsView::clearSelection()
{
    setSelection(m_position, m_position);
}

QString StyledRunsView::selectedText() const
{
    if (!hasSelection())
        return QString();
    QTextCursor cursor(&m_doc);
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    return QTextDocumentFragment(cursor).toPlainText();
}

QMimeData *StyledRunsView::selectionMimeData() const
{
    if (!hasSelection())
        return nullptr;
    QTextCursor cursor(&m_doc);
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(cursor);
    auto *data = new QMimeData;
    // The fragment's formats hold the colours as they are drawn now, so the
    // copy looks like the text on screen.
    data->setHtml(fragment.toHtml());
    data->setText(fragment.toPlainText());
    return data;
}

void StyledRunsView::copy() const
{
    if (QMimeData *data = selectionMimeData())
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QMenu *StyledRunsView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("styledTextMenu"));
    QAction *copyAction = menu->addAction(QStringLiteral("复制"), this, [this] { copy(); });
    copyAction->setObjectName(QStringLiteral("copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction *all = menu->addAction(QStringLiteral("全选"), this, [this] { selectAll(); });
    all->setObjectName(QStringLiteral("selectAll"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(m_doc.characterCount() > 1);
    return menu;
}

void StyledRunsView::mouseMoveEvent(QMouseEvent *event)
{
    updateCursorShape(event->position());
    if (m_selectable && (event->buttons() & Qt::LeftButton)) {
        // A drag that starts on a link selects instead of following it.
        if (!m_pressedLink.isEmpty()
            && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressedLink.clear();
            m_anchor = m_position = positionAt(m_pressPos);
            m_selecting = true;
        }
        if (m_selecting) {
            setSelection(m_anchor, positionAt(event->position()));
            event->accept();
            return;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void StyledRunsView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position()) : QString();
    if (!m_pressedLink.isEmpty()) {
        event->accept();
        return;
    }
    if (m_selectable && event->button() == Qt::LeftButton) {
        const int pos = positionAt(event->position());
        if (event->modifiers() & Qt::ShiftModifier)
            setSelection(m_anchor, pos);
        else
            setSelection(pos, pos);
        m_selecting = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StyledRunsView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (!pressed.isEmpty() && event->button() == Qt::LeftButton && linkAt(event->position()) == pressed) {
        event->accept();
        emit linkActivated(pressed);
        return;
    }
    if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        // The X habit: what is selected can be pasted with the middle button.
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (hasSelection() && clipboard->supportsSelection())
            clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StyledRunsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton || !linkAt(event->position()).isEmpty()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    QTextCursor cursor(&m_doc);
    cursor.setPosition(positionAt(event->position()));
    cursor.select(QTextCursor::WordUnderCursor);
    setSelection(cursor.anchor(), cursor.position());
    m_selecting = false;
    event->accept();
}

void StyledRunsView::keyPressEvent(QKeyEvent *event)
{
    if (m_selectable && event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (m_selectable && event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool StyledRunsView::event(QEvent *event)
{
    // Ctrl+C and Ctrl+A belong to the text while it has the focus, even when
    // the window has shortcuts of its own on those keys.
    if (event->type() == QEvent::ShortcutOverride && m_selectable) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void StyledRunsView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // No nested event loop: the menu opens and deletes itself when closed.
    QMenu *menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void StyledRunsView::focusOutEvent(QFocusEvent *event)
{
    // Like a label: the selection goes when the focus moves elsewhere, not
    // when the context menu or another window takes it for a moment.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void StyledRunsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
    QWidget::changeEvent(event);
}

void StyledRunsView::resizeEvent(QResizeEvent *event)
{
    layoutFor(width());
    QWidget::resizeEvent(event);
}

} // namespace lark
