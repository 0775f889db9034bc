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

namespace {

// The number with at most `decimals` decimals and no trailing zeros.
QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString bytes(qint64 size)
{
    const QString sign = size < 0 ? QStringLiteral("-") : QString();
    // The magnitude as a double: qint64's minimum has no positive counterpart.
    const double magnitude = std::fabs(static_cast<double>(size));
    if (magnitude < 1000)
        return sign + QString::number(static_cast<qint64>(magnitude)) + QStringLiteral(" 字节");
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = magnitude / 1000;
    int unit = 0;
    // Move up a unit when rounding at this unit's precision would reach 1000
    // ("1000 KB" reads as "1 MB").
    while (unit < 5) {
        const double scale = std::pow(10.0, decimals[unit]);
        if (std::round(value * scale) / scale < 1000)
            break;
        value /= 1000;
        ++unit;
    }
    return sign + trimmedNumber(value, decimals[unit]) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace lark::ScoreText
