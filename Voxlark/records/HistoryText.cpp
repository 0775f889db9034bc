/*
 * Turns scores, durations and dates into the texts shown on screen. A number first passes the
 * showable check, is then limited to a range an integer can hold, and only then is cast; a value
 * that fails gives none, which the text functions turn into a dash or an empty string. Times are
 * moved into the requested zone before they are formatted.
 */
#include "records/HistoryText.h"

#include "storage/HistoryStore.h"
#include "widgets/ScoreText.h"

#include <QLocale>
#include <cmath>

namespace lark::HistoryText {

namespace {
// Built on first use and then shared; it fixes the language of the weekday names, whatever the
// system language is.
const QLocale &chinese()
{
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

// Durations are not scores, so they are only guarded, not clamped to 100;
// a day is more than any take lasts.
std::optional<qint64> wholeSeconds(double value)
{
    if (!ScoreText::isShowable(value) || value <= 0)
        return std::nullopt;
    // The cast drops the fraction, so 59.9 becomes 59.
    return static_cast<qint64>(std::min(value, 1.0e9));
}
} // namespace

std::optional<qint64> truncated(double value)
{
    if (!ScoreText::isShowable(value))
        return std::nullopt;
    return static_cast<qint64>(std::trunc(ScoreText::clamped(value)));
}

std::optional<qint64> rounded(double value)
{
    if (!ScoreText::isShowable(value))
        return std::nullopt;
    return static_cast<qint64>(std::round(ScoreText::clamped(value)));
}

QString truncatedScore(double score)
{
    const auto value = truncated(score);
    return value ? QString::number(*value) : QStringLiteral("—");
}

QString roundedScore(double score)
{
    return ScoreText::format(score);
}

QString durationFacts(double value)
{
    const auto whole = wholeSeconds(value);
    if (!whole)
        return {};
    // 125.7 seconds reads as 2 minutes 5 seconds. Minutes are not folded into hours: 3700 seconds
    // reads as 61 minutes 40 seconds.
    return QStringLiteral("时长 %1分%2秒").arg(*whole / 60).arg(*whole % 60);
}

QString seconds(double value)
{
    const auto whole = wholeSeconds(value);
    return whole ? QStringLiteral("%1秒").arg(*whole) : QString();
}

QString dayKey(const QDateTime &date, const QTimeZone &zone)
{
    return HistoryStore::dayString(date, zone);
}

QDate dayFromKey(const QString &key)
{
    // Ten characters is the length of the pattern with its leading zeros; a shorter or longer key
    // gives a null date without being parsed.
    if (key.size() != 10)
        return {};
    return QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
}

QString fullDateTime(const QDateTime &date, const QTimeZone &zone)
{
    // The conversion comes first because the day and weekday, not just the hour, can differ
    // between zones for the same instant.
    return chinese().toString(date.toTimeZone(zone), QStringLiteral("yyyy年M月d日 dddd HH:mm"));
}

QString shortTime(const QDateTime &date, const QTimeZone &zone)
{
    return date.toTimeZone(zone).toString(QStringLiteral("HH:mm"));
}

QString compareDate(const QDateTime &date, const QTimeZone &zone)
{
    return date.toTimeZone(zone).toString(QStringLiteral("yy/M/d HH:mm"));
}

QString monthTitle(const QDate &month)
{
    return chinese().toString(month, QStringLiteral("yyyy年M月"));
}

QString dayWithWeekday(const QDate &day)
{
    return chinese().toString(day, QStringLiteral("M月d日 dddd"));
}

QString monthDay(const QDate &day)
{
    return chinese().toString(day, QStringLiteral("M月d日"));
}

} // namespace lark::HistoryText
