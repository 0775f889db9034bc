#pragma once
// The trend of one passage's attempts: per attempt, oldest first, its total
// and sub-scores, its speaking speed and its filler count, as points of the
// three charts of the article history sheet.
#include "config/RecordEntry.h"
#include "records/RecordMetrics.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace lark {

namespace ArticleTrend {

enum class Group { score, speed, filler };
QString groupTitle(Group group); // "分数", "语速（字/分）", "填充词（个）"

struct Point {
    QDateTime date;
    QString series; // "总分", a sub-score name, "语速" or "填充词"
    double value;
    Group group;
    bool operator==(const Point &) const = default;
};

// The files of an attempt, by record.
using FileReader = std::function<RecordMetrics::Files(const RecordEntry &)>;

// Points of the picked attempts; `entries` newest first, the points come out
// in the order the attempts were made. Scores that are not finite are left
// out (a chart cannot place them).
QList<Point> points(const QList<RecordEntry> &entries, const QStringList &picked, const FileReader &files);
// The score series names: "总分" first, then the others in text order.
QStringList scoreSeries(const QList<Point> &points);
// The y range of a chart without a fixed one: 0 to the larger of 1.15 × the
// largest value and 1.
std::pair<double, double> domain(const QList<Point> &points);

// The time axis of a chart of attempts made at `times` (milliseconds since
// 1970, in any order): a little room on both sides, and at most six marks,
// each naming a day once ("yy/M/d", local time) under that day's first
// attempt, the first attempt's day always among them. Attempts of a single
// day get one mark in the middle, named by that day.
struct TimeAxis {
    qint64 min = 0;
    qint64 max = 0;
    QList<std::pair<qint64, QString>> marks;
};
TimeAxis timeAxis(QList<qint64> times);

} // namespace ArticleTrend
} // namespace lark
