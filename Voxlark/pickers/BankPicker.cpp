#include "pickers/BankPicker.h"

#include "content/BankStore.h"
#include "pickers/BankBreadcrumb.h"
#include "pickers/LibraryCardList.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "util/ThreadPools.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace lark {

namespace {

// Text cards are made in batches as the list scrolls, so a bank of
// thousands of texts costs only what is on screen.
constexpr int cardBatch = 40;

} // namespace

BankPicker::BankPicker(AppState &app, std::optional<ModuleKind> statsModule, bool hideRead, QWidget *parent)
    : QWidget(parent), m_app(app), m_statsModule(statsModule), m_hideRead(hideRead),
      m_history(app, this, [this](const QList<RecordEntry> &entries) { takeStats(entries); }),
      m_pages(new QStackedWidget(this)),
      m_noBanks(new EmptyState(QStringLiteral("books.vertical"), QStringLiteral("题库是空的"),
                               QStringLiteral("先到「题库管理」导入 JSON 文件"))),
      m_breadcrumb(new BankBreadcrumb(QStringLiteral("题库"), BankSortSettings(app))), m_body(new QStackedWidget),
      m_list(new LibraryCardList(m_expanded)), m_itemScroll(new QScrollArea), m_itemContent(new QWidget),
      m_itemStack(new QVBoxLayout(m_itemContent)),
      m_allRead(new EmptyState(QStringLiteral("checkmark.circle"), QStringLiteral("这个题库里的条目都练过了"),
                               QStringLiteral("关掉「隐藏已读」可以重新看到它们"))),
      m_loadingStats(
          new EmptyState(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("正在读取练习记录…"), QString())),
      m_openingBank(new EmptyState(QStringLiteral("books.vertical"), QStringLiteral("正在打开题库…"), QString()))
{
    setObjectName(QStringLiteral("bankPicker"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    QPushButton *toManager = m_noBanks->addButton(QStringLiteral("books.vertical"), QStringLiteral("去题库管理"));
    toManager->setObjectName(QStringLiteral("toBankManager"));
    connect(toManager, &QPushButton::clicked, this, [this] {
        if (!(m_app.selection() == SidebarItem::bank()))
            m_app.setSelection(SidebarItem::bank());
    });
    m_pages->addWidget(m_noBanks);

    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_breadcrumb);
    column->addWidget(m_body, 1);
    m_pages->addWidget(main);

    m_body->setObjectName(QStringLiteral("pickerBody"));
    m_body->addWidget(m_list);
    m_itemScroll->setObjectName(QStringLiteral("itemScroll"));
    m_itemScroll->setWidgetResizable(true);
    m_itemScroll->setFrameShape(QFrame::NoFrame);
    m_itemScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_itemScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_itemStack->setContentsMargins(16, 12, 16, 12);
    m_itemStack->setSpacing(10);
    m_itemStack->addStretch(1);
    m_itemScroll->setWidget(m_itemContent);
    m_itemScroll->viewport()->setAutoFillBackground(false);
    m_itemContent->setAutoFillBackground(false);
    connect(m_itemScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_itemScroll->verticalScrollBar()->maximum() - 400)
            buildMoreItemCards();
    });
    m_body->addWidget(m_itemScroll);
    m_allRead->setObjectName(QStringLiteral("allRead"));
    m_body->addWidget(m_allRead);
    m_loadingStats->setObjectName(QStringLiteral("loadingStats"));
    m_loadingStats->setQuiet();
    m_body->addWidget(m_loadingStats);
    m_openingBank->setObjectName(QStringLiteral("openingBank"));
    m_openingBank->setQuiet();
    m_body->addWidget(m_openingBank);

    connect(m_breadcrumb, &BankBreadcrumb::rootClicked, this,
            [this] { m_app.prefs().setBankPickerOpenID(std::nullopt); });
    connect(m_breadcrumb, &BankBreadcrumb::sortChanged, this, &BankPicker::refresh);
    connect(m_list, &LibraryCardList::opened, this,
            [this](const BankSummary &bank) { m_app.prefs().setBankPickerOpenID(bank.id); });
    observe(&m_app.prefs(), this, [this](UiPrefs::Field field) {
        if (field == UiPrefs::Field::BankPickerOpenID)
            refresh();
    });
    reload();
}

BankPicker::~BankPicker() = default;

void BankPicker::setHideRead(bool hide)
{
    if (m_hideRead == hide)
        return;
    m_hideRead = hide;
    refresh();
}

void BankPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The cards take their colours from the palette when they are made.
    if (event->type() == QEvent::PaletteChange && m_shown)
        showItems(*m_shown);
}

void BankPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming back from a minimised window is not coming on screen.
    if (!event->spontaneous())
        reload();
}

void BankPicker::reload()
{
    const BankStore store(m_app.userURL());
    m_library.collections = store.summaries();
    m_library.packages = store.listPackages();
    // The open bank is read again when its summary changed (the application
    // changes a bank only by renaming it or deleting texts); an unchanged
    // bank is not read twice when the page is made and at once shown.
    if (m_loaded) {
        const BankSummary *now = m_library.collection(m_loaded->id);
        if (!now || !(*now == BankSummary(*m_loaded)))
            m_loaded.reset();
    }
    // A read under way of a bank since changed or gone is of no use.
    if (m_opening) {
        const BankSummary *now = m_library.collection(m_opening->id);
        if (!now || !(*now == *m_opening))
            cancelOpening();
    }
    m_unreadable.reset();
    // Read again when a bank's texts are shown; the library list needs none.
    if (m_statsState != StatsState::loading)
        m_statsState = StatsState::stale;
    refresh();
}

void BankPicker::loadStats()
{
    if (!m_statsModule)
        return;
    m_statsState = StatsState::loading;
    m_history.ask();
}

void BankPicker::takeStats(const QList<RecordEntry> &entries)
{
    m_stats = practiceStats(entries, *m_statsModule);
    m_statsState = StatsState::loaded;
    if (m_shown)
        showItems(*m_shown);
}

std::optional<TextStats> BankPicker::stat(const BankCollection &bank, const BankItem &item) const
{
    return statFor(m_stats, bank, item);
}

const BankCollection *BankPicker::openBank(const QString &id)
{
    // Only the open bank is read whole, and only once per reload: sorting,
    // hiding read texts and the statistics arriving show it again from memory.
    // Another bank asked for: a read under way of the last one is dropped.
    if (m_opening && m_opening->id != id)
        cancelOpening();
    const BankSummary *listed = m_library.collection(id);
    if (!listed)
        return nullptr;
    if (m_loaded && m_loaded->id == id)
        return &*m_loaded;
    if (m_unreadable == id)
        return nullptr;
    const BankStore store(m_app.userURL());
    if (store.isLargeBank(*listed)) {
        if (!m_opening || m_opening->id != id)
            startOpening(*listed);
        return nullptr;
    }
    m_loaded = store.load(id);
    return m_loaded ? &*m_loaded : nullptr;
}

void BankPicker::startOpening(const BankSummary &bank)
{
    cancelOpening();
    m_opening = bank;
    const quint64 generation = m_openGeneration;
    auto *watcher = new QFutureWatcher<std::optional<BankCollection>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, id = bank.id] {
        watcher->deleteLater();
        auto loaded = std::make_shared<std::optional<BankCollection>>(watcher->future().takeResult());
        if (generation != m_openGeneration) {
            // Another bank, the library or another page meanwhile. A hundred
            // thousand texts take a while to free: not on this thread.
            pools::background()->start([loaded] { loaded->reset(); });
            return;
        }
        m_opening.reset();
        if (*loaded)
            m_loaded = std::move(*loaded);
        else
            m_unreadable = id;
        refresh();
        emit openFinished();
    });
    watcher->setFuture(QtConcurrent::run(
        pools::background(), [](const QString &root, const QString &id) { return BankStore(root).load(id); },
        m_app.userURL(), bank.id));
}

void BankPicker::cancelOpening()
{
    ++m_openGeneration;
    m_opening.reset();
}

void BankPicker::showOpening(const BankSummary &bank)
{
    m_shown.reset();
    m_items.clear();
    clearItemCards();
    m_breadcrumb->showBank(bank.name, int(bank.count));
    // Bank names come from files: a long one wraps anywhere inside the page.
    m_openingBank->setDescription(breakAnywhere(QStringLiteral("「%1」（%2 条内容）").arg(bank.name).arg(bank.count)));
    m_body->setCurrentWidget(m_openingBank);
}

const BankCollection *BankPicker::shownBank() const
{
    return m_shown ? &*m_shown : nullptr;
}

void BankPicker::refresh()
{
    if (m_library.collections.isEmpty()) {
        m_shown.reset();
        m_pages->setCurrentWidget(m_noBanks);
        return;
    }
    m_pages->setCurrentIndex(1);
    const std::optional<QString> openID = m_app.prefs().bankPickerOpenID();
    const BankCollection *bank = openID ? openBank(*openID) : nullptr;
    if (bank) {
        if (m_statsModule && m_statsState == StatsState::stale)
            loadStats();
        // Without the statistics yet, the texts come now and again when
        // they are in.
        showItems(*bank);
        return;
    }
    if (m_opening && openID && m_opening->id == *openID) {
        showOpening(*m_opening);
        return;
    }
    cancelOpening();
    // A remembered bank that is gone stays remembered; the library shows.
    m_shown.reset();
    m_items.clear();
    m_breadcrumb->showLibrary();
    m_list->setRows(m_library.rows(m_breadcrumb->settings().sortCollections(m_library.standalone())));
    m_body->setCurrentWidget(m_list);
}

void BankPicker::showItems(const BankCollection &bank)
{
    m_shown = bank;
    m_breadcrumb->showBank(bank.name, int(bank.items.size()));
    QList<BankItem> items = m_breadcrumb->settings().sortItems(bank.items);
    if (m_hideRead && m_statsModule && m_statsState != StatsState::loaded) {
        // Which texts were read is not known yet: none is offered until it is.
        m_items.clear();
        clearItemCards();
        m_body->setCurrentWidget(m_loadingStats);
        return;
    }
    if (m_hideRead && m_statsModule) {
        QList<BankItem> unread;
        for (const BankItem &item : std::as_const(items))
            if (!isPracticed(m_stats, bank, item))
                unread.append(item);
        items = std::move(unread);
    }
    m_items = std::move(items);
    clearItemCards();
    if (m_items.isEmpty()) {
        m_body->setCurrentWidget(m_allRead);
        return;
    }
    m_body->setCurrentWidget(m_itemScroll);
    m_itemScroll->verticalScrollBar()->setValue(0);
    buildMoreItemCards();
}

void BankPicker::clearItemCards()
{
    for (CardButton *card : std::as_const(m_itemCards)) {
        card->hide();
        m_itemStack->removeWidget(card);
        card->deleteLater();
    }
    m_itemCards.clear();
}

void BankPicker::buildMoreItemCards()
{
    const qsizetype end = std::min(m_items.size(), m_itemCards.size() + cardBatch);
    for (qsizetype i = m_itemCards.size(); i < end; ++i) {
        CardButton *card = makeItemCard(m_items.at(i));
        m_itemStack->insertWidget(int(i), card);
        m_itemCards.append(card);
    }
}

void BankPicker::buildAllItemCards()
{
    while (m_itemCards.size() < m_items.size())
        buildMoreItemCards();
}

CardButton *BankPicker::makeItemCard(const BankItem &item)
{
    auto *card = new CardButton(m_itemContent);
    card->setObjectName(QStringLiteral("itemCard"));
    card->setProperty("itemID", item.id);
    card->setAccessibleName(item.title);
    QVBoxLayout *column = card->contentLayout();
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    const QPalette &palette = this->palette();
    const QColor secondary = Theme::color(Tone::secondary, palette);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    // The title takes the width its text needs, so the speaker sits right
    // after it; the counts keep their width at the right end, and a long
    // title wraps and is cut before they would.
    InkLabel *title = clampedLabel(item.title, larkHeading(), Tone::primary, 2, card);
    title->setObjectName(QStringLiteral("title"));
    QSizePolicy titlePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titlePolicy.setHeightForWidth(true);
    title->setSizePolicy(titlePolicy);
    header->addWidget(title, 0);
    if (item.audio) {
        auto *speaker = new QLabel(card);
        speaker->setObjectName(QStringLiteral("audioMark"));
        speaker->setPixmap(Icons::pixmap(QStringLiteral("speaker.wave.2"), 14, secondary));
        speaker->setToolTip(QStringLiteral("有示范音频"));
        speaker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        header->addWidget(speaker, 0, Qt::AlignVCenter);
    }
    header->addStretch(1);
    if (m_shown) {
        if (auto stats = stat(*m_shown, item)) {
            QLabel *practised = captionLabel(statsCaption(*stats), larkMeta(), ScorePalette::accent.in(palette), card);
            practised->setObjectName(QStringLiteral("stats"));
            practised->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            header->addWidget(practised, 0, Qt::AlignVCenter);
        }
    }
    QLabel *length = captionLabel(QStringLiteral("%1 字").arg(characterCount(item.text)), larkMeta(), secondary, card);
    length->setObjectName(QStringLiteral("length"));
    length->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(length, 0, Qt::AlignVCenter);
    column->addLayout(header);

    InkLabel *text = clampedLabel(item.text, larkBody(), Tone::secondary, 3, card);
    text->setObjectName(QStringLiteral("text"));
    QSizePolicy textPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textPolicy.setHeightForWidth(true);
    text->setSizePolicy(textPolicy);
    column->addWidget(text);

    const BankItem copy = item;
    connect(card, &QAbstractButton::clicked, this, [this, copy] {
        if (m_shown)
            emit textPicked(*m_shown, copy);
    });
    return card;
}

} // namespace lark
