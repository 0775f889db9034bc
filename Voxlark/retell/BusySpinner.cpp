/*
 * Draws a faint full ring with a brighter arc that a timer moves round, and builds the centred row
 * that pairs it with a label. The timer runs between showEvent and hideEvent, so a hidden spinner
 * causes no wake-ups.
 */
#include "retell/BusySpinner.h"

#include "retell/RetellLabels.h"
#include "widgets/CardStyle.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace lark {

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms is 12 steps, or 0.6 s, a turn.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 8.0);
    // Insetting by the pen width keeps the stroke, which straddles the outline, inside the widget.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(Theme::color(Ink{Tone::secondary, 0.3}, palette()), pen));
    p.drawEllipse(r);
    p.setPen(QPen(Theme::color(Ink{Tone::secondary}, palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and count anticlockwise, so the negative start turns
    // the 100-degree arc clockwise.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With reduced motion the arc is still drawn but stands still.
    if (!reduceMotionRequested())
        m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

QWidget *progressLine(const QString &text, QWidget *parent, int spinnerSize)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new BusySpinner(spinnerSize, box));
    auto *label = new InkLabel(text, larkBody(), {Tone::secondary}, box);
    label->setObjectName(QStringLiteral("progressText"));
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

} // namespace lark
