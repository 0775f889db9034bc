/*
 * Draws a faint full ring with a stronger 100° arc over it. While the spinner is shown, each timer
 * tick turns the arc by 30° and asks for a repaint, so a full turn takes 12 steps, or 0.6 s.
 */
#include "widgets/BusySpinner.h"

#include "widgets/Motion.h"
#include "widgets/Theme.h"

#include <QPainter>

namespace lark {

namespace {
constexpr int stepMs = 50;
constexpr int stepDegrees = 30;
} // namespace

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("正在进行"));
    m_timer.setInterval(stepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + stepDegrees) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!Motion::reduced())
        m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 2 px at the default size of 16; below 12 px the floor of 1.5 takes over.
    const double pen = std::max(1.5, width() / 8.0);
    // The stroke straddles the ellipse's edge, so without an inset its outer half would be
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(Theme::color(Ink{Tone::secondary, 0.35}, palette()), pen));
    p.drawEllipse(box);
    p.setPen(QPen(Theme::color(Tone::secondary, palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt angles run counter-clockwise in sixteenths of a degree.
    p.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}

} // namespace lark
