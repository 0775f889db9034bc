#pragma once
// A list view that shows assistive technology only the rows on screen, as
// lists of many rows do in other toolkits. A plain list view hands the bridge
// one child per row; a screen reader that walks the window then asks about
// every one of them, which for a list of 100,000 texts is minutes of round
// trips on every click. Here the children are the rows in view (each still
// with its text, place and selection), the current row is announced as the
// focus when it changes, and a change of selection is one event for the
// whole list however many rows it touches.
#include <QAccessible>
#include <QHash>
#include <QListView>

namespace lark {

class VisibleRowsList : public QListView {
    Q_OBJECT
public:
    explicit VisibleRowsList(QWidget *parent = nullptr);
    ~VisibleRowsList() override;

    // The rows in view: [first, first + count), count 0 when none.
    std::pair<int, int> rowsInView() const;
    // The accessible row of a row in view; null for another row.
    QAccessibleInterface *rowInterface(int row) const;

    void setModel(QAbstractItemModel *model) override;
    void reset() override;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    // The rows' interfaces go when the rows they stand for may have changed.
    void forgetRows() const;

    mutable QHash<int, QAccessible::Id> m_rows;
};

} // namespace lark
