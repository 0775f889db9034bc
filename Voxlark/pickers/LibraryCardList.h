#pragma once
// The bank library as an indented, expandable list of cards. The list changes
// nothing by itself: it reports an opened bank and a requested deletion, and
// changes only the two id sets the embedding page hands it (expanded rows and,
// in selection mode, selected rows). The page's sets outlast every rebuild.
#include "pickers/BankLibrary.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

class QMenu;
class QVBoxLayout;

namespace lark {

class CardButton;

class LibraryCardList : public QScrollArea {
    Q_OBJECT
public:
    // `expanded` is the page's set and must outlive the list.
    LibraryCardList(QSet<QString> &expanded, QWidget *parent = nullptr);

    void setRows(QList<LibraryRow> rows);
    const QList<LibraryRow> &rows() const { return m_rows; }
    // The page's selected ids; non-null puts the list in selection mode.
    void setSelection(QSet<QString> *selection);
    bool isSelecting() const { return m_selection != nullptr; }
    // Whether rows offer "删除" (the page gives a delete action).
    void setDeleteEnabled(bool enabled) { m_deleteEnabled = enabled; }

    // A click on a card: in selection mode toggles a bank or package row;
    // otherwise expands or collapses a package or folder, or opens a bank.
    void tap(const LibraryRow &row);
    void toggleExpanded(const QString &id);
    // The context menu of a row, or null when it would have no items.
    QMenu *contextMenu(const LibraryRow &row, QWidget *parent);

    // The cards on screen in visible order, and the entries they stand for.
    const QList<CardButton *> &cards() const { return m_cards; }
    const QList<VisibleRow> &visible() const { return m_visible; }

    // Rebuilds the cards from the rows and the sets (after the page changed
    // a set itself).
    void refresh();

    // A bank's import date on its card: the abbreviated date style without
    // the time, in Chinese like every other text of the window ("2026年1月8日").
    static QString importDate(const QDate &date);

signals:
    void opened(const lark::BankSummary &collection);
    void deleteRequested(const lark::LibraryRow &row);
    // The list changed the selection set.
    void selectionChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    CardButton *makeCard(const LibraryRow &row, int depth);

    QSet<QString> &m_expanded;
    QSet<QString> *m_selection = nullptr;
    bool m_deleteEnabled = false;
    QList<LibraryRow> m_rows;
    QList<VisibleRow> m_visible;
    QList<CardButton *> m_cards;
    QWidget *m_content;
    QVBoxLayout *m_stack;
};

} // namespace lark
