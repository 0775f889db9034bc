#pragma once
// The history list as one flat model: a header row per day followed by that
// day's record rows. Header rows cannot be selected. A record row's texts are
// worked out the first time the row is asked for (when it is drawn) and kept,
// so setting the sections costs little more than counting the rows however
// long the history, and drawing a row formats nothing twice.
#include "config/ModuleKind.h"
#include "history/HistoryList.h"

#include <QAbstractListModel>
#include <QTimeZone>
#include <optional>

namespace lark {

class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, IsHeaderRole, TimeRole, ScoreRole, ModuleRole };

    struct Row {
        bool header = false;
        QString text; // the day key of a header, the title of a record
        QString id;
        QString time;
        std::optional<double> score;
        ModuleKind module = ModuleKind::readAloud;
        // The record's position in the records given; whether text and
        // time are worked out yet.
        qsizetype record = -1;
        bool filled = false;
    };

    explicit HistoryListModel(QObject *parent = nullptr);

    // The records shown, grouped by their days in the zone (as
    // HistoryList::groupedDays groups them).
    void setRecords(const QList<RecordEntry> &shown, const QTimeZone &zone);
    const Row &rowAt(int row) const;
    // Whether the row is a day's header (without working out its texts).
    bool isHeader(int row) const { return m_rows[row].header; }
    // The row of a record id, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<RecordEntry> m_records;
    QTimeZone m_zone;
    mutable QList<Row> m_rows;
};

} // namespace lark
