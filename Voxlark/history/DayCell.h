#pragma once
// One day of the practice calendar: its number (bold for today), a mark per
// practised module (symbol, short title and best score in its band's
// colour), an accent tint when the day has records and an accent outline
// when it is the chosen day. A button, so it is reached and read as one.
#include "history/CalendarMonth.h"

#include <QAbstractButton>
#include <QDate>

namespace lark {

class DayCell : public QAbstractButton {
    Q_OBJECT
public:
    DayCell(const QDate &date, const QList<RecordEntry> &entries, bool today, QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    const QList<CalendarMonth::Mark> &marks() const { return m_marks; }
    bool hasRecords() const { return m_hasRecords; }
    bool isToday() const { return m_today; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int minimumHeight = 72;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDate m_date;
    QList<CalendarMonth::Mark> m_marks;
    bool m_hasRecords;
    bool m_today;
    bool m_selected = false;
};

} // namespace lark
