#pragma once
// The practice calendar's data as pure functions: the Sunday-first month
// grid, what one day's records show (per-module marks, the spoken summary),
// and the load of one month (its records, the streak and the chosen day's
// records) that the page runs on the thread pool.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace lark {

namespace CalendarMonth {

// The first day of the date's month.
QDate startOfMonth(const QDate &date);
// Empty slots up to the month's first weekday (Sunday first), then every day
// of the month; nothing after the last day.
QList<std::optional<QDate>> gridDays(const QDate &month);

// One module's mark in a day cell: present when the day has records of the
// module; `best` is the highest finite total score among them.
struct Mark {
    ModuleKind module;
    bool scored = false;        // some record has a total score
    std::optional<double> best; // the highest finite one
    bool operator==(const Mark &) const = default;
};
QList<Mark> marks(const QList<RecordEntry> &entries);
// The text of a scored mark: "朗诵 84" (truncated; "—" when not finite).
QString markText(const Mark &mark);
// "3月14日，每日朗诵 最高 84 分，复述练习 已练习" / "3月14日，没有练习".
QString accessibilitySummary(const QDate &day, const QList<RecordEntry> &entries);

struct Data {
    QDate month;
    QMap<QString, QList<RecordEntry>> records; // day key → records, oldest first
    int streak = 0;
    // The records of the day the detail shows when it lies outside the month.
    QDate outsideDay;
    QList<RecordEntry> outsideRecords;
    bool operator==(const Data &) const = default;
};
// Reads the month (and the detail's day when it lies outside it).
Data load(const QString &userFolder, const QTimeZone &zone, const QDate &month, const QDate &today,
          const QDate &detailDay);

// One read of the calendar as the page asks for it: whose history, in which
// zone, which month, what day is today and which day the detail shows, at
// which revision of the history the application has made.
struct Request {
    QString userFolder;
    QTimeZone zone;
    QDate month;
    QDate today;
    QDate detailDay;
    qint64 revision = 0;
    bool operator==(const Request &) const = default;
};
// Reads the request (run it on the pool) and keeps the result for the first
// page that asks the same, so that the calendar opens with its month drawn.
// One read is kept at a time; a later one replaces it.
void readAhead(const Request &request);
// The result kept for the request, handed over once.
std::optional<Data> takeReadAhead(const Request &request);

} // namespace CalendarMonth
} // namespace lark
