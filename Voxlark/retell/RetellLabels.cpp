/*
 * Small widgets and layout helpers whose colours are derived from a palette. The two painted
 * classes work out their fill at each paint and so follow a palette change, while the divider and
 * the symbol take their colour once, when created. The scroll helpers only remove backgrounds, so
 * the painted cards or the page show through.
 */
#include "retell/RetellLabels.h"

#include "widgets/Icons.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace lark {

QPalette basePalette(const QWidget *widget)
{
    return widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette();
}

CapsuleLabel::CapsuleLabel(const QString &text, const QFont &font, Ink textInk, int hPad, int vPad, QWidget *parent)
    : InkLabel(text, font, textInk, parent)
{
    setContentsMargins(hPad, vPad, hPad, vPad);
    // Fixed in both directions so that a row cannot stretch the capsule beyond its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(ScorePalette::accent.ink(0.15), basePalette(this)));
    // Half a pixel of inset keeps the smoothed edge inside the widget. The radius is half the
    // remaining height, which makes the ends round: a height of 20 gives 19 and a radius of 9.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.end();
    QLabel::paintEvent(event);
}

TintedCard::TintedCard(Ink fill, QWidget *parent) : QFrame(parent), m_fill(fill)
{
    setFrameShape(QFrame::NoFrame);
}

void TintedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(m_fill, palette()));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// Call it after the content is set: setWidget() turns the content's fill on, and a scroll area
// still empty has none to turn off.
void makeTransparent(QScrollArea *scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget *content = scroll->widget())
        content->setAutoFillBackground(false);
}

QScrollArea *transparentScroller(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    makeTransparent(scroll);
    return scroll;
}

// Suits a call from a signal of one of the removed widgets, as deletion waits. It reaches only
// widgets that are direct items of the layout.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QFrame *dividerLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    // A plain HLine is drawn in the WindowText colour, so the tone goes there.
    pal.setColor(QPalette::WindowText, Theme::color(Ink{Tone::tertiary}, parent ? parent->palette() : pal));
    line->setPalette(pal);
    return line;
}

QLabel *symbolLabel(const QString &symbol, int size, Ink ink, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(symbol, size, Theme::color(ink, label->palette()), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFont bodyFont()
{
    return Theme::sansFont(13);
}

} // namespace lark
