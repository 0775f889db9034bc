#pragma once
// What the history page lists, as pure functions of the loaded records: the
// whole history newest first, the records of one module, and the sections of
// one day each. The scan is a free function so the page can run it on the
// thread pool.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace lark {

struct DaySection {
    QString day; // "yyyy-MM-dd"
    QList<RecordEntry> items;
    bool operator==(const DaySection &) const = default;
};

namespace HistoryList {

// The day keys of dates in one zone, as HistoryText::dayKey gives them, made
// quickly for many dates in a row: a run of dates on one day shares its key.
class HistoryDayKeys {
public:
    explicit HistoryDayKeys(const QTimeZone &zone);
    QString of(const QDateTime &date);

private:
    QTimeZone m_zone;
    bool m_valid;
    bool m_hasLast = false;
    qint64 m_lastDay = 0;
    QString m_lastKey;
};

// The end of the scan: far enough ahead that clock skew never hides a record.
inline constexpr qint64 scanAheadSeconds = 1'581'120'000;

// Every record of the store's result, newest first; equal dates keep the
// store's order (days in map order, each day's own order).
QList<RecordEntry> flatten(const QMap<QString, QList<RecordEntry>> &days);
// Every readable record of the user's folder, newest first.
QList<RecordEntry> scan(const QString &userFolder, const QTimeZone &zone, const QDateTime &now);
// The records of one module, or all when none, in their order.
QList<RecordEntry> shown(const QList<RecordEntry> &entries, std::optional<ModuleKind> filter);
// The sections of groupedDays as positions in the records given, so that a
// long history is grouped without copying a record.
struct DayOrder {
    QStringList days; // the latest first
    // Where each day's positions begin in `records`, and one more: the end.
    QList<qsizetype> starts;
    QList<qsizetype> records; // day after day, each day's newest first
};
DayOrder dayOrder(const QList<RecordEntry> &shown, const QTimeZone &zone);
// One section per day key of the records' dates in the zone, the latest day
// first, each newest first (stable).
QList<DaySection> groupedDays(const QList<RecordEntry> &shown, const QTimeZone &zone);
// The first record with that id.
std::optional<RecordEntry> find(const QList<RecordEntry> &entries, const std::optional<QString> &id);

} // namespace HistoryList
} // namespace lark
