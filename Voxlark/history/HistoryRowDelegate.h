#pragma once
// Draws the rows of the history list: a day header as plain secondary text;
// a record as its module symbol in the module colour, the title on one line
// (elided), the time below it, and the truncated total score in bold in its
// band's colour on the right.
#include <QStyledItemDelegate>

namespace lark {

class HistoryListModel;

class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HistoryRowDelegate(const HistoryListModel &model, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int headerHeight = 28;
    static constexpr int rowHeight = 48;

private:
    const HistoryListModel &m_model;
};

} // namespace lark
