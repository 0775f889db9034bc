#pragma once
// The history list as one flat model: a header row per day followed by that
// day's record rows. Header rows cannot be selected. Each record row carries
// what its row shows, worked out once when the sections are set, so drawing
// a row never touches the record again.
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
    };

    explicit HistoryListModel(QObject *parent = nullptr);

    void setSections(const QList<DaySection> &sections, const QTimeZone &zone);
    const Row &rowAt(int row) const { return m_rows[row]; }
    // The row of a record id, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Row> m_rows;
    QHash<QString, int> m_rowOfId;
};

} // namespace lark
