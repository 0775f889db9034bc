/*
 * Draws each frame afresh from the clock, the level and the active flag; no bar positions are
 * stored between frames. Setters change state, paintEvent() turns it into rectangles through
 * strength() and bars(), and updateTimer() decides whether more frames are needed. It must run
 * after each change of visibility or activity.
 */
#include "widgets/AudioVisualizer.h"

#include "widgets/AnimationClock.h"
#include "widgets/Easing.h"
#include "widgets/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lark {

AudioVisualizer::AudioVisualizer(QWidget *parent)
    : QWidget(parent), m_tint(ScorePalette::accent.in(palette())), m_clock(&AnimationClock::system())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration only: a screen reader has nothing to say about it.
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(frameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AudioVisualizer::tick);
}

void AudioVisualizer::setLevel(std::optional<float> level)
{
    // No repaint here: the frame timer picks the level up, so a level that
    // arrives ten times a second costs nothing extra.
    m_level = level;
}

void AudioVisualizer::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Must come before the two lines below, which overwrite what opacity() reads. A fade reversed
    // halfway thus goes on from the opacity now on screen without a jump.
    m_fadeFrom = opacity();
    m_fadeTo = active ? 1.0 : restOpacity;
    m_fadeStart = m_clock->now();
    updateTimer();
    update();
}

void AudioVisualizer::setBarCount(int count)
{
    count = std::max(count, 0);
    if (m_barCount == count)
        return;
    m_barCount = count;
    update();
}

void AudioVisualizer::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

void AudioVisualizer::setClock(const AnimationClock *clock)
{
    m_clock = clock ? clock : &AnimationClock::system();
    update();
}

double AudioVisualizer::opacity() const
{
    const double p = (m_clock->now() - m_fadeStart) / fadeSeconds;
    // A negative p means the clock was set back or exchanged; the fade then counts as finished, as
    // in fading().
    if (p >= 1 || p < 0)
        return m_fadeTo;
    return m_fadeFrom + (m_fadeTo - m_fadeFrom) * easeOut(p);
}

bool AudioVisualizer::fading() const
{
    const double p = (m_clock->now() - m_fadeStart) / fadeSeconds;
    return p >= 0 && p < 1;
}

double AudioVisualizer::strength(std::optional<float> level, bool active)
{
    if (!active)
        return 0;
    if (!level)
        return 0.7 * 0.88;
    const float value = *level;
    // NaN needs its own test: it is not below 0, and std::min() would pass it through.
    if (std::isnan(value) || value < 0)
        return 0;
    return std::min(double(value), 1.0) * 0.88;
}

QList<QRectF> AudioVisualizer::bars(const QSizeF &size, double t, double strength, int barCount)
{
    QList<QRectF> out;
    if (barCount <= 0)
        return out;
    const double n = barCount;
    const double W = size.width();
    const double H = size.height();
    // Never thinner than 1.5: a crowded meter overflows to the right instead.
    const double w = std::max((W - 2 * (n - 1)) / n, 1.5);
    out.reserve(barCount);
    for (int i = 0; i < barCount; ++i) {
        // The wave stays within 0 ... 1, as 0.28 + 0.22 is 0.5.
        const double wave = 0.5 + 0.28 * std::sin(6.2 * t + 0.55 * i) + 0.22 * std::sin(9.7 * t + 1.1 * i + 1.3);
        const double envelope = 1 - 0.55 * std::abs(i - (n - 1) / 2) / (n / 2);
        // The highest sum is 0.88 + 0.12 = 1, the full height. With strength 0, a height of 20 and
        // w = 4, 0.12 × 20 = 2.4 is raised to 4, which makes a round dot.
        const double h = std::max(H * (envelope * strength * wave + 0.12), w);
        out.append(QRectF(i * (w + 2), (H - h) / 2, w, h));
    }
    return out;
}

void AudioVisualizer::paintEvent(QPaintEvent *)
{
    const double t = m_clock->now();
    const QList<QRectF> rects = bars(size(), t, strength(m_level, m_active), m_barCount);
    if (rects.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(Qt::NoPen);
    QColor top = m_tint;
    // Scales the tint's own alpha, so a tint at 0.5 runs from 0.475 down to 0.225.
    top.setAlphaF(0.95f * m_tint.alphaF());
    QColor bottom = m_tint;
    bottom.setAlphaF(0.45f * m_tint.alphaF());
    for (const QRectF &r : rects) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        QPainterPath pill;
        pill.addRoundedRect(r, r.width() / 2, r.width() / 2);
        painter.fillPath(pill, gradient);
    }
}

void AudioVisualizer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Needed because setActive() on a hidden meter does not start the timer.
    updateTimer();
}

void AudioVisualizer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void AudioVisualizer::tick()
{
    // Repaints before the timer may stop, so the final opacity of a fade is still drawn.
    update();
    updateTimer();
}

void AudioVisualizer::updateTimer()
{
    const bool run = isVisible() && (m_active || fading());
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run && m_timer.isActive())
        m_timer.stop();
}

} // namespace lark
