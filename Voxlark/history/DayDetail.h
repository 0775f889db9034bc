#pragma once
// The records of one calendar day, oldest first; each row opens its record
// on the history page (the page takes the pending id when it comes on
// screen).
#include "config/RecordEntry.h"

#include <QDate>
#include <QWidget>

namespace lark {

class AppState;

class DayDetail : public QWidget {
    Q_OBJECT
public:
    DayDetail(AppState &app, const QDate &date, const QList<RecordEntry> &entries, QWidget *parent = nullptr);
    QDate date() const { return m_date; }

private:
    QDate m_date;
};

} // namespace lark
