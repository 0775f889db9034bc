/*
 * Turns stored records into what a month calendar shows, and can hold one month read in advance.
 * The grid and mark functions work on their arguments alone, and load opens its own store on each
 * call. The only shared state is the slot behind readAhead and takeReadAhead, guarded by its
 * mutex: one call fills it, and the first request equal to the kept one empties it.
 */
#include "history/CalendarMonth.h"

#include "records/HistoryText.h"
#include "storage/HistoryStore.h"

#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace lark::CalendarMonth {

QDate startOfMonth(const QDate &date)
{
    return date.isValid() ? QDate(date.year(), date.month(), 1) : date;
}

// Expects the first of the month, since both the blanks and the days are counted from the given
// date. An invalid date gives an empty list.
QList<std::optional<QDate>> gridDays(const QDate &month)
{
    QList<std::optional<QDate>> cellDays;
    if (!month.isValid())
        return cellDays;
    // Qt numbers Monday 1 … Sunday 7; the grid starts on Sunday.
    const int leading = month.dayOfWeek() % 7;
    // A month starting on Wednesday (3) gets three blanks; one starting on Sunday gets 7 % 7 = 0.
    for (int i = 0; i < leading; ++i)
        cellDays.append(std::nullopt);
    const int days = month.daysInMonth() > 0 ? month.daysInMonth() : 30;
    for (int i = 0; i < days; ++i)
        cellDays.append(month.addDays(i));
    return cellDays;
}

QList<Mark> marks(const QList<RecordEntry> &entries)
{
    QList<Mark> out;
    for (ModuleKind m : moduleKind::allCases()) {
        bool any = false;
        Mark mark{m, false, std::nullopt};
        for (const RecordEntry &e : entries) {
            if (e.meta.module != m)
                continue;
            any = true;
            if (!e.meta.totalScore)
                continue;
            mark.scored = true;
            const double s = *e.meta.totalScore;
            // Without the finite check a NaN that came first would stay the best, because no score
            // compares greater than it. Scores of 71, NaN and 84 give 84; NaN alone leaves the
            // mark scored but without a best.
            if (std::isfinite(s) && (!mark.best || s > *mark.best))
                mark.best = s;
        }
        if (any)
            out.append(mark);
    }
    return out;
}

QString markText(const Mark &mark)
{
    return moduleKind::shortTitle(mark.module) + QLatin1Char(' ')
         + (mark.best ? HistoryText::truncatedScore(*mark.best) : QStringLiteral("—"));
}

QString accessibilitySummary(const QDate &day, const QList<RecordEntry> &entries)
{
    QStringList parts;
    for (const Mark &m : marks(entries)) {
        if (m.scored)
            parts << QStringLiteral("%1 最高 %2 分")
                         .arg(moduleKind::title(m.module),
                              m.best ? HistoryText::truncatedScore(*m.best) : QStringLiteral("—"));
        else
            parts << moduleKind::title(m.module) + QStringLiteral(" 已练习");
    }
    const QString d = HistoryText::monthDay(day);
    if (parts.isEmpty())
        return d + QStringLiteral("，没有练习");
    return d + QStringLiteral("，") + parts.join(QStringLiteral("，"));
}

Data load(const QString &userFolder, const QTimeZone &zone, const QDate &month, const QDate &today,
          const QDate &detailDay)
{
    const HistoryStore store(userFolder, zone);
    Data data;
    data.month = month;
    const QDate last = month.addMonths(1).addDays(-1);
    data.records = store.records(month.startOfDay(zone), (last.isValid() ? last : month).startOfDay(zone));
    // Noon stays inside the day even when the clocks change by an hour.
    data.streak = store.streak(today.startOfDay(zone).addSecs(12 * 3600));
    // A day outside the shown month is read by itself, so its detail lists
    // its own records instead of claiming there are none.
    if (detailDay.isValid() && startOfMonth(detailDay) != month) {
        data.outsideDay = detailDay;
        data.outsideRecords = store.records(detailDay.startOfDay(zone).addSecs(12 * 3600));
    }
    return data;
}

namespace {
struct ReadAhead {
    QMutex mutex;
    std::optional<Request> request;
    std::optional<Data> data;
};

ReadAhead &readAheadSlot()
{
    static ReadAhead slot;
    return slot;
}
} // namespace

void readAhead(const Request &request)
{
    // The read is done before the lock is taken, so a slow disk does not hold up takeReadAhead.
    Data data = load(request.userFolder, request.zone, request.month, request.today, request.detailDay);
    ReadAhead &slot = readAheadSlot();
    const QMutexLocker lock(&slot.mutex);
    slot.request = request;
    slot.data = std::move(data);
}

std::optional<Data> takeReadAhead(const Request &request)
{
    ReadAhead &slot = readAheadSlot();
    const QMutexLocker lock(&slot.mutex);
    // A different request leaves the slot as it is, for a later one that matches.
    if (!slot.request || !(*slot.request == request))
        return std::nullopt;
    std::optional<Data> data = std::move(slot.data);
    // A moved-from optional still counts as holding a value, so both are reset explicitly.
    slot.request.reset();
    slot.data.reset();
    return data;
}

} // namespace lark::CalendarMonth
