#pragma once
// The question-bank source of the read-aloud and retell passage choosers: the
// bank library as a card tree until the user opens a bank, then that bank's
// texts as cards with their length, a sample-audio mark and, when a module is
// given, how often each was practised there and its last score. A click on a
// text emits textPicked; the chooser decides what follows. The open bank is
// the preferences' bankPickerOpenID, so the choosers reopen where the user
// left. The library and statistics load each time the picker comes on screen;
// the library is the banks' summaries, and only an open bank's texts are read.
#include "config/ModuleKind.h"
#include "pickers/BankLibrary.h"
#include "pickers/PracticeStats.h"
#include "state/HistoryRequest.h"

#include <QWidget>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class AppState;
class BankBreadcrumb;
class CardButton;
class EmptyState;
class LibraryCardList;

class BankPicker : public QWidget {
    Q_OBJECT
public:
    // statsModule: the module whose history gives the statistics (none turns
    // them off); hideRead: hide the texts that have statistics.
    BankPicker(AppState &app, std::optional<ModuleKind> statsModule, bool hideRead, QWidget *parent = nullptr);
    ~BankPicker() override;

    void setHideRead(bool hide);
    bool hideRead() const { return m_hideRead; }

    // Reads the library again (done on every showing); the statistics follow
    // when a bank's texts are shown.
    void reload();
    // Takes the statistics from the shared history read; when that is not
    // at hand yet they follow, and the texts are shown again with them.
    void loadStats();
    // Whether the statistics of the current records are in.
    bool statsLoaded() const { return m_statsState == StatsState::loaded; }
    std::optional<TextStats> stat(const BankCollection &bank, const BankItem &item) const;

    const BankLibrary &library() const { return m_library; }
    // The bank a worker is reading to show its texts, if any: a large bank
    // (BankStore::isLargeBank) is not read on the window's thread. The page
    // says what is being opened meanwhile; going elsewhere drops the read.
    const std::optional<BankSummary> &opening() const { return m_opening; }
    // The bank whose texts are shown; none while the library is shown.
    const BankCollection *shownBank() const;
    // The texts shown, in order (sorted, read ones dropped when hiding).
    const QList<BankItem> &shownItems() const { return m_items; }

    BankBreadcrumb *breadcrumb() const { return m_breadcrumb; }
    LibraryCardList *libraryList() const { return m_list; }
    // The text cards built so far (they are built as they scroll into view).
    const QList<CardButton *> &itemCards() const { return m_itemCards; }
    // Builds the cards of every shown text (tests and screenshots).
    void buildAllItemCards();

signals:
    void textPicked(const lark::BankCollection &bank, const lark::BankItem &item);
    // A bank read on a worker arrived and is shown (or, unreadable, is not).
    void openFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    // The bank of that id read from the store, when the library lists it
    // and it can be read.
    const BankCollection *openBank(const QString &id);
    void startOpening(const BankSummary &bank);
    void cancelOpening();
    void showOpening(const BankSummary &bank);
    void takeStats(const QList<RecordEntry> &entries);
    void showItems(const BankCollection &bank);
    void buildMoreItemCards();
    void clearItemCards();
    CardButton *makeItemCard(const BankItem &item);

    AppState &m_app;
    std::optional<ModuleKind> m_statsModule;
    bool m_hideRead;
    BankLibrary m_library;
    QSet<QString> m_expanded;
    PracticeStats m_stats;
    // Statistics are read only for a shown bank, once per showing.
    enum class StatsState { stale, loading, loaded };
    StatsState m_statsState = StatsState::stale;
    HistoryRequest m_history;
    std::optional<BankCollection> m_loaded;
    std::optional<BankSummary> m_opening;
    quint64 m_openGeneration = 0;
    // A bank a worker could not read: not read again until the next reload.
    std::optional<QString> m_unreadable;
    std::optional<BankCollection> m_shown;
    QList<BankItem> m_items;
    QList<CardButton *> m_itemCards;

    QStackedWidget *m_pages;
    EmptyState *m_noBanks;
    BankBreadcrumb *m_breadcrumb;
    QStackedWidget *m_body;
    LibraryCardList *m_list;
    QScrollArea *m_itemScroll;
    QWidget *m_itemContent;
    QVBoxLayout *m_itemStack;
    EmptyState *m_allRead;
    EmptyState *m_loadingStats;
    EmptyState *m_openingBank;
};

} // namespace lark
