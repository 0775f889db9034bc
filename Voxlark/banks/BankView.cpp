/*
 * Runs the bank management page: it reads the library from BankStore, opens one bank at a time,
 * imports and deletes, and draws through two panes whose signals it handles. A change of bank sets
 * the members first and then calls refresh(), which shows the open bank or the library depending
 * on opened(). Large banks are read on a worker, and generation counters tell a result that is
 * still wanted from a stale one. Texts no longer needed are parked by retire() and freed by
 * releaseRetired(), so that a large bank doesn't hold up the window.
 */
#include "banks/BankView.h"

#include "banks/BankItemsPane.h"
#include "banks/BankLibraryPane.h"

#include "audio/AudioPlayback.h"
#include "content/BankError.h"
#include "content/BankStore.h"
#include "pickers/BankBreadcrumb.h"
#include "pickers/BankSort.h"
#include "pickers/LibraryCardList.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "util/ErrorText.h"
#include "util/ThreadPools.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/Icons.h"
#include "widgets/Rule.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <variant>

namespace lark {

BankView::BankView(AppState &app, Presenter &presenter, QWidget *parent)
    : BankView(app, presenter, nullptr, nullptr, parent)
{}

// Members are initialised in the order the class declares them, not in the order written here, so
// the panes have to be declared ahead of the pointers taken from them. Those pointers are
// shortcuts to objects inside the panes.
BankView::BankView(AppState &app, Presenter &presenter, std::shared_ptr<ReadAloudSession> readAloud,
                   std::shared_ptr<RetellSession> retell, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter), m_readAloud(std::move(readAloud)),
      m_retell(std::move(retell)), m_sample(new AudioPlayback(this)),
      m_breadcrumb(new BankBreadcrumb(QStringLiteral("题库管理"), BankSortSettings(app))),
      m_body(new QStackedWidget(this)), m_libraryPane(new BankLibraryPane(m_expanded)), m_list(m_libraryPane->list()),
      m_itemsPane(new BankItemsPane), m_nameField(m_itemsPane->nameField()), m_saveName(m_itemsPane->saveName()),
      m_countLine(m_itemsPane->countLine()), m_description(m_itemsPane->description()),
      m_itemList(m_itemsPane->itemList()), m_itemModel(m_itemsPane->itemModel()), m_detail(m_itemsPane->detail()),
      m_detailLayout(m_itemsPane->detailLayout()), m_selectAllItems(m_itemsPane->selectAllItems()),
      m_deleteItems(m_itemsPane->deleteItems()), m_itemsMessage(m_itemsPane->message())
{
    setObjectName(QStringLiteral("bankView"));
    setWindowTitle(QStringLiteral("题库管理"));
    // A change refused while the data moved may be made again afterwards.
    AppActivity::onMoveEnded(app, this, [this] {
        // Clears just a refusal caused by the move; an import or delete error stays.
        if (!AppActivity::isMoveRefusal(m_message))
            return;
        m_message.reset();
        reload();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 8);
    barLayout->addWidget(m_breadcrumb);
    column->addWidget(bar);
    column->addWidget(faintRule(Qt::Horizontal, this));
    column->addWidget(m_body, 1);

    // The order of adding sets the index refresh() relies on: 0 for the library, 1 for the items.
    // The stack also becomes the parent of both panes.
    m_body->addWidget(m_libraryPane);
    connectLibraryPane();
    m_body->addWidget(m_itemsPane);
    connectItemsPane();

    connect(m_breadcrumb, &BankBreadcrumb::rootClicked, this, &BankView::leaveBank);
    connect(m_breadcrumb, &BankBreadcrumb::sortChanged, this, &BankView::refresh);
    reload();
}

BankView::~BankView()
{
    // Stops a sample that is still playing before members and child objects are torn down.
    m_sample->stop();
}

void BankView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when the window is restored,
    // and needs no new read of the library.
    if (!event->spontaneous())
        reload();
}

// ---- library pane -----------------------------------------------------------

void BankView::connectLibraryPane()
{
    connect(m_libraryPane, &BankLibraryPane::onlineRequested, this,
            [this] { m_app.setSelection(SidebarItem::onlineBank()); });
    connect(m_libraryPane, &BankLibraryPane::importRequested, this, &BankView::chooseFiles);
    connect(m_libraryPane, &BankLibraryPane::selectingRequested, this, &BankView::setSelecting);
    connect(m_libraryPane, &BankLibraryPane::selectAllRequested, this, &BankView::selectAll);
    connect(m_libraryPane, &BankLibraryPane::deleteRequested, this, &BankView::confirmDelete);
    connect(m_list, &LibraryCardList::opened, this, [this](const BankSummary &bank) { open(bank); });
    connect(m_list, &LibraryCardList::selectionChanged, this, &BankView::refreshLibrary);
    // Makes the row the whole selection, so that it takes the same path as the delete button:
    // confirmDelete() and deleteSelected() take what to delete from m_selectedIDs.
    connect(m_list, &LibraryCardList::deleteRequested, this, [this](const LibraryRow &row) {
        m_selectedIDs = {row.id};
        refreshLibrary();
        confirmDelete();
    });
}

void BankView::reload()
{
    reloadLibrary(true);
}

// Reads the lists of banks and packages again and brings the open bank into line with them. A
// large open bank is read again on a worker, a small one is loaded here, and one no longer listed
// is closed. With rereadOpenBank false, a listed bank that is already held stays untouched, and so
// does a re-read of it under way.
void BankView::reloadLibrary(bool rereadOpenBank)
{
    const BankStore store(m_app.userURL());
    m_library.collections = store.summaries();
    m_library.packages = store.listPackages();
    // Banks and packages may have gone since they were selected, and their IDs must not stay
    // behind.
    m_selectedIDs.intersect(m_library.selectableIDs());
    const BankSummary *listed = m_openID ? m_library.collection(*m_openID) : nullptr;
    const bool shown = m_openBank && m_openID && m_openBank->id == *m_openID;
    if (listed && rereadOpenBank && shown && store.isLargeBank(*listed, m_openBank->items.size())) {
        // The bank stays as last read until the worker has read it again.
        startReread(*listed);
    } else if (!listed || rereadOpenBank || !shown) {
        // A re-read still running could bring back older content later, so it is made stale before
        // the bank is replaced.
        dropReread();
        // The texts are moved out first, which leaves the reset below nothing large to free.
        if (m_openBank)
            retire(std::move(m_openBank->items));
        m_openBank.reset();
        if (listed)
            m_openBank = store.load(*m_openID);
    }
    // Covers a bank that has gone and one that failed to load, so that ID and bank agree from here
    // on.
    if (!opened())
        m_openID.reset();
    if (const BankCollection *bank = opened())
        m_nameField->setText(bank->name);
    else
        m_nameField->clear();
    refresh();
}

void BankView::open(const BankSummary &bank)
{
    // Has to come first: if bank A is still being read when B is clicked, A's result must not
    // replace B.
    cancelOpening();
    if (!BankStore(m_app.userURL()).isLargeBank(bank)) {
        finishOpen(bank, BankStore(m_app.userURL()).load(bank.id));
        return;
    }
    // Decoding a bank of a hundred thousand texts takes longer than a click
    // may hold the window: the library stays, says what is being opened, and
    // answers further clicks meanwhile.
    m_opening = bank;
    // refreshMessages() prefers m_message to the opening note, so an old message would hide the
    // note.
    m_message.reset();
    // Taken after cancelOpening() has raised the counter. If this read holds 5 and another bank is
    // clicked, the counter becomes 6 and the result for 5 is discarded when it arrives.
    const quint64 generation = m_openGeneration;
    auto *watcher = new QFutureWatcher<std::optional<BankCollection>>(this);
    // With the page as context, the handler doesn't run once the page is gone. Connecting before
    // setFuture() means that a read that ends at once is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, bank] {
        watcher->deleteLater();
        // Moves the bank out of the future, where result() would copy it.
        std::optional<BankCollection> loaded = watcher->future().takeResult();
        if (generation != m_openGeneration || !m_library.collection(bank.id)) {
            // Another bank was opened, the bank was left or it went away
            // meanwhile: this read is stale. Its texts go like any other
            // retired ones, not all at once here.
            if (loaded)
                retire(std::move(loaded->items));
            // An unchanged generation means that the bank itself went away, so m_opening is still
            // this read's own. Otherwise it may already name the next bank.
            if (generation == m_openGeneration) {
                m_opening.reset();
                refreshMessages();
            }
            releaseRetired();
            return;
        }
        m_opening.reset();
        finishOpen(bank, std::move(loaded));
    });
    // The worker gets copies of the root and the ID and makes its own BankStore, so it touches
    // nothing of the page.
    watcher->setFuture(QtConcurrent::run(
        pools::background(), [](const QString &root, const QString &id) { return BankStore(root).load(id); },
        m_app.userURL(), bank.id));
    m_list->setCursor(Qt::BusyCursor);
    refreshMessages();
}

// Gives up a running open or re-read. The worker is not interrupted: it runs to its end, and the
// raised counters make the handlers retire what it read.
void BankView::cancelOpening()
{
    ++m_openGeneration;
    dropReread();
    m_opening.reset();
    m_list->unsetCursor();
}

void BankView::dropReread()
{
    ++m_rereadGeneration;
    if (m_rereading) {
        m_rereading = false;
        m_itemList->unsetCursor();
    }
}

// Reads the open bank again on a worker while the page goes on showing the old texts. A newer
// re-read makes this one stale, so after two quick reloads just the second result is used.
void BankView::startReread(const BankSummary &bank)
{
    dropReread();
    m_rereading = true;
    m_itemList->setCursor(Qt::BusyCursor);
    const quint64 generation = m_rereadGeneration;
    auto *watcher = new QFutureWatcher<std::optional<BankCollection>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, id = bank.id] {
        watcher->deleteLater();
        std::optional<BankCollection> loaded = watcher->future().takeResult();
        if (generation != m_rereadGeneration || m_openID != id) {
            // Opened, left, saved or reloaded again meanwhile: stale.
            if (loaded)
                retire(std::move(loaded->items));
            releaseRetired();
            return;
        }
        m_rereading = false;
        m_itemList->unsetCursor();
        // The old texts go only now, with the result of the new read at hand.
        if (m_openBank)
            retire(std::move(m_openBank->items));
        m_openBank = std::move(loaded);
        // Nothing could be loaded. Without the ID opened() gives null, and refresh() falls back to
        // the library.
        if (!m_openBank)
            m_openID.reset();
        if (const BankCollection *opened = this->opened())
            m_nameField->setText(opened->name);
        else
            m_nameField->clear();
        refresh();
        emit rereadFinished();
    });
    watcher->setFuture(QtConcurrent::run(
        pools::background(), [](const QString &root, const QString &id) { return BankStore(root).load(id); },
        m_app.userURL(), bank.id));
}

// The common end of both ways of opening, directly or after a worker. The item selection belongs
// to the previous bank, so it is cleared whether or not the new one could be read. openFinished()
// follows either outcome, after the page has been redrawn.
void BankView::finishOpen(const BankSummary &bank, std::optional<BankCollection> loaded)
{
    m_list->unsetCursor();
    if (m_openBank)
        retire(std::move(m_openBank->items));
    m_openBank = std::move(loaded);
    m_selectedItemIDs.clear();
    m_everyItemSelectedOf.clear();
    forgetListedItems();
    if (!m_openBank) {
        m_openID.reset();
        m_message = QStringLiteral("无法读取题库「%1」").arg(bank.name);
        refresh();
        emit openFinished();
        return;
    }
    // opened() needs both the ID and the bank, so the ID must be set before refresh().
    m_openID = bank.id;
    m_nameField->setText(m_openBank->name);
    m_message.reset();
    refresh();
    emit openFinished();
}

void BankView::leaveBank()
{
    // Without this, a read still running could open its bank after the learner had gone back to
    // the library.
    cancelOpening();
    m_sample->stop();
    m_openID.reset();
    if (m_openBank)
        retire(std::move(m_openBank->items));
    m_openBank.reset();
    m_selectedItemIDs.clear();
    m_everyItemSelectedOf.clear();
    forgetListedItems();
    m_message.reset();
    refresh();
}

void BankView::chooseFiles()
{
    if (m_importing)
        return;
    FileRequest request;
    request.mode = FileRequest::Mode::openFiles;
    request.title = QStringLiteral("导入 JSON / 题库包");
    request.nameFilters = {QStringLiteral("JSON (*.json)")};
    // The page may be deleted while the chooser is open; the guarded pointer is then null.
    QPointer<BankView> self(this);
    m_presenter.chooseFiles(request, [self](const QStringList &paths) {
        if (self && !paths.isEmpty())
            self->importFiles(paths);
    });
}

namespace {

struct ImportOutcome {
    // Row ID of the last file that was imported: a package carries BankLibrary::packagePrefix, a
    // single bank has its plain ID. Without a value if no file succeeded.
    std::optional<QString> last;
    QStringList notes;
    QStringList errors;
};

// Runs on a worker thread: only the store and the paths, nothing of the page.
// Every file is read once, through the store's bounded reader.
ImportOutcome importAll(const QString &root, const QStringList &paths)
{
    const BankStore store(root);
    ImportOutcome out;
    for (const QString &path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        // Each file has its own try, so a bad one doesn't stop the rest. For a bank, a broken file
        // and a package, in that order, last names the package and errors holds one line.
        try {
            const ImportedBank imported = store.importChosenFile(path);
            if (const auto *package = std::get_if<PackageImport>(&imported)) {
                out.last = BankLibrary::packagePrefix + package->package.id;
                if (auto note = BankView::reuseNote(*package))
                    out.notes.append(*note);
            } else {
                out.last = std::get<BankCollection>(imported).id;
            }
        } catch (const std::exception &) {
            out.errors.append(fileName + QStringLiteral("：") + errorText(std::current_exception()));
        }
    }
    return out;
}

} // namespace

void BankView::importFiles(const QStringList &paths)
{
    // Checked again, because an import may have begun since chooseFiles() looked.
    if (m_importing)
        return;
    // A bank written now would land in a root that is being moved away.
    if (const std::optional<QString> moving = AppActivity::of(m_app).dataMoveRefusal()) {
        // Passed as the sole error, so m_message is the refusal text itself, which the handler in
        // the constructor looks for when the move has ended.
        finishImport(std::nullopt, {}, {*moving});
        return;
    }
    m_importing = true;
    m_libraryPane->setImporting(true);
    auto *watcher = new QFutureWatcher<ImportOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const ImportOutcome outcome = watcher->result();
        m_importing = false;
        m_libraryPane->setImporting(false);
        finishImport(outcome.last, outcome.notes, outcome.errors);
        emit importFinished();
    });
    // The claim ends with the worker, not with this page: the files are
    // written until then.
    std::shared_ptr<void> claim = AppActivity::of(m_app).claimBankImport();
    watcher->setFuture(QtConcurrent::run(pools::background(),
                                         [claim, root = m_app.userURL(), paths] { return importAll(root, paths); }));
}

void BankView::finishImport(const std::optional<QString> &last, const QStringList &notes, const QStringList &errors)
{
    // No message is an optional without a value, not an empty string, since refreshMessages()
    // tests for presence. Errors come before notes there, so the notes stay hidden while m_message
    // is set.
    m_message = errors.isEmpty() ? std::nullopt : std::optional<QString>(errors.join(u'\n'));
    m_notice = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes.join(u'\n'));
    reload();
    m_selectedIDs.clear();
    // The prefix tells a package from a single bank. A package is unfolded so that its banks can
    // be seen at once.
    if (last && last->startsWith(BankLibrary::packagePrefix))
        m_expanded.insert(*last);
    // reload() may just have started a re-read of the open bank. The page returns to the library
    // now, so that read is made stale.
    cancelOpening();
    m_openID.reset();
    if (m_openBank)
        retire(std::move(m_openBank->items));
    m_openBank.reset();
    // Draws again, because the expanded rows, the selection and the open bank changed after
    // reload() had drawn.
    refresh();
}

std::optional<QString> BankView::reuseNote(const PackageImport &import)
{
    if (import.reused.isEmpty())
        return std::nullopt;
    return QStringLiteral("「%1」里有 %2 个题库与已有的相同，已直接沿用，没有重复导入")
        .arg(import.package.name)
        .arg(import.reused.size());
}

void BankView::setSelecting(bool selecting)
{
    // Entering and leaving selection mode both start from an empty selection.
    m_selecting = selecting;
    m_selectedIDs.clear();
    refreshLibrary();
}

void BankView::selectAll()
{
    m_selectedIDs = m_library.selectableIDs();
    refreshLibrary();
}

void BankView::setSelectedIDs(const QSet<QString> &ids)
{
    // The IDs are taken as given; the next reloadLibrary() drops those the library doesn't hold.
    m_selectedIDs = ids;
    refreshLibrary();
}

// Collects the banks a delete would take: those selected themselves and those in selected
// packages. With bank A selected and a package of A, B and X, where X is not in the library, the
// set holds A, B and X and the result is A and B, each once and in library order.
QList<BankSummary> BankView::doomedCollections() const
{
    QSet<QString> doomed;
    for (const BankSummary &bank : m_library.collections)
        if (m_selectedIDs.contains(bank.id))
            doomed.insert(bank.id);
    for (const BankPackage &package : m_library.packages)
        if (m_selectedIDs.contains(BankLibrary::packagePrefix + package.id))
            for (const QString &id : package.collectionIDs())
                doomed.insert(id);
    QList<BankSummary> out;
    for (const BankSummary &bank : m_library.collections)
        if (doomed.remove(bank.id))
            out.append(bank);
    return out;
}

QString BankView::deleteTitle() const
{
    QList<const BankSummary *> banks;
    for (const BankSummary &bank : m_library.collections)
        if (m_selectedIDs.contains(bank.id))
            banks.append(&bank);
    QList<const BankPackage *> packages;
    for (const BankPackage &package : m_library.packages)
        if (m_selectedIDs.contains(BankLibrary::packagePrefix + package.id))
            packages.append(&package);
    // Counts selected rows, not banks: a package of three banks and one single bank make 2.
    const qsizetype n = banks.size() + packages.size();
    // The package case is tested first, so a count of 1 further down means that banks[0] exists.
    if (n == 1 && packages.size() == 1)
        return QStringLiteral("删除题库包「%1」及它引用的 %2 个题库？")
            .arg(packages[0]->name)
            .arg(doomedCollections().size());
    if (n == 1)
        return QStringLiteral("删除整个题库「%1」？").arg(banks[0]->name);
    return QStringLiteral("删除所选的 %1 项？").arg(n);
}

QString BankView::deleteMessage() const
{
    qsizetype count = 0;
    // A bank selected both by itself and through its package adds its texts once, as
    // doomedCollections() lists it once.
    for (const BankSummary &bank : doomedCollections())
        count += bank.count;
    return QStringLiteral("共 %1 条内容会一起删除，已有的练习记录不受影响。").arg(count);
}

void BankView::confirmDelete()
{
    if (m_selectedIDs.isEmpty())
        return;
    PresenterQuestion question;
    question.message = deleteTitle();
    question.informativeText = deleteMessage();
    // The handler below takes answer 0, the first button, as consent, so the order of these two
    // matters.
    question.buttons = {{QStringLiteral("删除"), PresenterButton::Role::destructive},
                        {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    QPointer<BankView> self(this);
    m_presenter.ask(question, [self](int answer) {
        if (self && answer == 0)
            self->deleteSelected();
    });
}

void BankView::deleteSelected()
{
    // Refused before anything is deleted. The selection stays, so the delete can be tried again
    // after the move.
    if (const std::optional<QString> moving = AppActivity::of(m_app).dataMoveRefusal()) {
        m_message = *moving;
        refresh();
        return;
    }
    const BankStore store(m_app.userURL());
    QStringList errors;
    QSet<QString> packaged;
    for (const BankPackage &package : m_library.packages) {
        if (!m_selectedIDs.contains(BankLibrary::packagePrefix + package.id))
            continue;
        // Noted before the package is deleted, so that a bank also selected by itself is skipped
        // in the second loop, even if deleting the package failed.
        for (const QString &id : package.collectionIDs())
            packaged.insert(id);
        try {
            store.deletePackage(package.id, true);
        } catch (const std::exception &) {
            errors.append(package.name + QStringLiteral("：") + errorText(std::current_exception()));
        }
    }
    // m_library still holds the lists from before the deletions. It changes only in reload() at
    // the end, so both loops can run over it.
    for (const BankSummary &bank : m_library.collections) {
        if (!m_selectedIDs.contains(bank.id) || packaged.contains(bank.id))
            continue;
        try {
            store.remove(bank.id);
        } catch (const std::exception &) {
            errors.append(bank.name + QStringLiteral("：") + errorText(std::current_exception()));
        }
    }
    m_message = errors.isEmpty()
                  ? std::nullopt
                  : std::optional<QString>(QStringLiteral("删除失败：") + errors.join(QStringLiteral("；")));
    // Cleared before reload(), whose redraw also brings up the message set above.
    m_selectedIDs.clear();
    reload();
}

// ---- drawing ----------------------------------------------------------------

const BankCollection *BankView::opened() const
{
    // The pointer leads into m_openBank, so it must not be used after that has been replaced or
    // reset.
    return m_openID && m_openBank && m_openBank->id == *m_openID ? &*m_openBank : nullptr;
}

void BankView::refresh()
{
    const BankCollection *bank = opened();
    if (bank) {
        m_breadcrumb->showBank(bank->name, int(bank->items.size()));
        m_body->setCurrentIndex(1);
        refreshItems();
    } else {
        m_breadcrumb->showLibrary();
        m_body->setCurrentIndex(0);
        // The rows must be in place before refreshLibrary(), which picks list or placeholder by
        // them.
        m_list->setRows(m_library.rows(m_breadcrumb->settings().sortCollections(m_library.standalone())));
        refreshLibrary();
    }
    refreshMessages();
    // Comes last, after the panes have been brought up to date.
    releaseRetired();
}

// Parks texts instead of destroying them; they are freed at the next releaseRetired(). Callers
// move their list in, so the bank they took it from is left without the texts.
void BankView::retire(QList<BankItem> items)
{
    if (!items.isEmpty())
        m_retired.append(std::move(items));
}

void BankView::releaseRetired()
{
    // Texts and IDs are added up: 3,000 texts and 1,500 IDs make 4,500 and are freed here, while
    // 3,000 and 2,500 make 5,500 and go to the worker.
    qsizetype count = 0;
    for (const QList<BankItem> &items : std::as_const(m_retired))
        count += items.size();
    for (const QSet<QString> &ids : std::as_const(m_retiredIDs))
        count += ids.size();
    // A small bank goes at once; only a large one is worth a worker.
    if (count < 5000) {
        m_retired.clear();
        m_retiredIDs.clear();
        return;
    }
    // Started once the page has repainted, so the freeing does not compete
    // with the drawing for the processor and the allocator.
    struct Retired {
        QList<QList<BankItem>> items;
        QList<QSet<QString>> ids;
    };
    // Leaves the members empty, so whatever is retired during the delay joins the next batch. The
    // shared pointer keeps this batch alive through timer and worker, even if the page is deleted
    // meanwhile.
    auto retired = std::make_shared<Retired>(Retired{std::exchange(m_retired, {}), std::exchange(m_retiredIDs, {})});
    QTimer::singleShot(200, [retired] {
        pools::background()->start([retired] {
            // Emptied explicitly, so that the freeing happens on this thread whichever copy of the
            // pointer is dropped last.
            retired->items.clear();
            retired->ids.clear();
        });
    });
}

void BankView::refreshLibrary()
{
    m_libraryPane->refresh(m_selecting, &m_selectedIDs);
}

void BankView::refreshMessages()
{
    const QPalette &p = palette();
    // Three sources share one line: a message comes before the opening note, and the note before
    // the notice of the last import.
    if (m_message)
        m_libraryPane->setMessage(*m_message, ScorePalette::record.ink());
    else if (m_opening)
        m_libraryPane->setMessage(
            QStringLiteral("正在打开「%1」（%2 条内容）…").arg(m_opening->name).arg(m_opening->count),
            Ink{Tone::secondary});
    else
        m_libraryPane->setMessage(m_notice.value_or(QString()), Ink{Tone::secondary});
    // Messages name banks and files: a long name wraps inside the pane.
    m_itemsMessage->setText(breakAnywhere(m_message.value_or(QString())));
    m_itemsMessage->setVisible(m_message.has_value());
    // Starts from the label's own palette, so that only the text colour changes.
    QPalette red = m_itemsMessage->palette();
    red.setColor(QPalette::WindowText, ScorePalette::record.in(p));
    m_itemsMessage->setPalette(red);
}

// Colours are worked out from the palette at the time they are set, so they have to be set again
// when it changes.
void BankView::applyLook()
{
    refreshMessages();
    if (opened())
        rebuildItemList();
}

void BankView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The palette that refreshMessages() sets belongs to the label, a child, so it doesn't lead
    // back here.
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace lark
