#pragma once
// The texts the history, calendar and comparison screens make from numbers
// and dates. Numbers go through ScoreText's guard (a value that is not finite
// shows "—", others are clamped), so no stored value can reach an undefined
// integer conversion. Dates use fixed Chinese patterns, as the whole
// interface is Chinese; day keys are the store's own day-folder names.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace lark::HistoryText {

// The integer part of a score, truncated toward zero ("84.9" → "84").
QString truncatedScore(double score);
// A score rounded to the nearest integer, halves away from zero.
QString roundedScore(double score);
// The truncated / rounded integer itself; none when not finite.
std::optional<qint64> truncated(double value);
std::optional<qint64> rounded(double value);
// "时长 {m}分{s}秒" of whole seconds; empty for 0, negative or non-finite.
QString durationFacts(double seconds);
// "{s}秒" of whole seconds; empty for 0, negative or non-finite.
QString seconds(double seconds);

// "yyyy-MM-dd" of the date in the zone: the key of its day.
QString dayKey(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The day a key names; an invalid date for a key that is not such a date.
QDate dayFromKey(const QString &key);
// "2025年3月14日 星期五 21:05".
QString fullDateTime(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());
// "21:05".
QString shortTime(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());
// "25/3/14 21:05".
QString compareDate(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());
// "2025年3月".
QString monthTitle(const QDate &month);
// "3月14日 星期五".
QString dayWithWeekday(const QDate &day);
// "3月14日".
QString monthDay(const QDate &day);

} // namespace lark::HistoryText
