/*
 * Gives assistive technology a list whose children are just the rows currently in the viewport.
 * The list's interface takes its child numbers from rowsInView(), so child 0 is the top visible
 * row, and gets each child from rowInterface(), which creates row interfaces on demand and caches
 * them by row number. A row interface holds no text or geometry, only the list and a row number,
 * and looks the rest up in the model and view at each call. Since the cache key is a bare number,
 * the cache is emptied whenever rows may be renumbered. Focus events use the same
 * viewport-relative numbering as the children.
 */
#include "widgets/VisibleRowsList.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace lark {

namespace {

// However tall the window, a screen's worth of rows is far below this; the
// bound keeps a pathological layout (rows one pixel high) cheap as well.
constexpr int maxRowsInView = 500;

// Stands for a row number, not for a particular item: after an insertion above it, the same object
// would describe a different item. It has no QObject behind it, so Qt does not delete it along
// with a widget; the list does that through the registered id.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(VisibleRowsList *list, int row) : m_list(list), m_row(row) {}

    bool isValid() const override
    {
        // The guarded pointer turns null once the list is gone, and the row count catches a model
        // that has shrunk. The other lookups reach the model through index(), which relies on this
        // check.
        return m_list && m_list->model() && m_row < m_list->model()->rowCount(m_list->rootIndex());
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        const QModelIndex index = this->index();
        if (!index.isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description: return index.data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const QModelIndex index = this->index();
        if (!index.isValid())
            return {};
        // visualRect() is in viewport coordinates, whereas accessibility clients expect screen
        // coordinates.
        const QRect r = m_list->visualRect(index);
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QModelIndex index = this->index();
        if (!index.isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        if (m_list->selectionModel() && m_list->selectionModel()->isSelected(index))
            s.selected = true;
        // The current row survives the list losing focus, so being current is not enough to report
        // focus.
        if (m_list->currentIndex() == index && m_list->hasFocus())
            s.focused = true;
        if (m_list->selectionMode() == QAbstractItemView::ExtendedSelection
            || m_list->selectionMode() == QAbstractItemView::MultiSelection)
            s.multiSelectable = true;
        // A cached interface can outlive its row's time on screen, so this is worked out from the
        // present scroll position.
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(index)))
            s.offscreen = true;
        return s;
    }

    int row() const { return m_row; }
    const VisibleRowsList *list() const { return m_list.data(); }

private:
    QModelIndex index() const
    {
        if (!isValid())
            return {};
        return m_list->model()->index(m_row, m_list->modelColumn(), m_list->rootIndex());
    }

    QPointer<VisibleRowsList> m_list;
    int m_row;
};

class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(VisibleRowsList *list) : QAccessibleWidget(list, QAccessible::List) {}

    VisibleRowsList *list() const { return static_cast<VisibleRowsList *>(widget()); }

    int childCount() const override { return list()->rowsInView().second; }

    QAccessibleInterface *child(int index) const override
    {
        const auto [first, count] = list()->rowsInView();
        if (index < 0 || index >= count)
            return nullptr;
        // With rows 40 to 51 in view, child 3 is row 43.
        return list()->rowInterface(first + index);
    }

    // The inverse of child(): with row 40 on top, row 43 gives 3. A row of another list, or one
    // scrolled out of view, gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        if (!row || row->list() != list())
            return -1;
        const auto [first, count] = list()->rowsInView();
        const int offset = row->row() - first;
        return offset >= 0 && offset < count ? offset : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(at);
        return index.isValid() ? list()->rowInterface(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        // The current row may be scrolled out of view; it still gets an interface here, though
        // indexOfChild() answers -1 for it.
        return current.isValid() ? list()->rowInterface(current.row()) : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = list()->selectionMode() == QAbstractItemView::ExtendedSelection
                         || list()->selectionMode() == QAbstractItemView::MultiSelection;
        return s;
    }
};

QAccessibleInterface *visibleRowsFactory(const QString &className, QObject *object)
{
    // Qt offers factories the class names up an object's inheritance chain, so subclasses match
    // here too. Null leaves other objects to the other factories.
    if (className == QLatin1String(VisibleRowsList::staticMetaObject.className()) && object && object->isWidgetType())
        return new ListAccessible(static_cast<VisibleRowsList *>(object));
    return nullptr;
}

} // namespace

VisibleRowsList::VisibleRowsList(QWidget *parent) : QListView(parent)
{
    // The static initialiser runs once per process, so creating many lists installs a single
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(visibleRowsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

VisibleRowsList::~VisibleRowsList()
{
    forgetRows();
}

std::pair<int, int> VisibleRowsList::rowsInView() const
{
    if (!model())
        return {0, 0};
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return {0, 0};
    const QRect area = viewport()->rect();
    // Probes one pixel inside the viewport's corner. If no item lies there, the view counts as
    // empty.
    const QModelIndex top = indexAt(QPoint(area.left() + 1, area.top() + 1));
    if (!top.isValid())
        return {0, 0};
    const QModelIndex bottom = indexAt(QPoint(area.left() + 1, area.bottom() - 1));
    // No item at the bottom edge means the rows end above it, so the last row of the model closes
    // the range: 5 rows starting at row 0 give {0, 5}.
    const int last = bottom.isValid() ? bottom.row() : rows - 1;
    const int first = top.row();
    return {first, std::clamp(last - first + 1, 0, maxRowsInView)};
}

// Answers for any row the model has, in view or not. The returned pointer stays valid only until
// the next forgetRows(), which a later call here can trigger once 2000 rows are cached.
QAccessibleInterface *VisibleRowsList::rowInterface(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount(rootIndex()))
        return nullptr;
    const auto known = m_rows.constFind(row);
    if (known != m_rows.cend())
        return QAccessible::accessibleInterface(*known);
    // Rows scrolled past are let go of now and then, so a long scroll does
    // not pile up interfaces.
    if (m_rows.size() >= 4 * maxRowsInView)
        forgetRows();
    auto *iface = new RowAccessible(const_cast<VisibleRowsList *>(this), row);
    // Registration hands the interface to Qt's accessibility cache; the id kept here is what later
    // finds and deletes it.
    m_rows.insert(row, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

// Const because rowInterface() calls it while answering queries; the cache is mutable for that
// reason.
void VisibleRowsList::forgetRows() const
{
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}

void VisibleRowsList::setModel(QAbstractItemModel *model)
{
    forgetRows();
    QListView::setModel(model);
}

void VisibleRowsList::reset()
{
    forgetRows();
    QListView::reset();
}

void VisibleRowsList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // Removing row 3 moves row 4 up to 3, so interfaces kept from before would answer for the
    // wrong items.
    forgetRows();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void VisibleRowsList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    forgetRows();
    QListView::rowsInserted(parent, start, end);
}

void VisibleRowsList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The list view's own announcement numbers the row among all rows, which
    // here are not all children; it is made afresh below, after the row has
    // been scrolled into view.
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus())
        return;
    const auto [first, count] = rowsInView();
    // A row outside the view has no child number to announce.
    if (current.row() < first || current.row() >= first + count)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // Must match the numbering of child(): row 43 with row 40 on top is child 3.
    event.setChild(current.row() - first);
    QAccessible::updateAccessibility(&event);
}

void VisibleRowsList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // One event for the whole list: the list view's own lists every index
    // of the selection first, which selecting 100,000 rows makes slow.
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

} // namespace lark
