#include "util/ByteSize.h"

#include <algorithm>
#include <cmath>

namespace lark::byteSize {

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

QString text(qint64 bytes)
{
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // The magnitude as a double: qint64's minimum has no positive counterpart.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < kKB)
        return sign + QString::number(static_cast<qint64>(magnitude)) + QStringLiteral(" 字节");
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = magnitude / kKB;
    int unit = 0;
    // Move up a unit when rounding at this unit's precision would reach 1024
    // ("1024 KB" reads as "1 MB").
    while (unit < 5) {
        const double scale = std::pow(10.0, decimals[unit]);
        if (std::round(value * scale) / scale < kKB)
            break;
        value /= kKB;
        ++unit;
    }
    return sign + trimmedNumber(value, decimals[unit]) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString limitText(qint64 bytes)
{
    if (bytes < kKB)
        return QString::number(std::max<qint64>(0, bytes)) + QStringLiteral(" 字节");
    // Rounded up without overflow near qint64's top.
    const auto wholeUp = [bytes](qint64 unit) { return bytes / unit + (bytes % unit != 0 ? 1 : 0); };
    if (bytes >= kGB)
        return QString::number(wholeUp(kGB)) + QStringLiteral(" GB");
    if (bytes >= kMB)
        return QString::number(wholeUp(kMB)) + QStringLiteral(" MB");
    return QString::number(wholeUp(kKB)) + QStringLiteral(" KB");
}

QString megabytesText(qint64 megabytes)
{
    if (megabytes < 1024)
        return QString::number(megabytes) + QStringLiteral(" MB");
    return QString::asprintf("%.1f GB", double(megabytes) / 1024.0);
}

} // namespace lark::byteSize
