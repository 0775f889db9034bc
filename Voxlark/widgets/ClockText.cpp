#include "widgets/ClockText.h"

#include <algorithm>
#include <cmath>

namespace lark::ClockText {

QString format(qint64 seconds)
{
    const qint64 whole = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString formatSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return format(0);
    // Beyond any real recording; keeps the conversion to an integer defined.
    const double limited = std::clamp(seconds, 0.0, 1e12);
    return format(static_cast<qint64>(std::floor(limited)));
}

} // namespace lark::ClockText
