/*
 * Paints a wrapped hint over an empty editor and gives it its own scroll bar when it is taller
 * than the viewport. placeHintBar() decides whether the bar shows and sets its range; hintRect()
 * then turns the bar's value into the offset at which paintEvent() draws. Text, hint, size, font
 * and style changes all lead back to placeHintBar(), because each can alter the wrapping, the room
 * or the need for a hint.
 */
#include "widgets/HintedTextEdit.h"

#include "widgets/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QWheelEvent>

namespace lark {

namespace {
// Shared by measuring and painting, so the text wraps the same in both.
constexpr int hintFlags = Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap;
} // namespace

HintedTextEdit::HintedTextEdit(QWidget *parent) : QPlainTextEdit(parent), m_hintBar(new QScrollBar(Qt::Vertical, this))
{
    m_hintBar->setObjectName(QStringLiteral("hintScrollBar"));
    m_hintBar->setCursor(Qt::ArrowCursor);
    m_hintBar->hide();
    // Scrolling moves only the painted offset, so the viewport must be repainted.
    connect(m_hintBar, &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        placeHintBar();
        viewport()->update();
    });
}

void HintedTextEdit::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    m_hintBar->setValue(0);
    placeHintBar();
    viewport()->update();
}

bool HintedTextEdit::hintShown() const
{
    return !m_hint.isEmpty() && document()->isEmpty();
}

int HintedTextEdit::hintTextWidth() const
{
    const int margin = int(document()->documentMargin());
    const int bar = m_hintBar->isVisible() ? m_hintBar->sizeHint().width() : 0;
    return std::max(1, viewport()->width() - 2 * margin - bar);
}

int HintedTextEdit::hintHeight() const
{
    const int margin = int(document()->documentMargin());
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, hintTextWidth(), 1 << 20), hintFlags, m_hint);
    return text.height() + 2 * margin;
}

QRect HintedTextEdit::hintRect() const
{
    if (!hintShown())
        return {};
    const int margin = int(document()->documentMargin());
    // With a margin of 4 and the bar at 30 the text starts at -26, above the viewport.
    return {margin, margin - m_hintBar->value(), hintTextWidth(), hintHeight() - 2 * margin};
}

void HintedTextEdit::placeHintBar()
{
    if (!hintShown()) {
        m_hintBar->hide();
        return;
    }
    // Whether the bar is needed depends on the width the hint wraps in,
    // which the bar itself narrows: measure with the bar when it would be
    // needed without it.
    const int available = viewport()->height();
    // Hidden first because hintTextWidth() subtracts the bar's width whenever it is visible.
    m_hintBar->setVisible(false);
    int needed = hintHeight();
    if (needed > available) {
        m_hintBar->setVisible(true);
        needed = hintHeight();
    }
    if (needed <= available) {
        m_hintBar->setValue(0);
        m_hintBar->hide();
        return;
    }
    const QRect area = viewport()->geometry();
    const int width = m_hintBar->sizeHint().width();
    // right() is left plus width minus 1, hence the + 1 to end flush with the viewport's edge.
    m_hintBar->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    // A hint of 300 in a room of 120 scrolls from 0 to 180.
    m_hintBar->setRange(0, needed - available);
    m_hintBar->setPageStep(available);
    m_hintBar->setSingleStep(QFontMetrics(font()).lineSpacing());
    m_hintBar->raise();
}

void HintedTextEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!hintShown())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(Theme::color(Tone::tertiary, palette()));
    painter.drawText(hintRect(), hintFlags, m_hint);
}

void HintedTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeHintBar();
}

void HintedTextEdit::wheelEvent(QWheelEvent *event)
{
    if (hintShown() && m_hintBar->isVisible()) {
        // The empty document has nothing to scroll, so the wheel goes to the hint's bar.
        QApplication::sendEvent(m_hintBar, event);
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void HintedTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeHintBar();
}

} // namespace lark
