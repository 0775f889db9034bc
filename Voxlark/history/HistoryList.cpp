#include "history/HistoryList.h"

#include "config/HistoryStore.h"
#include "records/HistoryText.h"

#include <QHash>
#include <algorithm>

namespace lark::HistoryList {

namespace {
void sortNewestFirst(QList<RecordEntry> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date > b.meta.date; });
}
} // namespace

QList<RecordEntry> flatten(const QMap<QString, QList<RecordEntry>> &days)
{
    QList<RecordEntry> all;
    for (const QList<RecordEntry> &day : days)
        all += day;
    sortNewestFirst(all);
    return all;
}

QList<RecordEntry> scan(const QString &userFolder, const QTimeZone &zone, const QDateTime &now)
{
    const HistoryStore store(userFolder, zone);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    return flatten(store.records(start, now.addSecs(scanAheadSeconds)));
}

QList<RecordEntry> shown(const QList<RecordEntry> &entries, std::optional<ModuleKind> filter)
{
    if (!filter)
        return entries;
    QList<RecordEntry> out;
    for (const RecordEntry &e : entries)
        if (e.meta.module == *filter)
            out.append(e);
    return out;
}

QList<DaySection> groupedDays(const QList<RecordEntry> &shown, const QTimeZone &zone)
{
    QHash<QString, qsizetype> index;
    QList<DaySection> sections;
    for (const RecordEntry &e : shown) {
        const QString key = HistoryText::dayKey(e.meta.date, zone);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, sections.size());
            sections.append({key, {}});
        }
        sections[*it].items.append(e);
    }
    for (DaySection &s : sections)
        sortNewestFirst(s.items);
    std::sort(sections.begin(), sections.end(), [](const DaySection &a, const DaySection &b) { return a.day > b.day; });
    return sections;
}

std::optional<RecordEntry> find(const QList<RecordEntry> &entries, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const RecordEntry &e : entries)
        if (e.meta.id == *id)
            return e;
    return std::nullopt;
}

} // namespace lark::HistoryList
