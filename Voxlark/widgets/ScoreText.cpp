/*
 * Turns scores and durations into display text, checking for non-finite numbers before any
 * rounding or conversion.
 */
#include "widgets/ScoreText.h"

#include "widgets/ClockText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace lark::ScoreText {

bool isShowable(double value)
{
    return std::isfinite(value);
}

double clamped(double value)
{
    // Checked first because std::clamp would turn infinity into 100, which would read as a real
    // score. Finite values are limited: 104 gives 100, -3 gives 0.
    if (!std::isfinite(value))
        return value;
    return std::clamp(value, 0.0, 100.0);
}

QString format(double value)
{
    if (!isShowable(value))
        return QString(QChar(dash));
    // std::llround rounds halves away from zero, as a score reader expects
    // (86.5 is 87).
    return QString::number(static_cast<qlonglong>(std::llround(clamped(value))));
}

QString formatOptional(std::optional<double> value)
{
    return value ? format(*value) : QString(QChar(dash));
}

QString duration(double seconds)
{
    if (!std::isfinite(seconds))
        return QString(QChar(dash));
    return ClockText::formatSeconds(seconds);
}

} // namespace lark::ScoreText
