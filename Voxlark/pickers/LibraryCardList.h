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
#include <QTimer>

#include <optional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AnimationClock;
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

    // A row's chevron points right when closed and down when open; a toggle
    // turns it over turnSeconds on this clock (at once with reduced motion).
    // The clock must outlive the list.
    void setClock(const AnimationClock *clock);
    static constexpr double turnSeconds = 0.15;
    // The angle the chevron of a shown row is drawn at now (0 right, 90
    // down); none for a row not on screen.
    std::optional<double> chevronAngle(const QString &id) const;
    bool isTurning() const { return m_turn.has_value(); }
    // One frame of a turn; its timer calls it.
    void turnFrame();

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
    double turnAngle() const;

    struct Turn {
        QString id;
        double from = 0;
        double to = 0;
        double start = 0;
    };

    QSet<QString> &m_expanded;
    QSet<QString> *m_selection = nullptr;
    bool m_deleteEnabled = false;
    QList<LibraryRow> m_rows;
    QList<VisibleRow> m_visible;
    QList<CardButton *> m_cards;
    const AnimationClock *m_clock;
    std::optional<Turn> m_turn;
    QPointer<QToolButton> m_turning;
    QTimer m_turnTimer;
    QWidget *m_content;
    QVBoxLayout *m_stack;
};

} // namespace lark
