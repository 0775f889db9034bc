#include "widgets/CountUpLabel.h"

#include "widgets/AnimationClock.h"
#include "widgets/Easing.h"
#include "widgets/Motion.h"

#include <QShowEvent>

#include <cmath>

namespace lark {

CountUpLabel::CountUpLabel(QWidget *parent) : QLabel(parent), m_clock(&AnimationClock::system())
{
    setTextFormat(Qt::PlainText);
    m_timer.setInterval(frameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CountUpLabel::tick);
    setShown(0);
}

void CountUpLabel::setClock(const AnimationClock *clock)
{
    m_clock = clock ? clock : &AnimationClock::system();
}

double CountUpLabel::startValue(double target)
{
    return target > 10 ? 10 : 0;
}

QString CountUpLabel::numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // std::llround rounds halves away from zero, as a score reader expects
    // (86.5 is 87).
    return QString::number(static_cast<qlonglong>(std::llround(value)));
}

void CountUpLabel::setShown(double value)
{
    m_shown = value;
    const QString t = numberText(value);
    if (QLabel::text() != t)
        setText(t);
}

void CountUpLabel::setTarget(double target)
{
    // NaN never equals itself; treat two NaNs as the same target.
    if (m_target == target || (std::isnan(m_target) && std::isnan(target)))
        return;
    m_target = target;
    run();
}

void CountUpLabel::run()
{
    m_timer.stop();
    m_startPending = false;
    if (Motion::reduced() || !std::isfinite(m_target)) {
        setShown(m_target);
        return;
    }
    m_from = startValue(m_target);
    setShown(m_from);
    // A hidden label waits for its appearance, which runs the count again.
    if (!isVisible())
        return;
    // The eased run starts on the next turn of the event loop, after the
    // start value has been shown once.
    m_startPending = true;
    QTimer::singleShot(0, this, &CountUpLabel::beginEasing);
}

void CountUpLabel::beginEasing()
{
    if (!m_startPending)
        return;
    m_startPending = false;
    m_startTime = m_clock->now();
    m_timer.start();
}

void CountUpLabel::tick()
{
    if (m_startPending || !m_timer.isActive())
        return;
    const double p = (m_clock->now() - m_startTime) / durationSeconds;
    if (p >= 1) {
        m_timer.stop();
        setShown(m_target);
        return;
    }
    setShown(m_from + (m_target - m_from) * easeOut(std::max(p, 0.0)));
}

void CountUpLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    // A window brought back from the task bar is not a new appearance.
    if (!event->spontaneous())
        run();
}

} // namespace lark
