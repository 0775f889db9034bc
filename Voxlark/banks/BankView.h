#pragma once
// The bank management page ("题库管理"): the library card tree with import,
// selection and deletion of banks and packages, the sort menus, and an open
// bank in place of the library (renaming it, its texts with a detail and the
// sample reading, deleting texts, handing a text to read-aloud or retell).
// The page holds the state and the operations; it composes the library pane
// (BankLibraryPane) and the open-bank pane (BankItemsPane), which only show
// what it gives them. Every operation makes a store over the current user's
// folder and reloads the library; questions and file dialogs go through the
// application's presenter.
#include "content/BankPackage.h"
#include "pickers/BankLibrary.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class AppState;
class AudioPlayback;
class BankBreadcrumb;
class BankItemsPane;
class BankLibraryPane;
class BankItemListModel;
class LibraryCardList;
class Presenter;
class ReadAloudSession;
class RetellSession;
class SamplePlayer;

class BankView : public QWidget {
    Q_OBJECT
public:
    // Without sessions a text goes to retell through AppState::pendingRetell
    // and "去朗读" is unavailable; the pages view passes both sessions.
    // Its questions and file dialogs go through the presenter of its window.
    BankView(AppState &app, Presenter &presenter, QWidget *parent = nullptr);
    BankView(AppState &app, Presenter &presenter, std::shared_ptr<ReadAloudSession> readAloud,
             std::shared_ptr<RetellSession> retell, QWidget *parent = nullptr);
    ~BankView() override;

    // ---- the library
    void reload();
    // Reads the bank's texts (only an open bank's are read); a bank that
    // cannot be read stays closed with a message. A large bank is read on a
    // worker while the library shows that it is being opened; the page then
    // opens it, unless another bank was opened, the bank was left or it is
    // no longer listed by then (that read is dropped). openFinished follows
    // every open() whose read was not dropped.
    void open(const BankSummary &bank);
    // The bank whose texts are being read for open(), if any.
    const std::optional<BankSummary> &opening() const { return m_opening; }
    // A large bank (BankStore::isLargeBank) is read on a worker; a smaller
    // one opens at once.
    // Whether a large open bank is being read again on a worker (a reload):
    // it is shown as last read until then; rereadFinished follows unless
    // the read was dropped (the bank was left, another one opened, the page
    // saved the bank or reloaded again meanwhile).
    bool isRereading() const { return m_rereading; }
    void leaveBank();
    // Asks for files through the presenter and imports what it returns.
    void chooseFiles();
    // Imports the files in the given order on a worker thread, so that
    // whatever sits under a path (a pipe, a device, a huge file) never holds
    // up the window; importFinished follows when the outcome is shown. A
    // second call while one runs is ignored.
    void importFiles(const QStringList &paths);
    bool isImporting() const { return m_importing; }
    void finishImport(const std::optional<QString> &last, const QStringList &notes, const QStringList &errors);
    static std::optional<QString> reuseNote(const PackageImport &import);
    void setSelecting(bool selecting);
    void selectAll();
    // Shows the delete confirmation of the selected banks and packages.
    void confirmDelete();
    void deleteSelected();
    QString deleteTitle() const;
    QString deleteMessage() const;
    QList<BankSummary> doomedCollections() const;

    // ---- the open bank
    const BankCollection *opened() const;
    void rename();
    void persist(const BankCollection &bank);
    void setSelectedItemIDs(const QSet<QString> &ids);
    const QSet<QString> &selectedItemIDs() const { return m_selectedItemIDs; }
    void confirmDeleteItems();
    void deleteSelectedItems();
    void startReadAloud(const BankItem &item, const BankCollection &bank);
    void startRetell(const BankItem &item, const BankCollection &bank);
    // The texts of the open bank in list order.
    const QList<BankItem> &listedItems() const { return m_listedItems; }

    // ---- state, for the page's own tests
    const BankLibrary &library() const { return m_library; }
    const QSet<QString> &selectedIDs() const { return m_selectedIDs; }
    void setSelectedIDs(const QSet<QString> &ids);
    const QSet<QString> &expanded() const { return m_expanded; }
    bool isSelecting() const { return m_selecting; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &notice() const { return m_notice; }
    const std::optional<QString> &openID() const { return m_openID; }
    AudioPlayback &sample() const { return *m_sample; }
    BankBreadcrumb *breadcrumb() const { return m_breadcrumb; }
    LibraryCardList *libraryList() const { return m_list; }

signals:
    void importFinished();
    void openFinished();
    void rereadFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void connectLibraryPane();
    void connectItemsPane();
    void refresh();
    // Shows the bank open() read, or the message that it cannot be read.
    void finishOpen(const BankSummary &bank, std::optional<BankCollection> loaded);
    // Drops a read of open() still under way.
    void cancelOpening();
    // Drops a read of the open bank by a reload still under way.
    void dropReread();
    // Reads the open bank again on a worker.
    void startReread(const BankSummary &bank);
    // The library from the store's summaries; the open bank is read again
    // when asked, or closed when it is gone.
    void reloadLibrary(bool rereadOpenBank);
    void refreshLibrary();
    void refreshItems();
    void refreshDetail();
    void refreshMessages();
    void rebuildItemList();
    // Empties the text list and lets go of what it held.
    void forgetListedItems();
    // The list's selection made to match selectedItemIDs, in as few ranges
    // as the list order allows.
    void showItemSelection();
    void itemSelectionEdited();
    bool everyItemSelected() const;
    void applyLook();
    // Texts and ids the page no longer shows. Letting go of the last copy of
    // a large bank frees hundreds of thousands of strings, so that is done on
    // a worker once the page has repainted, not before.
    void retire(QList<BankItem> items);
    void releaseRetired();

    AppState &m_app;
    Presenter &m_presenter;
    std::shared_ptr<ReadAloudSession> m_readAloud;
    std::shared_ptr<RetellSession> m_retell;
    AudioPlayback *m_sample;

    BankLibrary m_library;
    QSet<QString> m_selectedIDs;
    QSet<QString> m_selectedItemIDs;
    std::optional<QString> m_message;
    std::optional<QString> m_notice;
    QSet<QString> m_expanded;
    bool m_selecting = false;
    std::optional<QString> m_openID;
    // The bank being read for open(), and the number of the latest open(),
    // which a read must still carry when it ends to be shown.
    std::optional<BankSummary> m_opening;
    quint64 m_openGeneration = 0;
    // Whether a reload reads the open bank again, and the number of the
    // latest such read.
    bool m_rereading = false;
    quint64 m_rereadGeneration = 0;
    // The open bank as read from the store.
    std::optional<BankCollection> m_openBank;
    QList<BankItem> m_listedItems;
    // What the list was last sorted from, so an unchanged bank is not sorted
    // again on every selection change.
    QList<BankItem> m_listedSource;
    std::optional<std::pair<int, bool>> m_listedOrder;
    bool m_updatingList = false;
    // The open bank's texts when "全选" selected every one of them (and the
    // selection has not changed since); empty otherwise.
    QList<BankItem> m_everyItemSelectedOf;
    QList<QList<BankItem>> m_retired;
    QList<QSet<QString>> m_retiredIDs;
    bool m_importing = false;

    BankBreadcrumb *m_breadcrumb;
    QStackedWidget *m_body;
    BankLibraryPane *m_libraryPane;
    LibraryCardList *m_list;
    // The open-bank pane and the parts of it the page fills.
    BankItemsPane *m_itemsPane;
    QLineEdit *m_nameField;
    QPushButton *m_saveName;
    QLabel *m_countLine;
    QLabel *m_description;
    QListView *m_itemList;
    BankItemListModel *m_itemModel;
    QWidget *m_detail;
    QVBoxLayout *m_detailLayout;
    QPushButton *m_selectAllItems;
    QPushButton *m_deleteItems;
    QLabel *m_itemsMessage;
    QString m_detailKey;
    SamplePlayer *m_samplePlayer = nullptr;
};

} // namespace lark
