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
#include <QTimeZone>
#include <optional>

namespace lark {

struct DaySection {
    QString day; // "yyyy-MM-dd"
    QList<RecordEntry> items;
    bool operator==(const DaySection &) const = default;
};

namespace HistoryList {

// The end of the scan: far enough ahead that clock skew never hides a record.
inline constexpr qint64 scanAheadSeconds = 1'581'120'000;

// Every record of the store's result, newest first; equal dates keep the
// store's order (days in map order, each day's own order).
QList<RecordEntry> flatten(const QMap<QString, QList<RecordEntry>> &days);
// Every readable record of the user's folder, newest first.
QList<RecordEntry> scan(const QString &userFolder, const QTimeZone &zone, const QDateTime &now);
// The records of one module, or all when none, in their order.
QList<RecordEntry> shown(const QList<RecordEntry> &entries, std::optional<ModuleKind> filter);
// One section per day key of the records' dates in the zone, the latest day
// first, each newest first (stable).
QList<DaySection> groupedDays(const QList<RecordEntry> &shown, const QTimeZone &zone);
// The first record with that id.
std::optional<RecordEntry> find(const QList<RecordEntry> &entries, const std::optional<QString> &id);

} // namespace HistoryList
} // namespace lark
