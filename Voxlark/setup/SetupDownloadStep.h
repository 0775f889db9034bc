#pragma once
// The download step of setup: one row per model with its progress, a status
// line over them, and the ways on once a download fails (retry, skip, back)
// or while it runs (cancel). It shows the runner's list and reports the
// learner's choice.
#include "update/SetupRunner.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lark {

class SetupItemRow;

class SetupDownloadStep : public QWidget {
    Q_OBJECT
public:
    explicit SetupDownloadStep(QWidget *parent = nullptr);

    // Rows are kept by id and updated in place; a new list gets new rows.
    void showItems(const QList<SetupRunner::Item> &items, bool allDone);

signals:
    void retry();
    void skip();
    void back();
    void cancel();

private:
    QLabel *m_statusIcon;
    QLabel *m_statusLine;
    QVBoxLayout *m_itemColumn;
    QList<SetupItemRow *> m_itemRows;
    QPushButton *m_retry;
    QPushButton *m_skipAfterFailure;
    QPushButton *m_back;
    QPushButton *m_cancel;
};

} // namespace lark
