/*
 * Runs the history page: a module filter and record list on the left, the chosen record's detail
 * or a placeholder on the right. Reads are asked of m_history and land in apply(), which replaces
 * m_entries; refreshList() and syncDetail() then rebuild the two sides from m_entries, m_filter
 * and m_selectedID. Filter changes and row clicks alter only that state and never read. Showing
 * the page, a raised history revision and a deletion queue a read through scheduleReload(), which
 * merges requests of one event loop turn.
 */
#include "history/HistoryView.h"

#include "history/HistoryDetail.h"
#include "history/HistoryListModel.h"
#include "history/HistoryRowDelegate.h"
#include "state/AppState.h"
#include "state/HistoryCache.h"
#include "widgets/EmptyState.h"
#include "widgets/InkLabel.h"
#include "widgets/Rule.h"
#include "widgets/SegmentedPicker.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace lark {

namespace {

// "voxlark.history.info=true" in QT_LOGGING_RULES tells when the list is
// filled (the start-up benchmark waits for it).
Q_LOGGING_CATEGORY(lcHistory, "voxlark.history", QtWarningMsg)

QStringList filterOptions()
{
    // The option for all modules holds index 0, so the module at position i of allCases() is
    // button i + 1; setFilter() and the picker's handler both count on this shift.
    QStringList options{QStringLiteral("全部")};
    for (ModuleKind m : moduleKind::allCases())
        options << moduleKind::shortTitle(m);
    return options;
}
} // namespace

void HistoryView::setUpList()
{
    m_list->setObjectName(QStringLiteral("recordList"));
    m_list->setModel(m_model);
    // A view does not own its delegate, so the list is made its parent as well.
    m_list->setItemDelegate(new HistoryRowDelegate(*m_model, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are laid out 200 at a time with the event loop running between batches, so a long
    // history does not hold up the page.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(lp);
}

void HistoryView::buildListColumn(QHBoxLayout *split)
{
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("historyList"));
    left->setFixedWidth(320);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *pickerBox = new QWidget(left);
    auto *pickerLayout = new QVBoxLayout(pickerBox);
    pickerLayout->setContentsMargins(10, 10, 10, 10);
    // The picker and both overlay labels were created in the constructor with provisional parents;
    // here they move to the widgets whose layouts place them.
    m_picker->setParent(pickerBox);
    m_picker->setObjectName(QStringLiteral("moduleFilter"));
    // The filter spans the list's width.
    m_picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pickerLayout->addWidget(m_picker);
    leftLayout->addWidget(pickerBox);

    setUpList();
    // The empty text lies over the list area, in the same grid cell.
    auto *listArea = new QGridLayout;
    listArea->setContentsMargins(0, 0, 0, 0);
    listArea->addWidget(m_list, 0, 0);
    m_empty->setParent(left);
    m_empty->setObjectName(QStringLiteral("emptyList"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Without this the label would swallow clicks and wheel events meant for the list beneath it.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->hide();
    listArea->addWidget(m_empty, 0, 0);
    m_loading->setParent(left);
    m_loading->setObjectName(QStringLiteral("loadingList"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    listArea->addWidget(m_loading, 0, 0);
    leftLayout->addLayout(listArea, 1);
    leftLayout->addWidget(plainRule(Qt::Horizontal, left));
    m_count->setObjectName(QStringLiteral("countLine"));
    m_count->setFont(larkMeta());
    m_count->setContentsMargins(6, 6, 6, 6);
    leftLayout->addWidget(m_count);
    split->addWidget(left);
    split->addWidget(plainRule(Qt::Vertical, this));
}

void HistoryView::buildDetailPane(QHBoxLayout *split)
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("detailPane"));
    m_pane = new QVBoxLayout(pane);
    m_pane->setContentsMargins(0, 0, 0, 0);
    m_pane->addWidget(m_placeholder);
    // The list column has a fixed width of 320, so the stretch gives the detail all remaining
    // width.
    split->addWidget(pane, 1);
}

HistoryView::HistoryView(AppState &app, Presenter &presenter, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter), m_picker(new SegmentedPicker(filterOptions(), this)),
      m_list(new QListView(this)), m_model(new HistoryListModel(this)),
      m_empty(new InkLabel(QStringLiteral("没有记录"), {Tone::secondary}, m_list)),
      m_loading(new InkLabel(QStringLiteral("正在读取练习记录…"), {Tone::secondary}, m_list)),
      m_count(new InkLabel(QString(), {Tone::secondary}, this)), m_pane(nullptr),
      m_placeholder(
          new EmptyState(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("选择一条记录"), QString(), this)),
      m_history(app, this, [this](const QList<RecordEntry> &entries) { apply(entries); })
{
    setObjectName(QStringLiteral("historyView"));
    m_placeholder->setQuiet();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("历史记录"), this);
    QFont tf = Theme::sansFont(20);
    tf.setBold(true);
    title->setFont(tf);
    title->setContentsMargins(16, 12, 16, 10);
    title->setObjectName(QStringLiteral("pageTitle"));
    page->addWidget(title);
    page->addWidget(plainRule(Qt::Horizontal, this));

    auto *split = new QHBoxLayout;
    split->setSpacing(0);
    split->setContentsMargins(0, 0, 0, 0);
    page->addLayout(split, 1);

    // setUpList(), called from here, sets the model, and that creates the selection model. The
    // connection to selectionModel() below and the first refreshList() therefore have to come
    // after it.
    buildListColumn(split);
    buildDetailPane(split);

    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) {
        // Button 0 clears the filter; button 2, for instance, becomes allCases()[1].
        setFilter(index <= 0 ? std::nullopt : std::optional<ModuleKind>(moduleKind::allCases().value(index - 1)));
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryView::onRowSelected);
    observe(&m_app, this, [this](AppState::Field field) {
        if (field != AppState::Field::HistoryRevision)
            return;
        // A hidden page reads when it is shown again.
        if (isVisible())
            scheduleReload();
    });
    refreshList();
}

HistoryView::~HistoryView() = default;

HistoryDetail *HistoryView::detail() const
{
    return m_detail.data();
}

void HistoryView::setRecordOpener(RecordOpener opener)
{
    m_opener = std::move(opener);
}

// Only the grouping and the times shown depend on the zone, so the records at hand are laid out
// again without a read.
void HistoryView::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    refreshList();
}

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Records also change behind the program's back (a restore, a second
    // machine syncing the folder), which no revision tells: every showing
    // reads them again, off the GUI thread. Until that read lands the page
    // keeps what it shows; a page just made shows the shared read at hand
    // at once rather than a loading list.
    HistoryCache &index = HistoryCache::of(m_app);
    if (!m_loaded && index.isCurrent()) {
        // This shortcut fills the list only. The pending id, the applied count and reloaded() are
        // left to apply(), when the read queued below lands.
        m_entries = index.entries();
        m_loaded = true;
        refreshList();
    }
    // A read under way began moments ago (the read ahead at start-up): the
    // page waits for it rather than reading twice.
    scheduleReload(!index.isLoading());
}

void HistoryView::scheduleReload(bool fresh)
{
    // A deletion both raises the revision and reports itself: the two
    // requests of one turn of the event loop make one read.
    m_freshQueued = m_freshQueued || fresh;
    // The fresh flag is merged before this return, so a later request can still strengthen a
    // queued one: scheduleReload(false) followed by scheduleReload(true) ends in a single
    // load(true).
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Both flags are cleared before load(), so a request raised while it runs queues a new
        // turn instead of being lost.
        m_reloadQueued = false;
        const bool again = m_freshQueued;
        m_freshQueued = false;
        load(again);
    });
}

// Goes past the queue: the request is made at once, and a reload already queued still runs
// afterwards.
void HistoryView::reload()
{
    load(true);
}

void HistoryView::load(bool fresh)
{
    ++m_scansStarted;
    m_history.ask(fresh);
}

void HistoryView::apply(QList<RecordEntry> entries)
{
    // The entries go in first because the list, the detail and the pending id are all looked up in
    // them.
    m_entries = std::move(entries);
    m_loaded = true;
    ++m_scansApplied;
    refreshList();
    qCInfo(lcHistory) << "history list filled:" << m_entries.size() << "records";
    syncDetail();
    if (m_consumeAfterLoad) {
        // The pending id is looked up among the records of the first scan.
        m_consumeAfterLoad = false;
        consumePending();
    }
    // Sent last, so a listener finds the list, the selection and the detail already settled.
    emit reloaded();
}

void HistoryView::consumePending()
{
    const std::optional<QString> id = m_app.takePendingHistoryID();
    // An id that is not among the records leaves the filter and the selection as they were.
    if (!id || !HistoryList::find(m_entries, id))
        return;
    // The record may belong to a module the filter hides, so the filter goes back to all before
    // the row is looked up.
    m_filter.reset();
    m_picker->setCurrent(0);
    m_selectedID = id;
    refreshList();
    syncDetail();
}

QList<RecordEntry> HistoryView::shown() const
{
    return HistoryList::shown(m_entries, m_filter);
}

QList<DaySection> HistoryView::groupedDays() const
{
    return HistoryList::groupedDays(shown(), m_zone);
}

std::optional<RecordEntry> HistoryView::selected() const
{
    // Searches all entries, not just the shown ones, so a record stays open in the detail while
    // the filter hides its row.
    return HistoryList::find(m_entries, m_selectedID);
}

void HistoryView::setFilter(std::optional<ModuleKind> filter)
{
    m_filter = filter;
    int index = 0;
    // Reverses the picker handler's shift: the second module has position 1 and so lights button
    // 2.
    if (filter)
        index = static_cast<int>(moduleKind::allCases().indexOf(*filter)) + 1;
    m_picker->setCurrent(index);
    refreshList();
}

void HistoryView::select(const std::optional<QString> &id)
{
    // An id without a record is kept all the same: the placeholder shows now, and a later read
    // that brings the record opens it.
    m_selectedID = id;
    refreshList();
    syncDetail();
}

void HistoryView::refreshList()
{
    const QList<RecordEntry> visible = shown();
    {
        // Refilling and reselecting must not look like a click: unblocked, clear() and select()
        // would run onRowSelected(). The view misses these signals too, which is why its viewport
        // is repainted by hand below.
        const QSignalBlocker block(m_list->selectionModel());
        m_model->setRecords(visible, m_zone);
        m_list->selectionModel()->clear();
        // With no selection, or with the selected record filtered out, row is -1 and no row is
        // highlighted; m_selectedID itself is not touched.
        const int row = m_selectedID ? m_model->rowOf(*m_selectedID) : -1;
        if (row >= 0) {
            const QModelIndex index = m_model->index(row);
            m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            // Makes the row current, so arrow keys continue from it; NoUpdate leaves the selection
            // just made alone.
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            m_list->scrollTo(index);
        }
    }
    m_list->viewport()->update();
    // Until the first read is in, nothing is known: not "no records".
    m_loading->setVisible(!m_loaded);
    m_loading->raise();
    // An empty filter result counts as empty too. The two labels exclude each other through
    // m_loaded, and raise() keeps them above the list sharing their cell.
    m_empty->setVisible(m_loaded && visible.isEmpty());
    m_empty->raise();
    m_count->setText(m_loaded ? QStringLiteral("共 %1 条").arg(visible.size()) : QStringLiteral("正在加载…"));
}

// Brings the right-hand pane in line with selected(). A detail for another id, or for a record now
// gone, is taken down first; then either the placeholder shows, the existing detail is updated, or
// a new one is built.
void HistoryView::syncDetail()
{
    const std::optional<RecordEntry> record = selected();
    if (m_detail && (!record || m_detail->entry().meta.id != record->meta.id)) {
        // Hidden now, deleted later: it may be the sender of the signal that
        // brought us here.
        m_pane->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        // deleteLater() has not run yet, so the QPointer would still point at the old detail and
        // the code below would reuse it.
        m_detail = nullptr;
    }
    if (!record) {
        m_placeholder->show();
        return;
    }
    if (m_detail) {
        // The same id after a new read: the widget stays and takes the new contents.
        m_detail->setEntry(*record);
        return;
    }
    m_placeholder->hide();
    m_detail = new HistoryDetail(m_app, m_presenter, *record, m_opener, MediaPlayerFactory(), m_pane->parentWidget());
    connect(m_detail, &HistoryDetail::deleted, this, &HistoryView::onDeleted);
    m_pane->addWidget(m_detail);
    m_detail->show();
}

void HistoryView::onRowSelected()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    // An emptied selection does not close the detail.
    if (rows.isEmpty())
        return;
    const QString id = rows.first().data(HistoryListModel::IdRole).toString();
    // Rows without an id are ignored, and so is the record already open.
    if (id.isEmpty() || m_selectedID == id)
        return;
    m_selectedID = id;
    syncDetail();
}

void HistoryView::onDeleted()
{
    // The id must go first: with none selected, syncDetail() removes the detail that sent this
    // signal and shows the placeholder. The fresh read then replaces the entries.
    m_selectedID.reset();
    syncDetail();
    refreshList();
    scheduleReload(true);
}

} // namespace lark
