#pragma once
// The month's score trend under the calendar: each module's daily mean total
// score as a line with a dot per day (y 0–100, a mark every five days), the
// monthly average of the daily means per module below it, each with the
// module's symbol, or a hint while there are fewer than two points.
#include "config/ModuleKind.h"
#include "config/RecordEntry.h"

#include <QDate>
#include <QMap>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lark {

class TrendChart : public QWidget {
    Q_OBJECT
public:
    struct Point {
        QDate day;
        ModuleKind module;
        double score; // finite, 0–100
        bool operator==(const Point &) const = default;
    };

    explicit TrendChart(QWidget *parent = nullptr);
    void setData(const QMap<QString, QList<RecordEntry>> &data);

    // Days in order, each day's points in module order; day keys that are
    // not dates and scores that are not finite are left out.
    static QList<Point> points(const QMap<QString, QList<RecordEntry>> &data);
    // "{title} 月均 {average}" per module with points, in module order.
    static QStringList legend(const QList<Point> &points);

    bool showsChart() const { return m_chart != nullptr; }
    QStringList legendTexts() const;
    // The symbol drawn before each legend text (the module's).
    QStringList legendSymbols() const { return m_legendSymbols; }
    // The line and dot series of the drawn chart (line then dots per module).
    int seriesCount() const;

private:
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QWidget *m_chart = nullptr;
    QList<QLabel *> m_legend;
    QStringList m_legendSymbols;
};

} // namespace lark
