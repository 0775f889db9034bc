/*
 * Flattens practice records into chart points and works out the axes those points are drawn on.
 * points() turns each picked record into score, speed and filler points; scoreSeries() and
 * domain() read such a list back, while timeAxis() works from bare times. The functions share no
 * state, and an attempt's files are reached only through the reader the caller passes in.
 */
#include "records/ArticleTrend.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace lark::ArticleTrend {

QString groupTitle(Group group)
{
    switch (group) {
    case Group::score: return QStringLiteral("分数");
    case Group::speed: return QStringLiteral("语速（字/分）");
    case Group::filler: break;
    }
    return QStringLiteral("填充词（个）");
}

QList<Point> points(const QList<RecordEntry> &entries, const QStringList &picked, const FileReader &files)
{
    QList<Point> out;
    // As a set the picked ids only filter: their order and any duplicates have no effect, and the
    // output follows `entries` read backwards.
    const QSet<QString> ids(picked.cbegin(), picked.cend());
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const RecordEntry &e = *it;
        if (!ids.contains(e.meta.id))
            continue;
        const QDateTime d = e.meta.date;
        if (e.meta.totalScore && std::isfinite(*e.meta.totalScore))
            out.append({d, QStringLiteral("总分"), *e.meta.totalScore, Group::score});
        for (auto s = e.meta.subScores.cbegin(); s != e.meta.subScores.cend(); ++s)
            if (std::isfinite(s.value()))
                out.append({d, s.key(), s.value(), Group::score});
        // The reader is called after the id check, so it never runs for a record that was not
        // picked.
        RecordMetrics::Files f = files(e);
        // With the character scores cleared, cpm() counts the CJK characters of the transcript
        // instead.
        if (e.meta.module != ModuleKind::readAloud)
            f.chars.clear();
        if (const auto speed = RecordMetrics::cpm(f.chars, f.transcript, e.meta.durationSeconds))
            out.append({d, QStringLiteral("语速"), *speed, Group::speed});
        // Added without a condition, even for a count of 0, so each picked attempt has at least
        // this one point.
        out.append({d, QStringLiteral("填充词"), static_cast<double>(RecordMetrics::fillerCount(f.transcript)),
                    Group::filler});
    }
    return out;
}

QStringList scoreSeries(const QList<Point> &points)
{
    QStringList names;
    bool total = false;
    for (const Point &p : points) {
        if (p.group != Group::score)
            continue;
        if (p.series == QStringLiteral("总分"))
            total = true;
        else if (!names.contains(p.series))
            names << p.series;
    }
    // The total is held out of the sort and put in front afterwards, so text order cannot move it.
    std::sort(names.begin(), names.end());
    if (total)
        names.prepend(QStringLiteral("总分"));
    return names;
}

std::pair<double, double> domain(const QList<Point> &points)
{
    double top = 0;
    for (const Point &p : points)
        top = std::max(top, p.value);
    // The floor of 1 keeps some height when there are no points or all values are 0: a largest
    // value of 80 gives a top of 92, a largest of 0 gives 1.
    return {0.0, std::max(top * 1.15, 1.0)};
}

TimeAxis timeAxis(QList<qint64> times)
{
    TimeAxis axis;
    if (times.isEmpty())
        return axis;
    std::sort(times.begin(), times.end());
    const qint64 first = times.front();
    const qint64 last = times.back();
    // One attempt time alone would give the axis no width.
    const qint64 pad = first == last ? 12 * 3600 * 1000LL : (last - first) / 20;
    // Times 20 days apart get a pad of one day at each end, so the axis spans 22 days and the gap
    // below is a little over three days.
    axis.min = first - pad;
    axis.max = last + pad;
    const auto dayOf = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); };
    const auto name = [](QDate day) { return day.toString(QStringLiteral("yy/M/d")); };
    if (dayOf(first) == dayOf(last)) {
        axis.marks.append({axis.min + (axis.max - axis.min) / 2, name(dayOf(first))});
        return axis;
    }
    // A day is named under its first attempt, so a name stands under the
    // points it names; the first attempt's day always is. Days closer than a
    // seventh of the range to the last named one stay unnamed, so that no
    // two names overlap and at most six fit.
    const qint64 gap = (axis.max - axis.min) / 7;
    QDate named;
    for (const qint64 t : std::as_const(times)) {
        const QDate day = dayOf(t);
        if (day == named || (!axis.marks.isEmpty() && t - axis.marks.last().first < gap))
            continue;
        axis.marks.append({t, name(day)});
        named = day;
        if (axis.marks.size() == 6)
            break;
    }
    return axis;
}

} // namespace lark::ArticleTrend
