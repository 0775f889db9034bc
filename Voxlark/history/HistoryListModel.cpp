#include "history/HistoryListModel.h"

#include "records/HistoryText.h"

namespace lark {

HistoryListModel::HistoryListModel(QObject *parent) : QAbstractListModel(parent) {}

void HistoryListModel::setSections(const QList<DaySection> &sections, const QTimeZone &zone)
{
    beginResetModel();
    m_rows.clear();
    m_rowOfId.clear();
    for (const DaySection &s : sections) {
        Row header;
        header.header = true;
        header.text = s.day;
        m_rows.append(header);
        for (const RecordEntry &e : s.items) {
            Row row;
            row.text = e.meta.displayTitle(zone);
            row.id = e.meta.id;
            row.time = HistoryText::shortTime(e.meta.date, zone);
            row.score = e.meta.totalScore;
            row.module = e.meta.module;
            m_rowOfId.insert(row.id, static_cast<int>(m_rows.size()));
            m_rows.append(row);
        }
    }
    endResetModel();
}

int HistoryListModel::rowOf(const QString &id) const { return m_rowOfId.value(id, -1); }

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return r.text;
    case IdRole:
        return r.id;
    case IsHeaderRole:
        return r.header;
    case TimeRole:
        return r.time;
    case ScoreRole:
        return r.score ? QVariant(HistoryText::truncatedScore(*r.score)) : QVariant();
    case ModuleRole:
        return static_cast<int>(r.module);
    default:
        return {};
    }
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].header)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace lark
