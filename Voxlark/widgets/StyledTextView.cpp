#include "widgets/StyledTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>

namespace lark {

namespace {
constexpr int kMaxIdealWidth = 640;
}

StyledTextView::StyledTextView(QWidget *parent) : QWidget(parent)
{
    m_doc.setDocumentMargin(0);
    m_doc.setUndoRedoEnabled(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    rebuild();
}

void StyledTextView::setStyledText(const StyledText &runs)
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
            cursor.setCharFormat(styledText::charFormat(runs[i], palette(), base));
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

void StyledTextView::setLineSpacing(double pixels)
{
    if (m_lineSpacing == pixels)
        return;
    m_lineSpacing = pixels;
    rebuild();
}

void StyledTextView::setWordWrap(bool wrap)
{
    if (m_wrap == wrap)
        return;
    m_wrap = wrap;
    contentChanged();
}

void StyledTextView::setAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    rebuild();
}

QTextCharFormat StyledTextView::baseFormat() const
{
    QTextCharFormat f;
    f.setFont(font());
    f.setForeground(palette().color(QPalette::WindowText));
    return f;
}

void StyledTextView::rebuild()
{
    m_doc.clear();
    m_doc.setDefaultFont(font());
    QTextCursor cursor(&m_doc);
    QTextBlockFormat block;
    block.setAlignment(m_alignment);
    if (m_lineSpacing > 0)
        block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(baseFormat());
    styledText::insert(cursor, m_runs, palette(), baseFormat());
    contentChanged();
}

void StyledTextView::contentChanged()
{
    m_heights.clear();
    m_sizeHint.reset();
    updateGeometry();
    update();
}

void StyledTextView::layoutFor(int width) const
{
    const qreal w = m_wrap ? qreal(std::max(width, 1)) : -1;
    if (m_doc.textWidth() != w)
        m_doc.setTextWidth(w);
}

QSize StyledTextView::sizeHint() const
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

QSize StyledTextView::minimumSizeHint() const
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

bool StyledTextView::hasHeightForWidth() const
{
    return m_wrap;
}

int StyledTextView::heightForWidth(int width) const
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

void StyledTextView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    layoutFor(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    ctx.clip = QRectF(event->rect());
    p.setClipRect(event->rect());
    m_doc.documentLayout()->draw(&p, ctx);
}

QString StyledTextView::linkAt(const QPointF &pos) const
{
    layoutFor(width());
    return m_doc.documentLayout()->anchorAt(pos);
}

void StyledTextView::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = !linkAt(event->position()).isEmpty();
    if (over != m_overLink) {
        m_overLink = over;
        if (over)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void StyledTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position()) : QString();
    if (!m_pressedLink.isEmpty()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StyledTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (!pressed.isEmpty() && event->button() == Qt::LeftButton && linkAt(event->position()) == pressed) {
        event->accept();
        emit linkActivated(pressed);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StyledTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
    QWidget::changeEvent(event);
}

void StyledTextView::resizeEvent(QResizeEvent *event)
{
    layoutFor(width());
    QWidget::resizeEvent(event);
}

} // namespace lark
