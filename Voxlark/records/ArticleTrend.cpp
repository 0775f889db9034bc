#include "records/ArticleTrend.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace lark::ArticleTrend {

QString groupTitle(Group group)
{
    switch (group) {
    case Group::score:
        return QStringLiteral("分数");
    case Group::speed:
        return QStringLiteral("语速（字/分）");
    case Group::filler:
        break;
    }
    return QStringLiteral("填充词（个）");
}

QList<Point> points(const QList<RecordEntry> &entries, const QStringList &picked, const FileReader &files)
{
    QList<Point> out;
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
        RecordMetrics::Files f = files(e);
        if (e.meta.module != ModuleKind::readAloud)
            f.chars.clear();
        if (const auto speed = RecordMetrics::cpm(f.chars, f.transcript, e.meta.durationSeconds))
            out.append({d, QStringLiteral("语速"), *speed, Group::speed});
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
    return {0.0, std::max(top * 1.15, 1.0)};
}

TimeAxis timeAxis(qint64 first, qint64 last)
{
    if (last < first)
        std::swap(first, last);
    TimeAxis axis;
    // One attempt time alone would give the axis no width.
    const qint64 pad = first == last ? 12 * 3600 * 1000LL : (last - first) / 20;
    axis.min = first - pad;
    axis.max = last + pad;
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(first).date();
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(last).date();
    const auto name = [](QDate day) { return day.toString(QStringLiteral("yy/M/d")); };
    const qint64 days = firstDay.daysTo(lastDay);
    if (days == 0) {
        axis.marks.append({axis.min + (axis.max - axis.min) / 2, name(firstDay)});
        return axis;
    }
    // A mark every `step` days from the first attempt's day, so that the
    // first attempt's day is always named, no two marks name the same day
    // and at most six fit. Each mark sits in the middle of the part of its
    // day that the axis shows: the first and last days may be cut by the
    // range (an attempt late in the evening), and a mark at midnight would
    // fall outside it.
    const qint64 step = std::max<qint64>(1, (days + 1 + 5) / 6);
    for (QDate day = firstDay; day <= lastDay; day = day.addDays(step)) {
        const qint64 from = std::max(day.startOfDay().toMSecsSinceEpoch(), axis.min);
        const qint64 to = std::min(day.addDays(1).startOfDay().toMSecsSinceEpoch(), axis.max);
        axis.marks.append({from + (to - from) / 2, name(day)});
    }
    return axis;
}

} // namespace lark::ArticleTrend
