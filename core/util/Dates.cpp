#include "util/Dates.h"

#include <QTimeZone>

namespace lark::dates {

QString toIso(const QDateTime &dt)
{
    QDateTime utc = dt.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

namespace {

// Two or four ASCII digits at `at`; -1 when any is missing.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseIso(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss then "Z", "+hh:mm" or "+hhmm" (or "-"); ASCII
    // digits only. Read by hand: every stored record carries a date, and a
    // regular expression and a zone object per date cost more than the rest
    // of a record's decoding.
    const QStringView t(text);
    if (t.size() != 20 && t.size() != 24 && t.size() != 25)
        return std::nullopt;
    if (t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':')
        return std::nullopt;
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    int offset = 0;
    if (t.size() == 20) {
        if (t[19] != u'Z')
            return std::nullopt;
    } else {
        const QChar sign = t[19];
        if (sign != u'+' && sign != u'-')
            return std::nullopt;
        const bool colon = t.size() == 25;
        if (colon && t[22] != u':')
            return std::nullopt;
        const int hours = digits(t, 20, 2), minutes = digits(t, colon ? 23 : 22, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (sign == u'-' ? -1 : 1);
        // The range a time zone offset can have.
        if (offset < -14 * 3600 || offset > 14 * 3600)
            return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const qint64 secs = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400
                      + qint64(time.msecsSinceStartOfDay() / 1000) - offset;
    QDateTime dt = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QDateTime nowUtc()
{
    const qint64 secs = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
}

} // namespace lark::dates
