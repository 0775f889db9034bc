#pragma once
// The practice calendar ("练习日历"): one month of the current user's
// practice with month navigation, the streak and the practised days, a
// Sunday-first grid of day cells, the chosen day's records and the month's
// score trend. The month is read on the thread pool whenever the month or
// the history changes; a read that a newer one overtook is dropped.
#include "history/CalendarMonth.h"

#include <QDate>
#include <QFuture>
#include <QTimeZone>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace lark {

class AppState;
class DayCell;
class DayDetail;
class TrendChart;

class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(AppState &app, QWidget *parent = nullptr);

    // Reads, on the pool, the month a calendar opened now would show, so that
    // its first visit draws the month at once.
    static QFuture<void> readAhead(AppState &app);

    void setTimeZone(const QTimeZone &zone);
    QDate month() const { return m_month; }
    std::optional<QDate> selectedDay() const { return m_selectedDay; }
    // Moves the shown month; the chosen day stays.
    void shift(int months);
    // The current month with today chosen.
    void goToday();
    void selectDay(const QDate &day);
    // Reads the shown month again.
    void reload();

    QDate today() const;
    const CalendarMonth::Data &data() const { return m_data; }
    QList<DayCell *> cells() const { return m_cells; }
    DayDetail *dayDetail() const { return m_detail; }
    TrendChart *trendChart() const { return m_trend; }
    int loadsApplied() const { return m_loadsApplied; }
    // Whether the month and day on screen are the last ones asked for (no
    // read of the history is still under way).
    bool isCurrent() const { return m_appliedGeneration == m_generation; }

signals:
    void loaded();

private:
    void buildWeekdays(QWidget *page, QVBoxLayout *column);
    void buildMonthGrid(QWidget *page, QVBoxLayout *column);
    void buildDetail(QWidget *page, QVBoxLayout *column);
    void apply(CalendarMonth::Data data);
    void rebuildGrid();
    void rebuildDetail();
    QDate detailDay() const;
    CalendarMonth::Request request() const;

    AppState &m_app;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QDate m_month;
    std::optional<QDate> m_selectedDay;
    CalendarMonth::Data m_data;

    QLabel *m_title;
    QLabel *m_streak;
    QLabel *m_days;
    QGridLayout *m_grid;
    QWidget *m_gridBox;
    QVBoxLayout *m_detailBox;
    QList<DayCell *> m_cells;
    QList<QWidget *> m_blanks;
    DayDetail *m_detail = nullptr;
    // The day the detail shows, and whether anything was drawn yet.
    QDate m_shownDetailDay;
    TrendChart *m_trend;
    quint64 m_generation = 0;
    quint64 m_appliedGeneration = 0;
    int m_loadsApplied = 0;
};

} // namespace lark
