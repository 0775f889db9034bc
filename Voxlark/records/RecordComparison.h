#pragma once
// Attempts side by side: one record column per attempt, oldest first, each
// measured against the oldest. Up to three columns share the width (never
// narrower than 200); from four on each is 300 wide and the area also
// scrolls sideways.
#include "config/RecordEntry.h"

#include <QList>
#include <QScrollArea>

class QHBoxLayout;

namespace lark {

class RecordColumn;

class RecordComparison : public QScrollArea {
    Q_OBJECT
public:
    explicit RecordComparison(QString userFolder, QWidget *parent = nullptr);

    // The chosen attempts, oldest first. Columns of attempts already shown
    // are kept (their files are not read again).
    void setChosen(const QList<RecordEntry> &chosen);
    QList<RecordColumn *> columns() const { return m_columns; }

    // The width of each of n columns in an area W wide.
    static int columnWidth(int n, int availableWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidths();

    QString m_userFolder;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QList<RecordColumn *> m_columns;
};

} // namespace lark
