/*
 * Turns a store's records into one list, narrows it to a module and groups it by calendar day in a
 * time zone. The grouping happens in dayOrder, which works on positions and takes each record's
 * day from HistoryDayKeys; groupedDays then copies the records out along those positions. Nothing
 * is kept between calls except the last day and key inside a HistoryDayKeys object.
 */
#include "history/HistoryList.h"

#include "records/HistoryText.h"
#include "storage/HistoryStore.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace lark::HistoryList {

namespace {
void sortNewestFirst(QList<RecordEntry> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const RecordEntry &a, const RecordEntry &b) { return a.meta.date > b.meta.date; });
}
} // namespace

HistoryDayKeys::HistoryDayKeys(const QTimeZone &zone) : m_zone(zone), m_valid(zone.isValid()) {}

QString HistoryDayKeys::of(const QDateTime &date)
{
    // Without a valid zone and date there is no offset to compute with, so these take the general
    // way and leave the remembered day untouched.
    if (!m_valid || !date.isValid())
        return HistoryText::dayKey(date, m_zone);
    // The zone's offset at that instant is what converting the date into the
    // zone applies; the day is then plain arithmetic.
    constexpr qint64 msPerDay = 86'400'000;
    const qint64 local = date.toMSecsSinceEpoch() + qint64(m_zone.offsetFromUtc(date)) * 1000;
    // Division truncates toward zero, so a negative remainder takes off one more day to get the
    // floor. One millisecond before local 1970 gives 0 - 1 = -1, which is 31 December 1969;
    // exactly one day before has no remainder and stays at -1.
    const qint64 day = local / msPerDay - (local % msPerDay < 0 ? 1 : 0);
    // The flag is needed because m_lastDay starts at 0, itself a real day: without it, a first
    // date on 1 January 1970 would return the empty initial key.
    if (m_hasLast && day == m_lastDay)
        return m_lastKey;
    const QDate d = QDate(1970, 1, 1).addDays(day);
    // Four-digit years are written by hand; any other goes the general way.
    m_lastKey = d.year() >= 1000 && d.year() <= 9999 ? QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day())
                                                     : HistoryText::dayKey(date, m_zone);
    m_lastDay = day;
    m_hasLast = true;
    return m_lastKey;
}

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
    // The end lies 18,300 days past `now`, about fifty years, and the start is the beginning of
    // 1970 in UTC.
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

DayOrder dayOrder(const QList<RecordEntry> &shown, const QTimeZone &zone)
{
    // Each record's day first, then the records bucketed by day in one flat
    // list: a few allocations in all, however many days.
    QHash<QString, qsizetype> index;
    QStringList keys;
    QList<qsizetype> counts;
    std::vector<qsizetype> dayOf(size_t(shown.size()));
    HistoryDayKeys dayKeys(zone);
    qsizetype last = -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString key = dayKeys.of(shown.at(i).meta.date);
        // Records newest first come a day at a time: the day of the record
        // before is the likeliest one.
        if (last < 0 || keys.at(last) != key) {
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.insert(key, keys.size());
                keys.append(key);
                counts.append(0);
            }
            last = *it;
        }
        dayOf[size_t(i)] = last;
        ++counts[last];
    }
    std::vector<qsizetype> byDay(size_t(keys.size()));
    for (qsizetype d = 0; d < keys.size(); ++d)
        byDay[size_t(d)] = d;
    // Sorts the day numbers and not the keys, so `counts` and `dayOf` stay valid. For keys with
    // four-digit years, text order is date order.
    std::sort(byDay.begin(), byDay.end(), [&keys](qsizetype a, qsizetype b) { return keys.at(a) > keys.at(b); });

    DayOrder order;
    order.days.reserve(keys.size());
    order.starts.reserve(keys.size() + 1);
    // `next` holds the slot where each day's next record goes. For records of days B, A, B with B
    // the later, B starts at 0 and A at 2; the loop below writes 0 to slot 0, 1 to slot 2 and 2 to
    // slot 1, giving 0, 2, 1.
    std::vector<qsizetype> next(size_t(keys.size()));
    qsizetype start = 0;
    for (const qsizetype d : byDay) {
        order.days.append(keys.at(d));
        order.starts.append(start);
        next[size_t(d)] = start;
        start += counts.at(d);
    }
    // The closing entry lets day d end at starts[d + 1] for the last day too. With no records,
    // `starts` is just one 0.
    order.starts.append(start);
    order.records.resize(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        order.records[next[size_t(dayOf[size_t(i)])]++] = i;
    // Strictly newer, so equal dates count as in order and keep the order of the input, which the
    // filling above preserved within each day.
    const auto newer = [&shown](qsizetype a, qsizetype b) { return shown.at(a).meta.date > shown.at(b).meta.date; };
    for (qsizetype d = 0; d < order.days.size(); ++d) {
        const auto from = order.records.begin() + order.starts.at(d);
        const auto to = order.records.begin() + order.starts.at(d + 1);
        // Mostly in order already; a day's few records then cost one look.
        if (!std::is_sorted(from, to, newer))
            std::stable_sort(from, to, newer);
    }
    return order;
}

QList<DaySection> groupedDays(const QList<RecordEntry> &shown, const QTimeZone &zone)
{
    const DayOrder order = dayOrder(shown, zone);
    QList<DaySection> sections;
    sections.reserve(order.days.size());
    for (qsizetype d = 0; d < order.days.size(); ++d) {
        DaySection section{order.days.at(d), {}};
        section.items.reserve(order.starts.at(d + 1) - order.starts.at(d));
        for (qsizetype k = order.starts.at(d); k < order.starts.at(d + 1); ++k)
            section.items.append(shown.at(order.records.at(k)));
        sections.append(std::move(section));
    }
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
