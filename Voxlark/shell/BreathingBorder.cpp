/*
 * Draws a pulsing glow along the inside of the widget's edges and fades it in and out. setActive
 * records where a fade starts, tick moves the level on and asks for a repaint, and paintEvent
 * combines that level with the pulse. Showing the widget starts the frame timer and hiding it
 * stops it, so the hide at the end of a fade also ends the animation.
 */
#include "shell/BreathingBorder.h"

#include "widgets/Motion.h"
#include "widgets/Theme.h"

#include <QDateTime>
#include <QPainter>
#include <QRegion>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lark {

namespace {

double secondsSince2001()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

// Slow at both ends, like the platform's ease-in-out curve.
double easeInOut(double p)
{
    // Two cubic halves that meet at 0.5: p = 0.25 gives 0.0625 and p = 0.75 gives 0.9375.
    return p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2;
}

// The widest the glow reaches inward: the widest stroke plus its blur.
constexpr int bandWidth = 20 + 14;

} // namespace

BreathingBorder::BreathingBorder(QWidget *parent) : QWidget(parent), m_clock(secondsSince2001)
{
    setObjectName(QStringLiteral("breathingBorder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &BreathingBorder::tick);
    hide();
}

double BreathingBorder::pulse(double seconds)
{
    // A raised cosine: 0 at second 0, 0.5 at 2.5, 1 at 5 and back to 0 at 10.
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * seconds / 10);
}

double BreathingBorder::now() const
{
    return m_clock();
}

void BreathingBorder::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // A fade turned round halfway starts from the level reached, so the glow does not jump.
    m_fadeFrom = m_fade;
    m_fadeStart = now();
    // With reduced motion the level is set to its target at once, and tick then finds nothing to
    // fade.
    if (Motion::reduced())
        m_fade = active ? 1 : 0;
    if (active) {
        raise();
        show();
    }
    tick();
}

void BreathingBorder::tick()
{
    const double target = m_active ? 1 : 0;
    if (m_fade != target) {
        // After 0.15 s of a fade from 0 to 1 the progress is 0.25 and the level 0.0625. The clamp
        // holds the level in range if the clock steps back or a frame comes late.
        const double progress = std::clamp((now() - m_fadeStart) / fadeSeconds, 0.0, 1.0);
        m_fade = m_fadeFrom + (target - m_fadeFrom) * easeInOut(progress);
        if (progress >= 1)
            m_fade = target;
    }
    if (!m_active && m_fade <= 0) {
        hide();
        return;
    }
    // Only the band along the edges changes from frame to frame.
    const QRect inner = rect().adjusted(bandWidth, bandWidth, -bandWidth, -bandWidth);
    update(QRegion(rect()).subtracted(QRegion(inner)));
}

void BreathingBorder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BreathingBorder::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BreathingBorder::paintEvent(QPaintEvent *)
{
    const double p = pulse(now());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity(p) * m_fade);
    QColor glow = ScorePalette::excellent.in(palette());
    // The soft glow: the stroke, then its blur as bands of falling strength
    // further inward.
    const double stroke = strokeWidth(p);
    const double blur = 14;
    const int steps = 12;
    // Goes from the widest band to the stroke itself, so the stroke lies on top. At i = 12 the
    // strength is 0; at i = 6 the band is 7 wider than the stroke with alpha 0.25 * 0.25 = 0.0625.
    for (int i = steps; i >= 0; --i) {
        const double width = stroke + blur * i / steps;
        const double strength = i == 0 ? 1.0 : 0.5 * (1.0 - static_cast<double>(i) / steps);
        QColor c = glow;
        c.setAlphaF(static_cast<float>(std::clamp(strength, 0.0, 1.0) * (i == 0 ? 0.6 : 0.25)));
        QPen pen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // An inset stroke: the pen is centred on a rectangle half its width in.
        painter.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    // The crisp edge.
    QColor edge = glow;
    edge.setAlphaF(0.35f);
    painter.setPen(QPen(edge, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace lark
