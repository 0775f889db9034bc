/*
 * Lays the day order out as rows and serves them to a view. setRecords fills in what needs no
 * formatting and keeps the records and the zone, from which rowAt later formats a row's title and
 * time. In data, the two text roles go through rowAt, while the other roles read the stored row
 * and trigger no formatting.
 */
#include "history/HistoryListModel.h"

#include "records/HistoryText.h"

namespace lark {

HistoryListModel::HistoryListModel(QObject *parent) : QAbstractListModel(parent) {}

void HistoryListModel::setRecords(const QList<RecordEntry> &shown, const QTimeZone &zone)
{
    // Rows, records and zone are replaced together inside the reset, so a view discards its old
    // indexes and no row points into an earlier list.
    beginResetModel();
    m_records = shown;
    m_zone = zone;
    const HistoryList::DayOrder order = HistoryList::dayOrder(shown, zone);
    m_rows.clear();
    m_rows.reserve(order.days.size() + order.records.size());
    for (qsizetype d = 0; d < order.days.size(); ++d) {
        Row header;
        header.header = true;
        header.text = order.days.at(d);
        // A header has no record (its position stays -1), so it must count as filled or rowAt
        // would look that position up.
        header.filled = true;
        m_rows.append(header);
        for (qsizetype k = order.starts.at(d); k < order.starts.at(d + 1); ++k) {
            const qsizetype record = order.records.at(k);
            const RecordMeta &meta = shown.at(record).meta;
            Row row;
            row.id = meta.id;
            row.score = meta.totalScore;
            row.module = meta.module;
            row.record = record;
            m_rows.append(row);
        }
    }
    endResetModel();
}

const HistoryListModel::Row &HistoryListModel::rowAt(int row) const
{
    // Writes through the mutable list although the method is const. The row must exist, as there
    // is no range check, and the reference returned holds only until the next setRecords.
    Row &r = m_rows[row];
    if (!r.filled) {
        const RecordMeta &meta = m_records.at(r.record).meta;
        r.text = meta.displayTitle(m_zone);
        r.time = HistoryText::shortTime(meta.date, m_zone);
        r.filled = true;
    }
    return r;
}

int HistoryListModel::rowOf(const QString &id) const
{
    // Asked once per refresh of the list, for the selected record: a look
    // along the rows costs less than indexing every id beforehand.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_rows.at(i).header && m_rows.at(i).id == id)
            return static_cast<int>(i);
    return -1;
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Only the texts are worked out on demand; the rest is at hand.
    const Row &r = role == Qt::DisplayRole || role == TimeRole ? rowAt(index.row()) : m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.text;
    case IdRole: return r.id;
    case IsHeaderRole: return r.header;
    case TimeRole: return r.time;
    // A record without a score yields an invalid value, which keeps it distinct from a score of
    // zero.
    case ScoreRole: return r.score ? QVariant(HistoryText::truncatedScore(*r.score)) : QVariant();
    case ModuleRole: return static_cast<int>(r.module);
    default: return {};
    }
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows.at(index.row()).header)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace lark
