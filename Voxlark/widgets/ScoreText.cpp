#include "widgets/ScoreText.h"

#include <algorithm>
#include <cmath>

namespace lark::ScoreText {

bool isShowable(double value)
{
    return std::isfinite(value);
}

double clamped(double value)
{
    return std::clamp(value, 0.0, 100.0);
}

QString format(double value)
{
    if (!isShowable(value))
        return QStringLiteral("—");
    return QString::number(qint64(std::round(clamped(value))));
}

QString formatOptional(std::optional<double> value)
{
    return value ? format(*value) : QStringLiteral("—");
}

QString duration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("—");
    const qint64 whole = qint64(std::min(seconds, 1e9));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString bytes(qint64 size)
{
    return QString::number(size) + QStringLiteral(" B");
}

} // namespace lark::ScoreText
