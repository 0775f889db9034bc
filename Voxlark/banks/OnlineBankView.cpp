/*
 * Shows an online index as pickable cards and hands the picked entries to the shared downloader.
 * load() fetches the index and showIndex() stores it, trims the picks and rebuilds the cards; a
 * finished download comes back through applySummary(). Picks are held as entry paths in m_picked,
 * and cards are thrown away and rebuilt whenever picks, index or stored banks change. Cards take
 * their marks from m_existingIDs and m_existingNames, so refreshExisting() has to run before
 * rebuildCards(). refresh() chooses the visible page and ends in refreshFooter(), which derives
 * the footer from the same members.
 */
#include "banks/OnlineBankView.h"

#include "content/URLImportError.h"
#include "sessions/Detach.h"
#include "state/AppState.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/ProminentButton.h"
#include "widgets/Rule.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

// Pixel limits for layoutGrid(): the minimum decides how many columns fit, the maximum stops a
// lone column from stretching.
constexpr int minColumn = 220;
constexpr int maxColumn = 320;
constexpr int cardGap = 12;

// The picked look of a card: a 2-point accent outline over the card. The
// stronger fill is the card's own selected tint (the card is checked), drawn
// under the content, so the text keeps its ink.
class PickFrame : public QWidget {
public:
    // The picked state is fixed for the life of the frame; a changed pick gets a new card with a
    // new frame.
    PickFrame(bool picked, QWidget *parent) : QWidget(parent), m_picked(picked)
    {
        // The frame covers the whole card, so without this it would take the clicks meant for the
        // card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_picked)
            return;
        p.setPen(QPen(ScorePalette::accent.in(palette()), 2));
        p.setBrush(Qt::NoBrush);
        // A 2-point pen reaches 1 point to each side of its path. Insetting by 1 keeps the stroke
        // inside: on a card 200 wide the path runs from 1 to 199 and the stroke from 0 to 200.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    bool m_picked;
};

// Keeps the pick frame over the whole card.
class FrameFollower : public QObject {
public:
    // The follower is a child of the card and goes away with it, so nobody has to keep the
    // pointer. The frame is in no layout and gets its size only from here.
    FrameFollower(QWidget *card, QWidget *frame) : QObject(card), m_frame(frame) { card->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The card already has its new size when this event arrives, and rect() is in the card's
        // own coordinates, which are those its child frame needs.
        if (event->type() == QEvent::Resize)
            m_frame->setGeometry(static_cast<QWidget *>(watched)->rect());
        // Returning false passes the event on, so the card still handles its own resize.
        return false;
    }

private:
    QWidget *m_frame;
};

} // namespace

void OnlineBankView::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 16, 8);
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("headerTitle"));
    auto *titleIcon = new QLabel(this);
    titleIcon->setObjectName(QStringLiteral("headerIcon"));
    titleIcon->setPixmap(
        Icons::pixmap(QStringLiteral("icloud.and.arrow.down"), 18, Theme::color(Tone::primary, palette())));
    title->setText(QStringLiteral("在线题库"));
    QFont bold = larkBody();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    header->addWidget(titleIcon);
    // The icon stands a little apart from the title, as on the other pages.
    header->addSpacing(6);
    header->addWidget(title);
    header->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setText(QStringLiteral("刷新"));
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise")));
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setAutoRaise(true);
    m_refresh->setFont(larkBody());
    // refreshFooter() disables this button while a load or a download runs, so a click cannot
    // start a second load on top of one.
    connect(m_refresh, &QToolButton::clicked, this, [this] { detach(load()); });
    header->addWidget(m_refresh);
    column->addLayout(header);
    column->addWidget(faintRule(Qt::Horizontal, this));
}

// Builds the three pages of the stack: the card grid, the busy page and the empty page. refresh()
// alone decides which of them shows.
void OnlineBankView::buildContent(QVBoxLayout *column)
{
    m_content = new QStackedWidget(this);
    m_gridScroll = new QScrollArea;
    m_gridScroll->setObjectName(QStringLiteral("grid"));
    // The host follows the viewport's width, while its height grows with the cards and scrolls.
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    // The bar is always shown, which matches layoutGrid() subtracting its width every time. The
    // columns therefore do not jump when the list becomes long enough to scroll.
    m_gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridHost = new QWidget;
    auto *hostColumn = new QVBoxLayout(m_gridHost);
    // The left and right margins are the 32 pixels that layoutGrid() takes off the page width;
    // change them together.
    hostColumn->setContentsMargins(16, 16, 16, 16);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(cardGap);
    m_grid->setVerticalSpacing(cardGap);
    hostColumn->addLayout(m_grid);
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading out.
    hostColumn->addStretch(1);
    m_gridScroll->setWidget(m_gridHost);
    m_content->addWidget(m_gridScroll);
    m_loadingView = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->addStretch(1);
    auto *spinner = new QProgressBar(m_loadingView);
    // An empty range turns the bar into a moving busy indicator, since no progress figure is
    // available.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    spinner->setTextVisible(false);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(QStringLiteral("加载中…"), m_loadingView);
    loadingText->setObjectName(QStringLiteral("loadingText"));
    loadingText->setFont(larkBody());
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_content->addWidget(m_loadingView);
    // The description is left out here because refresh() fills it each time it shows this page.
    m_empty = new EmptyState(QStringLiteral("icloud.slash"), QStringLiteral("没有加载到题库"));
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);
    column->addWidget(faintRule(Qt::Horizontal, this));
}

void OnlineBankView::buildFooter(QVBoxLayout *column)
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    footer->setSpacing(8);
    m_downloadingMark = new QWidget(this);
    auto *markRow = new QHBoxLayout(m_downloadingMark);
    markRow->setContentsMargins(0, 0, 0, 0);
    auto *small = new QProgressBar(m_downloadingMark);
    small->setRange(0, 0);
    small->setFixedSize(60, 10);
    small->setTextVisible(false);
    markRow->addWidget(small);
    markRow->addWidget(captionLabel(QStringLiteral("下载中…"), larkBody(), Theme::color(Tone::secondary, palette()),
                                    m_downloadingMark));
    footer->addWidget(m_downloadingMark);
    m_footerText = new QLabel(this);
    m_footerText->setObjectName(QStringLiteral("footerText"));
    // Messages can contain entry titles and error texts, so markup characters in them are shown
    // literally.
    m_footerText->setTextFormat(Qt::PlainText);
    m_footerText->setFont(larkBody());
    m_footerText->setWordWrap(true);
    // Room for three lines plus 2 pixels: a line spacing of 20 gives 62. Longer text does not push
    // the footer higher.
    m_footerText->setMaximumHeight(QFontMetrics(larkBody()).lineSpacing() * 3 + 2);
    footer->addWidget(m_footerText, 1);
    m_selectAll = new QPushButton(QStringLiteral("全选"), this);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        if (m_index)
            setPicked(selectAllIDs(*m_index));
    });
    footer->addWidget(m_selectAll);
    m_selectNone = new QPushButton(QStringLiteral("全不选"), this);
    m_selectNone->setObjectName(QStringLiteral("selectNone"));
    connect(m_selectNone, &QPushButton::clicked, this, [this] { setPicked({}); });
    footer->addWidget(m_selectNone);
    // The row's main action: filled, like the main buttons of the other pages.
    auto *download = new ProminentButton(QStringLiteral("下载"), this);
    download->setSymbol(QStringLiteral("arrow.down.circle"));
    m_downloadButton = download;
    m_downloadButton->setObjectName(QStringLiteral("download"));
    m_downloadButton->setDefault(true);
    connect(m_downloadButton, &QPushButton::clicked, this, &OnlineBankView::download);
    footer->addWidget(m_downloadButton);
    column->addLayout(footer);
}

// The page has its own network manager for the index load, apart from the downloader's. The
// destructor can then abort everything under it without stopping a download.
OnlineBankView::OnlineBankView(AppState &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_downloader(OnlineBankDownloader::of(app)),
      m_network(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("onlineBankView"));
    setWindowTitle(QStringLiteral("在线题库"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The three builders create the widgets that refresh() and refreshFooter() use, so they come
    // before the signal connections and the first refresh.
    buildHeader(column);
    buildContent(column);
    buildFooter(column);

    // The downloader is shared, so this page also receives the summary of a download started from
    // an earlier page. Using the page as receiver ends the connection when it is destroyed.
    connect(&m_downloader, &OnlineBankDownloader::finished, this, &OnlineBankView::applySummary);
    connect(&m_downloader, &OnlineBankDownloader::downloadingChanged, this, [this] { refreshFooter(); });

    // The stored ids and names must be known before the first index arrives, because the cards
    // take their downloaded marks from them.
    refreshExisting();
    refresh();
    // The first load starts with the page; its result lands only while the
    // page is alive (the destructor aborts it).
    detach(load());
}

OnlineBankView::~OnlineBankView()
{
    // Set before the aborts: abort() emits finished at once, so load() may resume inside the loop
    // below and must already see the flag.
    m_leaving = true;
    const QList<QNetworkReply *> replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

std::optional<QUrl> OnlineBankView::indexURL() const
{
    QString text = m_app.config().bankIndexURL.trimmed();
    if (text.isEmpty())
        text = AppConfig::defaultBankIndexURL();
    // Strict mode rejects malformed text instead of repairing it: a bare space inside the path
    // makes the address invalid rather than becoming %20. The check covers syntax only, not
    // whether the address can be reached.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// An index already on screen stays there during a reload, because refresh() prefers it to the busy
// page. If the reload fails, the old cards and picks remain and the error goes to the footer.
QCoro::Task<void> OnlineBankView::load()
{
    m_loading = true;
    m_message.reset();
    refresh();
    const std::optional<QUrl> url = indexURL();
    if (!url) {
        // No request is made for a bad address. The loading flag is cleared before refresh(),
        // otherwise the busy page would stay up instead of the message.
        m_message = URLImportError::badURL().message();
        m_loading = false;
        refresh();
        co_return;
    }
    // The outcome is collected in locals, so the code after the await touches no member until the
    // leaving flag has been checked.
    std::optional<BankIndex> loaded;
    std::optional<QString> failure;
    try {
        const BankStore store(m_app.userURL());
        const QUrl address = *url;
        BankIndex index = co_await store.loadOnlineIndex(address, m_network);
        loaded = std::move(index);
    } catch (const LarkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Leaving the page aborted the load; nothing of the page may be touched.
    if (m_leaving)
        co_return;
    // Cleared before either branch, since both end in refresh(), which reads the flag for the
    // visible page and the refresh button.
    m_loading = false;
    if (loaded) {
        showIndex(std::move(*loaded));
    } else {
        m_message = failure;
        refresh();
    }
}

void OnlineBankView::showIndex(BankIndex index)
{
    m_index = std::move(index);
    // Picks that vanished from the index are dropped before the cards are built: with a, b, c
    // picked and an index of b, c, d, the picks become b, c. Otherwise the footer would count
    // entries nobody can see.
    m_picked.intersect(selectAllIDs(*m_index));
    rebuildCards();
    refresh();
}

void OnlineBankView::download()
{
    if (!m_index)
        return;
    // Walking the index rather than the set gives the downloader the entries in index order; a
    // QSet has no defined order.
    QList<IndexEntry> chosen;
    for (const IndexEntry &entry : m_index->entries)
        if (m_picked.contains(entry.path))
            chosen.append(entry);
    // Both texts are cleared before start(), because a refusal runs applySummary() inside that
    // call. Clearing them afterwards would wipe the refusal message.
    m_message.reset();
    m_notice.reset();
    m_downloader.start(chosen);
    refreshFooter();
}

void OnlineBankView::applySummary(const DownloadSummary &summary)
{
    // One imported or already present entry empties the whole selection, including entries that
    // failed beside it. If everything failed, the picks stay and the user can try again.
    if (summary.clearsSelection())
        m_picked.clear();
    // The store is read again before the cards are rebuilt, so new banks get their downloaded mark
    // in this pass.
    refreshExisting();
    m_message = summary.message();
    m_notice = summary.notice();
    rebuildCards();
    refresh();
}

// Banks and packages share the same two sets, because an index entry may be either. The sets are
// refilled from the current user's folder; cards on screen change only at the next rebuildCards().
void OnlineBankView::refreshExisting()
{
    const BankStore store(m_app.userURL());
    m_existingIDs.clear();
    m_existingNames.clear();
    for (const BankSummary &bank : store.summaries()) {
        m_existingIDs.insert(bank.id);
        m_existingNames.insert(bank.name);
    }
    for (const BankPackage &package : store.listPackages()) {
        m_existingIDs.insert(package.id);
        m_existingNames.insert(package.name);
    }
}

// The path identifies an entry throughout the page: in the picks, in the download map and here.
QSet<QString> OnlineBankView::selectAllIDs(const BankIndex &index)
{
    QSet<QString> paths;
    for (const IndexEntry &entry : index.entries)
        paths.insert(entry.path);
    return paths;
}

bool OnlineBankView::isDownloaded(const IndexEntry &entry) const
{
    // The lark:: prefix is needed because the plain name would find this member function first.
    // Each call reads the settings again, which is why rebuildCards() uses the free function with
    // one decoded map.
    return lark::isDownloaded(entry, DownloadMap(m_app.services().settingsPath).read(), m_existingIDs, m_existingNames);
}

bool OnlineBankView::isDownloading() const
{
    return m_downloader.isDownloading();
}

void OnlineBankView::toggle(const IndexEntry &entry)
{
    // remove() returns true when the path was picked, so that one call both tests and unpicks;
    // otherwise the path is added.
    if (!m_picked.remove(entry.path))
        m_picked.insert(entry.path);
    rebuildCards();
    refreshFooter();
}

void OnlineBankView::setPicked(const QSet<QString> &picked)
{
    // The set is taken as given, without a check against the index; showIndex() is the place that
    // trims it.
    m_picked = picked;
    rebuildCards();
    refreshFooter();
}

void OnlineBankView::refresh()
{
    // The order matters: an index wins over loading, and loading wins over the empty page. A
    // message appears in the empty page only while there is no index; with one, the footer shows
    // it.
    if (m_index)
        m_content->setCurrentWidget(m_gridScroll);
    else if (m_loading)
        m_content->setCurrentWidget(m_loadingView);
    else {
        m_empty->setDescription(m_message.value_or(QStringLiteral("请检查网络后刷新")));
        m_content->setCurrentWidget(m_empty);
    }
    refreshFooter();
}

void OnlineBankView::refreshFooter()
{
    const bool downloading = isDownloading();
    m_refresh->setEnabled(!m_loading && !downloading);
    m_downloadingMark->setVisible(downloading);
    QPalette p = m_footerText->palette();
    // An error hides the notice: after a download with 2 imports and 1 failure, the footer shows
    // the failure line only.
    if (m_index && m_message) {
        m_footerText->setText(breakAnywhere(*m_message));
        p.setColor(QPalette::WindowText, ScorePalette::record.in(palette()));
    } else {
        m_footerText->setText(breakAnywhere(m_notice.value_or(QString())));
        p.setColor(QPalette::WindowText, Theme::color(Tone::secondary, palette()));
    }
    m_footerText->setPalette(p);
    const bool hasIndex = m_index.has_value();
    m_selectAll->setVisible(hasIndex);
    m_selectNone->setVisible(hasIndex);
    m_downloadButton->setVisible(hasIndex);
    m_selectNone->setEnabled(!m_picked.isEmpty());
    // Needs at least one pick and no running download. The button's text carries the count, so
    // three picks read "下载 3 项".
    m_downloadButton->setEnabled(!m_picked.isEmpty() && !downloading);
    m_downloadButton->setText(m_picked.isEmpty() ? QStringLiteral("下载")
                                                 : QStringLiteral("下载 %1 项").arg(m_picked.size()));
}

void OnlineBankView::rebuildCards()
{
    // toggle() arrives here from the clicked signal of one of these cards, so deleting it directly
    // would destroy the sender inside its own signal. deleteLater() waits for the event loop, and
    // hide() keeps the old card out of sight until then.
    for (CardButton *card : std::as_const(m_cards)) {
        m_grid->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    if (!m_index)
        return;
    // The map is decoded once per rebuild, not once per card.
    const QHash<QString, QString> map = DownloadMap(m_app.services().settingsPath).read();
    m_cards.reserve(m_index->entries.size());
    for (const IndexEntry &entry : m_index->entries)
        m_cards.append(makeCard(entry, m_picked.contains(entry.path),
                                lark::isDownloaded(entry, map, m_existingIDs, m_existingNames)));
    // layoutGrid() computes at least one column, so 0 never matches and the new cards are certain
    // to be placed.
    m_columns = 0;
    layoutGrid();
}

void OnlineBankView::layoutGrid()
{
    // The page's own width: the scroll area's viewport is resized only after
    // the page's resize event.
    const int scrollBar = m_gridScroll->verticalScrollBar()->sizeHint().width();
    // The 32 are the host's side margins. The lower bound of 1 keeps the arithmetic below positive
    // on a tiny page.
    const int width = std::max(1, this->width() - 32 - scrollBar);
    // n columns need n * 220 + (n - 1) * 12 pixels, which gives (width + 12) / 232. A page 800
    // wide with a 16-pixel bar leaves 752, so 764 / 232 gives 3 columns.
    const int columns = std::max(1, (width + cardGap) / (minColumn + cardGap));
    // The gaps come off before dividing: (752 - 24) / 3 = 242. With a single column in 420 pixels
    // the cap applies and the card is 320 wide.
    const int columnWidth = std::min(maxColumn, (width - cardGap * (columns - 1)) / columns);
    // Wrapped descriptions get the height their lines need at this width
    // (up to three lines), so the card grows instead of clipping them.
    const int textWidth = std::max(40, columnWidth - 12 * 2 - 30 - 10 - 10 - 18);
    // Widths and text heights are set on every pass, even when the column count stays the same. A
    // 242-pixel card leaves 150 for text after 24 of margins, the 30-pixel icon, two gaps of 10
    // and the 18-pixel mark, so these figures must follow makeCard().
    for (CardButton *card : std::as_const(m_cards)) {
        card->setFixedWidth(columnWidth);
        // These are the object names given in makeCard(). A card without a description has no such
        // label and is skipped.
        for (const char *name : {"title", "description"}) {
            // Cut to their line limits, so this is at most two or three lines.
            if (auto *label = card->findChild<InkLabel *>(QString::fromLatin1(name)))
                label->setFixedHeight(label->heightForWidth(textWidth));
        }
    }
    // With the column count unchanged and every card already in the grid, the cells are still
    // right, which spares a new arrangement at each resize step.
    if (columns == m_columns && !m_cards.isEmpty() && m_grid->count() == m_cards.size())
        return;
    m_columns = columns;
    for (CardButton *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    for (int i = 0; i < m_cards.size(); ++i) {
        // Cells fill row by row: with 3 columns, card 4 goes to row 1, column 1. Top alignment
        // keeps a short card from stretching to its row's tallest neighbour.
        m_grid->addWidget(m_cards[i], i / columns, i % columns, Qt::AlignTop);
    }
    m_grid->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

// Builds a card for one fixed state; nothing updates it later, so a changed pick or mark means a
// new card. Colours are drawn into the pixmaps here, which is why changeEvent() has to rebuild
// too.
CardButton *OnlineBankView::makeCard(const IndexEntry &entry, bool picked, bool downloaded)
{
    auto *card = new CardButton(m_gridHost);
    card->setObjectName(QStringLiteral("entryCard"));
    card->setProperty("path", entry.path);
    card->setProperty("picked", picked);
    card->setProperty("downloaded", downloaded);
    card->setCheckable(true);
    // Setting the state in code does not emit clicked, so it cannot be mistaken for a user's pick.
    card->setChecked(picked);
    card->setAccessibleName(entry.title());
    card->setMinimumHeight(64);
    const QPalette &pal = palette();
    auto *frame = new PickFrame(picked, card);
    // Installed before the card gets its size from layoutGrid(), so the frame follows from that
    // first resize on.
    new FrameFollower(card, frame);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    card->contentLayout()->setContentsMargins(12, 12, 12, 12);
    card->contentLayout()->addLayout(row);
    auto *icon = new QLabel(card);
    icon->setFixedWidth(30);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Icons::pixmap(entry.isPackage() ? QStringLiteral("shippingbox") : QStringLiteral("books.vertical"),
                                  22, ScorePalette::accent.in(pal)));
    // Like the seal and the mark below, the icon lets the mouse through, so a click on it reaches
    // the card.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    InkLabel *title = clampedLabel(entry.title(), larkHeading(), Tone::primary, 2, card);
    title->setObjectName(QStringLiteral("title"));
    text->addWidget(title);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    QLabel *kind = captionLabel(entry.isPackage() ? QStringLiteral("题库包") : QStringLiteral("题库"), larkMeta(),
                                Theme::color(Tone::secondary, pal), card);
    kind->setObjectName(QStringLiteral("kind"));
    meta->addWidget(kind);
    if (downloaded) {
        auto *seal = new QLabel(card);
        seal->setPixmap(Icons::pixmap(QStringLiteral("checkmark.seal.fill"), 13, ScorePalette::excellent.in(pal)));
        seal->setAttribute(Qt::WA_TransparentForMouseEvents);
        meta->addWidget(seal);
        QLabel *done = captionLabel(QStringLiteral("已下载"), larkMeta(), ScorePalette::excellent.in(pal), card);
        done->setObjectName(QStringLiteral("downloadedMark"));
        meta->addWidget(done);
    }
    meta->addStretch(1);
    text->addLayout(meta);
    // Without a description no label is created, so the card keeps no empty line for it.
    if (entry.description) {
        InkLabel *description = clampedLabel(*entry.description, larkMeta(), Tone::secondary, 3, card);
        description->setObjectName(QStringLiteral("description"));
        text->addWidget(description);
    }
    row->addLayout(text, 1);
    auto *mark = new QLabel(card);
    mark->setPixmap(Icons::pixmap(picked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 18,
                                  picked ? ScorePalette::accent.in(pal) : Theme::color(Tone::secondary, pal)));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark);
    // The frame was created before the other children and would lie beneath them; raising it puts
    // the outline on top.
    frame->raise();
    // The handler keeps its own copy because a card waits for deferred deletion and can outlast
    // the index its entry came from.
    const IndexEntry copy = entry;
    connect(card, &QAbstractButton::clicked, this, [this, copy] { toggle(copy); });
    return card;
}

// The column count depends on the page width, so each resize goes through layoutGrid(), which
// moves cards only when that count changes.
void OnlineBankView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutGrid();
}

void OnlineBankView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Icons and marks hold colours of the old palette, so the cards are made anew. Picks live in
    // m_picked and survive; without cards there is nothing to recolour.
    if (event->type() == QEvent::PaletteChange && !m_cards.isEmpty())
        rebuildCards();
}

} // namespace lark
