/*
 * Lets the user pick what to retell from one of four origins, each with its own body in a stacked
 * widget. Whatever the origin, a pick ends in the session: begin() with a RetellSource, or
 * beginCustom() for typed text. The session holds the news and recent lists; the page observes its
 * fields and rebuilds the matching body, so handlers change the session and leave the redraw to
 * the notification. m_origin is the page's own state and is changed through setOrigin, which keeps
 * picker, body and refresh button in agreement.
 */
#include "retell/RetellChooser.h"

#include "content/PassageCandidate.h"
#include "pickers/BankPicker.h"
#include "pickers/NewsFeedList.h"
#include "retell/ProgressLine.h"
#include "retell/RetellFormat.h"
#include "retell/RetellLabels.h"
#include "sessions/Detach.h"
#include "sessions/RetellSession.h"
#include "state/AppState.h"
#include "util/Chars.h"
#include "widgets/BusySpinner.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/ProminentButton.h"
#include "widgets/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

// A column of cards at the top of a scroll area.
QVBoxLayout *cardColumn(QWidget *content, int spacing)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(spacing);
    // The stretch stays the last item and holds the cards at the top; addCard and the clearing
    // loop in refreshCandidates both count on it.
    column->addStretch(1);
    return column;
}

// Inserts before the trailing stretch. With two cards and the stretch the count is 3, so the new
// card goes in at index 2, after the existing ones.
void addCard(QVBoxLayout *column, QWidget *card)
{
    column->insertWidget(column->count() - 1, card);
}

CardButton *makeCard(QWidget *parent, int spacing)
{
    auto *card = new CardButton(parent);
    card->contentLayout()->setContentsMargins(12, 12, 12, 12);
    card->contentLayout()->setSpacing(spacing);
    return card;
}

} // namespace

// The order here is shared: the picker's options are built from it, a chosen index is looked up in
// it, and the bodies array in setOrigin has to follow it.
const QList<RetellChooser::Origin> &RetellChooser::allOrigins()
{
    static const QList<Origin> all{Origin::recent, Origin::news, Origin::bank, Origin::custom};
    return all;
}

// These texts are both the picker's labels and the keys fromTitle searches for, so each must stay
// distinct.
QString RetellChooser::title(Origin origin)
{
    switch (origin) {
    case Origin::recent: return QStringLiteral("朗诵历史");
    case Origin::news: return QStringLiteral("新闻");
    case Origin::bank: return QStringLiteral("题库");
    case Origin::custom: return QStringLiteral("自己输入");
    }
    return QString();
}

// Inverse of title(), found by comparing with each origin's label; text that matches none gives
// nullopt.
std::optional<RetellChooser::Origin> RetellChooser::fromTitle(const QString &text)
{
    for (Origin o : allOrigins())
        if (title(o) == text)
            return o;
    return std::nullopt;
}

// A record that carries no source cannot be retold and gives nullopt. Otherwise the record's id
// travels with the source, which the news and bank overloads leave empty because their texts come
// from no record.
std::optional<RetellSource> RetellChooser::sourceOf(const RecordEntry &entry)
{
    if (!entry.meta.source)
        return std::nullopt;
    return RetellSource{entry.meta.id, *entry.meta.source};
}

// The passage chosen for the candidate becomes the text, while title and link come from the news
// item it belongs to.
RetellSource RetellChooser::sourceOf(const PassageCandidate &candidate)
{
    return RetellSource{std::nullopt,
                        NewsSource(candidate.item.title, candidate.item.link, candidate.passage, candidate.audioURL)};
}

// The link is asked of the collection because the item alone does not supply it; text and audio
// are the item's own.
RetellSource RetellChooser::sourceOf(const BankCollection &collection, const BankItem &item)
{
    return RetellSource{std::nullopt, NewsSource(item.title, collection.articleLink(item), item.text, item.audio)};
}

void RetellChooser::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->addWidget(new InkLabel(QStringLiteral("选一篇内容来复述"), larkTitle2Bold(), {}, this));
    QList<SegmentedPicker::Option> options;
    // Options are added in allOrigins() order, so the index the picker reports can be used in that
    // list directly.
    for (Origin o : allOrigins())
        options.append({title(o), QString()});
    m_picker = new SegmentedPicker(options, this);
    m_picker->setFixedWidth(320);
    m_picker->setObjectName(QStringLiteral("retellOrigin"));
    m_picker->setAccessibleName(QStringLiteral("来源"));
    header->addWidget(m_picker);
    header->addStretch(1);
    // Its visibility and enabled state are left to refreshHeader, since they depend on the origin
    // and on the session.
    m_refresh = new QPushButton(Icons::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("换一批"), this);
    m_refresh->setObjectName(QStringLiteral("retellNewsRefresh"));
    header->addWidget(m_refresh);
    column->addLayout(header);
}

// Just an empty holder with a layout; rebuildRecent fills it and empties it again each time the
// records change.
void RetellChooser::buildRecentBody()
{
    // Recent read-aloud attempts.
    m_recent = new QWidget(m_bodies);
    new QVBoxLayout(m_recent);
    m_recent->layout()->setContentsMargins(0, 0, 0, 0);
    m_bodies->addWidget(m_recent);
}

// Feed list and feed view sit in the same column and rebuildNews shows one of them at a time.
// Inside the feed view, the progress line and the card scroller take turns in the same way under
// refreshCandidates.
void RetellChooser::buildNewsBody()
{
    // News: the feed list, or one feed's candidates.
    m_news = new QWidget(m_bodies);
    auto *news = new QVBoxLayout(m_news);
    news->setContentsMargins(0, 0, 0, 0);
    news->setSpacing(10);
    m_feedList = new NewsFeedList(m_app, m_news);
    news->addWidget(m_feedList, 1);
    m_feedView = new QWidget(m_news);
    auto *feedView = new QVBoxLayout(m_feedView);
    feedView->setContentsMargins(0, 0, 0, 0);
    feedView->setSpacing(10);
    // Starts with an empty feed as a placeholder; rebuildNews sets the real one before the view is
    // shown with it.
    m_breadcrumb = new NewsBreadcrumb(NewsFeed(QString(), QString()), m_feedView);
    feedView->addWidget(m_breadcrumb);
    m_candidateLoading = progressLine(QStringLiteral("正在获取新闻…"), m_feedView);
    feedView->addWidget(m_candidateLoading, 1);
    auto *cards = new QWidget;
    m_candidateCards = cardColumn(cards, 10);
    m_candidateScroll = transparentScroller(cards, m_feedView);
    feedView->addWidget(m_candidateScroll, 1);
    m_newsNotice = new InkLabel(QString(), larkMeta(), {Tone::secondary}, m_feedView);
    m_newsNotice->setObjectName(QStringLiteral("retellNewsNotice"));
    m_newsNotice->setWordWrap(true);
    feedView->addWidget(m_newsNotice);
    news->addWidget(m_feedView, 1);
    m_bodies->addWidget(m_news);
    connect(m_feedList, &NewsFeedList::picked, this, &RetellChooser::pickFeed);
    // Going back only closes the feed in the session; the switch to the list is made by
    // rebuildNews when the NewsFeed field is reported.
    connect(m_breadcrumb, &NewsBreadcrumb::back, this, [this] { m_session->closeFeed(); });
}

void RetellChooser::buildBankBody()
{
    // Banks: no practice statistics and nothing hidden on this page.
    m_bankPicker = new BankPicker(m_app, std::nullopt, false, m_bodies);
    m_bodies->addWidget(m_bankPicker);
    // A picked bank text starts the retelling at once, with no confirming step, like a click on a
    // news card.
    connect(m_bankPicker, &BankPicker::textPicked, this,
            [this](const BankCollection &bank, const BankItem &item) { m_session->begin(sourceOf(bank, item)); });
}

void RetellChooser::buildCustomBody()
{
    // Typed text.
    m_custom = new QWidget(m_bodies);
    auto *custom = new QVBoxLayout(m_custom);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(10);
    auto *hint = new InkLabel(QStringLiteral("粘贴或输入要复述的内容，开始后原文会被隐藏，需要时可点「查看原文」。"),
                              bodyFont(), {Tone::secondary}, m_custom);
    hint->setWordWrap(true);
    custom->addWidget(hint);
    m_customTitle = new QLineEdit(m_custom);
    m_customTitle->setObjectName(QStringLiteral("retellCustomTitle"));
    m_customTitle->setPlaceholderText(QStringLiteral("标题（可不填）"));
    m_customTitle->setMaximumWidth(420);
    custom->addWidget(m_customTitle);
    auto *editorCard = new TintedCard({Tone::secondary, 0.08}, m_custom);
    auto *editorLayout = new QVBoxLayout(editorCard);
    editorLayout->setContentsMargins(8, 8, 8, 8);
    m_customText = new QPlainTextEdit(editorCard);
    m_customText->setObjectName(QStringLiteral("retellCustomText"));
    m_customText->setFrameShape(QFrame::NoFrame);
    m_customText->viewport()->setAutoFillBackground(false);
    m_customText->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // The configured size is read while the page is built, so this editor keeps it for the page's
    // lifetime.
    m_customText->setFont(Theme::sansFont(m_app.config().fontSize));
    editorLayout->addWidget(m_customText);
    custom->addWidget(editorCard, 1);
    auto *startRow = new QHBoxLayout;
    m_customCount = new InkLabel(QString(), larkMeta(), {Tone::secondary}, m_custom);
    m_customCount->setObjectName(QStringLiteral("retellCustomCount"));
    startRow->addWidget(m_customCount);
    startRow->addStretch(1);
    m_customStart = new ProminentButton(QStringLiteral("开始复述"), m_custom);
    m_customStart->setObjectName(QStringLiteral("retellCustomStart"));
    m_customStart->setDefault(true);
    startRow->addWidget(m_customStart);
    custom->addLayout(startRow);
    m_bodies->addWidget(m_custom);
    // Each edit updates the length and the start button; refreshCustom uses both, so the
    // connection is made after they exist.
    connect(m_customText, &QPlainTextEdit::textChanged, this, &RetellChooser::refreshCustom);
    connect(m_customStart, &QPushButton::clicked, this, [this] {
        const QString text = m_customText->toPlainText();
        // The same test that enables the button is made again on the text actually about to be
        // used.
        if (!retellFormat::customStartable(text))
            return;
        // Title and text are copied before the fields are cleared, as the session needs them
        // afterwards. Clearing the editor also fires textChanged, so the count and the button
        // return to their empty state by themselves.
        const QString heading = m_customTitle->text();
        m_customTitle->clear();
        m_customText->clear();
        m_session->beginCustom(heading, text);
    });
}

// Connects the header controls and maps each session field to the part of the page that shows it,
// so a change redraws no more than it has to.
void RetellChooser::wireControls()
{
    connect(m_picker, &SegmentedPicker::chosen, this,
            [this](int index) { setOrigin(allOrigins().value(index, Origin::recent)); });
    // Loading is asynchronous and the handler does not wait; progress comes back through the
    // NewsLoading, News and NewsErrors fields.
    connect(m_refresh, &QPushButton::clicked, this, [this] { detach(m_session->loadNews()); });

    observe(m_session.get(), this, [this](RetellSession::Field field) {
        switch (field) {
        case RetellSession::Field::Recent: rebuildRecent(); break;
        // Opening or closing a feed swaps the news body and also decides whether the refresh
        // button is shown, hence both calls.
        case RetellSession::Field::NewsFeed:
            rebuildNews();
            refreshHeader();
            break;
        case RetellSession::Field::News:
        case RetellSession::Field::NewsErrors: refreshCandidates(); break;
        // While loading, the cards give way to the progress line and the refresh button is
        // disabled.
        case RetellSession::Field::NewsLoading:
            refreshCandidates();
            refreshHeader();
            break;
        // Fields that do not affect choosing. Naming them instead of using a default lets a
        // compiler that checks enum switches point out a newly added field.
        case RetellSession::Field::Phase:
        case RetellSession::Field::Source:
        case RetellSession::Field::Mode:
        case RetellSession::Field::LiveText:
        case RetellSession::Field::Transcript:
        case RetellSession::Field::Level:
        case RetellSession::Field::StartedAt:
        case RetellSession::Field::Entry:
        case RetellSession::Field::Metrics:
        case RetellSession::Field::Evaluation:
        case RetellSession::Field::IsReporting:
        case RetellSession::Field::ReportDraft:
        case RetellSession::Field::Report:
        case RetellSession::Field::BriefReport:
        case RetellSession::Field::Message: break;
        }
    });
}

// The one place that changes the origin, for the picker's choice as well as for the initial state.
void RetellChooser::setOrigin(Origin origin)
{
    m_origin = origin;
    m_picker->setCurrent(int(allOrigins().indexOf(origin)));
    // Must list the bodies in allOrigins() order: the bank is at index 2 there, so its picker is
    // third here.
    QWidget *bodies[] = {m_recent, m_news, m_bankPicker, m_custom};
    m_bodies->setCurrentWidget(bodies[int(allOrigins().indexOf(origin))]);
    refreshHeader();
}

// Header and stack come first because the build methods fill m_bodies and setOrigin needs the
// picker. Sharing ownership of the session keeps it alive for the handlers as long as the page
// exists.
RetellChooser::RetellChooser(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    buildHeader(column);
    m_bodies = new QStackedWidget(this);
    column->addWidget(m_bodies, 1);

    buildRecentBody();
    buildNewsBody();
    buildBankBody();
    buildCustomBody();
    wireControls();

    // The first three calls fill the bodies with what the session and the editor hold now;
    // setOrigin comes last, when every body exists, and sets the header too.
    rebuildRecent();
    rebuildNews();
    refreshCustom();
    setOrigin(Origin::recent);
}

// There is something to reload only when the news origin is chosen and a feed is open, so the
// button is hidden on the other bodies and on the feed list. Disabling it while loading prevents a
// second load from being started by a click.
void RetellChooser::refreshHeader()
{
    m_refresh->setVisible(m_origin == Origin::news && m_session->newsFeed().has_value());
    m_refresh->setEnabled(!m_session->newsLoading());
}

// Throws away the old content and builds it again from the session's list: either one empty-state
// widget with a way to the read-aloud module, or a scroller with a card per record.
void RetellChooser::rebuildRecent()
{
    clearLayout(m_recent->layout());
    const QList<RecordEntry> &recent = m_session->recent();
    if (recent.isEmpty()) {
        auto *go = new QPushButton(QStringLiteral("去朗诵"));
        go->setObjectName(QStringLiteral("retellRecentGoReadAloud"));
        connect(go, &QPushButton::clicked, this,
                [this] { m_app.setSelection(SidebarItem::module(ModuleKind::readAloud)); });
        auto *empty =
            new EmptyState(QStringLiteral("book"), QStringLiteral("还没有可复述的朗诵"),
                           QStringLiteral("读过的朗诵会出现在这里；也可以改选新闻、题库，或自己输入内容"), m_recent);
        empty->setSymbolLook(40, Tone::secondary);
        empty->setTitleLook(larkTitle3Bold(), {});
        empty->setDescriptionWidth(460);
        empty->addAction(go);
        empty->setObjectName(QStringLiteral("retellRecentEmpty"));
        m_recent->layout()->addWidget(empty);
        // Leaving here keeps an empty scroller from being added under the notice.
        return;
    }
    auto *content = new QWidget;
    QVBoxLayout *column = cardColumn(content, 10);
    for (const RecordEntry &entry : recent) {
        CardButton *card = makeCard(content, 4);
        card->setObjectName(QStringLiteral("retellRecentCard"));
        auto *top = new QHBoxLayout;
        top->addWidget(new InkLabel(retellFormat::recentDate(entry.meta.date, QLocale::system()), larkMeta(),
                                    {Tone::secondary}, card));
        top->addStretch(1);
        // Without a score the label is left out and the date stands alone. Dereferencing
        // totalScore for the colour relies on recentScoreText returning text only when a score is
        // present.
        if (const auto score = retellFormat::recentScoreText(entry.meta.totalScore)) {
            auto *scoreLabel = new InkLabel(*score, larkMeta(), scoreColor(*entry.meta.totalScore).ink(), card);
            scoreLabel->setObjectName(QStringLiteral("retellRecentScore"));
            top->addWidget(scoreLabel);
        }
        card->contentLayout()->addLayout(top);
        auto *heading = new InkLabel(entry.meta.source ? entry.meta.source->title : QString(), larkHeading(), {}, card);
        // A long title is held to two lines so that one record cannot dominate the column.
        heading->setMaxLines(2);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        card->contentLayout()->addWidget(heading);
        // Worked out now and captured by value, because entry refers into the session's list,
        // which may have changed by the time of a click. A record without a source is still
        // listed, but clicking it starts nothing.
        const std::optional<RetellSource> source = sourceOf(entry);
        connect(card, &CardButton::clicked, this, [this, source] {
            if (source)
                m_session->begin(*source);
        });
        addCard(column, card);
    }
    m_recent->layout()->addWidget(transparentScroller(content, m_recent));
}

// Exactly one of the two views is visible, depending on whether the session has a feed. The
// candidates are refreshed only for an open feed, as their view is hidden otherwise.
void RetellChooser::rebuildNews()
{
    const auto &feed = m_session->newsFeed();
    m_feedList->setVisible(!feed);
    m_feedView->setVisible(feed.has_value());
    if (feed) {
        m_breadcrumb->setFeed(*feed);
        refreshCandidates();
    }
}

void RetellChooser::pickFeed(const NewsFeed &feed)
{
    // The feed is set first because loadNews takes no argument and has to find the new choice in
    // the session.
    m_session->setNewsFeed(feed);
    detach(m_session->loadNews());
}

// Redraws the open feed from the session's current state. It runs for the candidates, the errors
// and the loading flag alike, so it derives everything afresh and can be called at any time, in
// any order.
void RetellChooser::refreshCandidates()
{
    const bool loading = m_session->newsLoading();
    m_candidateLoading->setVisible(loading);
    m_candidateScroll->setVisible(!loading);
    // Takes the first item until one is left, the stretch: with three cards the count goes 4, 3,
    // 2, 1.
    while (m_candidateCards->count() > 1) {
        QLayoutItem *item = m_candidateCards->takeAt(0);
        // takeAt gives up the layout item but not its widget, so both need disposing of.
        // deleteLater keeps a card alive until control is back in the event loop, in case the
        // rebuild was set off from one of its own signals.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<PassageCandidate> &news = m_session->news();
    for (const PassageCandidate &candidate : news) {
        // The scroller is a temporary parent; adding the card to the column moves it to the widget
        // that owns that layout.
        CardButton *card = makeCard(m_candidateScroll, 6);
        card->setObjectName(QStringLiteral("retellNewsCard"));
        auto *top = new QHBoxLayout;
        top->addWidget(new CapsuleLabel(candidate.item.feed, larkMeta(), {}, 6, 2, card));
        top->addWidget(new InkLabel(retellFormat::lengthText(candidate.passage), larkMeta(), {Tone::secondary}, card));
        top->addStretch(1);
        card->contentLayout()->addLayout(top);
        auto *heading = new InkLabel(candidate.item.title, larkHeading(), {}, card);
        heading->setMaxLines(2);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        card->contentLayout()->addWidget(heading);
        auto *passage = new InkLabel(candidate.passage, larkBody(), {Tone::secondary}, card);
        // A preview of at most three lines; the source captured below carries the full passage.
        passage->setMaxLines(3);
        passage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        card->contentLayout()->addWidget(passage);
        // Copied for the handler, since the candidate reference may be gone once the list is
        // replaced.
        const RetellSource source = sourceOf(candidate);
        connect(card, &CardButton::clicked, this, [this, source] { m_session->begin(source); });
        addCard(m_candidateCards, card);
    }
    // An empty list means nothing was found only after loading has ended; before that the progress
    // line stands alone. The errors are passed on so that the wording can take them into account.
    const bool notice = !loading && news.isEmpty();
    m_newsNotice->setText(notice ? retellFormat::newsNotice(m_session->newsErrors()) : QString());
    m_newsNotice->setVisible(notice);
}

// Count and button are derived from the same text, so they agree with each other; the click
// handler applies the same startable test.
void RetellChooser::refreshCustom()
{
    const QString text = m_customText->toPlainText();
    m_customCount->setText(retellFormat::lengthText(text));
    m_customStart->setEnabled(retellFormat::customStartable(text));
}

} // namespace lark
