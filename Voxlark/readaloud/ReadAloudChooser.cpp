/*
 * Lets the user choose a passage to read aloud, from the text bank or from a news feed, and hands
 * the choice to the session. The session holds the feed, the candidates, the errors and the phase;
 * this widget holds the source, the switch that hides read texts and the keys of the texts already
 * read. User actions change the session, and its notices come back through onSession. From there
 * updateBody decides which parts are shown and updateCandidates which passages. The read keys
 * arrive through takeReadKeys, which filters the passages again.
 */
#include "readaloud/ReadAloudChooser.h"

#include "content/PassageCandidate.h"
#include "pickers/BankPicker.h"
#include "pickers/NewsFeedList.h"
#include "readaloud/Chip.h"
#include "readaloud/ReadKeys.h"
#include "sessions/Detach.h"
#include "sessions/ReadAloudSession.h"
#include "state/AppState.h"
#include "state/HistoryRequest.h"
#include "state/UiPrefs.h"
#include "widgets/CardColumn.h"
#include "widgets/CardStyle.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace lark {

void ReadAloudChooser::buildHeader(QVBoxLayout *layout)
{
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("选一段今天要读的"), this);
    title->setFont(larkTitle2Bold());
    header->addWidget(title);
    m_source = new SegmentedPicker({{QStringLiteral("题库"), {}}, {QStringLiteral("新闻"), {}}}, this);
    m_source->setObjectName(QStringLiteral("readAloudSource"));
    m_source->setAccessibleName(QStringLiteral("来源"));
    m_source->setFixedWidth(140);
    connect(m_source, &SegmentedPicker::chosen, this, [this](int index) { setFromBank(index == 0); });
    header->addWidget(m_source);
    header->addStretch(1);
    m_hideReadBox = new QCheckBox(QStringLiteral("隐藏已读"), this);
    m_hideReadBox->setObjectName(QStringLiteral("readAloudHideRead"));
    m_hideReadBox->setToolTip(QStringLiteral("选题时不显示已经读过的文章"));
    // Set before the connection is made: the handler uses m_bankPicker, which buildBankBody makes
    // only later, so restoring the stored choice must not run it.
    m_hideReadBox->setChecked(m_hideRead);
    connect(m_hideReadBox, &QCheckBox::toggled, this, [this](bool on) {
        m_hideRead = on;
        // Only hiding needs the keys. The passages are filtered at once with the keys at hand and
        // again when the answer comes.
        if (on)
            loadReadKeys(false);
        m_app.prefs().setReadAloudHideRead(on);
        m_bankPicker->setHideRead(on);
        updateCandidates();
    });
    header->addWidget(m_hideReadBox);
    m_reload = new QPushButton(Icons::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("换一批"), this);
    m_reload->setObjectName(QStringLiteral("readAloudReload"));
    connect(m_reload, &QPushButton::clicked, this, &ReadAloudChooser::loadAgain);
    header->addWidget(m_reload);
    layout->addLayout(header);
}

void ReadAloudChooser::buildBankBody(QVBoxLayout *layout)
{
    // Bank source.
    m_bankBody = new QWidget(this);
    m_bankBody->setObjectName(QStringLiteral("readAloudBankBody"));
    auto *bankLayout = new QVBoxLayout(m_bankBody);
    bankLayout->setContentsMargins(0, 0, 0, 0);
    // Its statistics count read-aloud attempts only, and it hides read texts
    // by the same switch as the news list.
    m_bankPicker = new BankPicker(m_app, ModuleKind::readAloud, m_hideRead, m_bankBody);
    m_bankPicker->setObjectName(QStringLiteral("readAloudBankPicker"));
    connect(m_bankPicker, &BankPicker::textPicked, this, [this](const BankCollection &bank, const BankItem &item) {
        m_session->select(PassageCandidate::fromBank(bank, item));
    });
    bankLayout->addWidget(m_bankPicker);
    layout->addWidget(m_bankBody, 1);
}

void ReadAloudChooser::buildFeeds(QVBoxLayout *layout)
{
    // News source without a feed: the feeds.
    m_feeds = new NewsFeedList(m_app, this);
    m_feeds->setObjectName(QStringLiteral("readAloudFeeds"));
    connect(m_feeds, &NewsFeedList::picked, this, &ReadAloudChooser::pickFeed);
    layout->addWidget(m_feeds, 1);
}

void ReadAloudChooser::buildNewsBody(QVBoxLayout *layout)
{
    // News source with a feed: breadcrumb and passages.
    m_newsBody = new QWidget(this);
    m_newsBody->setObjectName(QStringLiteral("readAloudNewsBody"));
    auto *news = new QVBoxLayout(m_newsBody);
    news->setContentsMargins(0, 0, 0, 0);
    news->setSpacing(12);
    // The breadcrumb wants a feed at once. Without one it gets an empty one, which nobody sees:
    // the news body is shown only with a feed, and updateBody sets the name then.
    m_breadcrumb = new NewsBreadcrumb(m_session->newsFeed().value_or(NewsFeed(QString(), QString())), m_newsBody);
    // Only the session is changed here. Its NewsFeed notice then makes updateBody swap the
    // passages for the feeds.
    connect(m_breadcrumb, &NewsBreadcrumb::back, this, [this] { m_session->closeFeed(); });
    news->addWidget(m_breadcrumb);
    m_loading = new QWidget(m_newsBody);
    m_loading->setObjectName(QStringLiteral("readAloudLoading"));
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    auto *bar = new QProgressBar(m_loading);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(220);
    loading->addWidget(bar, 0, Qt::AlignHCenter);
    auto *loadingText = new InkLabel(QStringLiteral("正在获取新闻…"), m_loading);
    loadingText->setWordWrap(true);
    loadingText->setInk({Tone::secondary});
    loadingText->setAlignment(Qt::AlignHCenter);
    loading->addWidget(loadingText);
    loading->addStretch(1);
    news->addWidget(m_loading, 1);
    const CardColumn column = makeCardColumn(m_newsBody);
    m_scroll = column.scroll;
    m_cards = column.cards;
    m_scroll->setObjectName(QStringLiteral("readAloudCandidates"));
    news->addWidget(m_scroll, 1);
    m_errors = new InkLabel(QString(), m_newsBody);
    m_errors->setWordWrap(true);
    m_errors->setObjectName(QStringLiteral("readAloudNewsErrors"));
    m_errors->setFont(larkMeta());
    m_errors->setInk({Tone::secondary});
    news->addWidget(m_errors);
    layout->addWidget(m_newsBody, 1);
}

// The steps depend on order: m_hideRead is read from the preferences before the header and the
// bank picker use it, the build methods add the parts from top to bottom, and the history is asked
// only after all widgets exist, because takeReadKeys updates them.
ReadAloudChooser::ReadAloudChooser(AppState &app, std::shared_ptr<ReadAloudSession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_hideRead(app.prefs().readAloudHideRead()),
      m_history(app, this, [this](const QList<RecordEntry> &entries) { takeReadKeys(entries); })
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    buildHeader(layout);
    buildBankBody(layout);
    buildFeeds(layout);
    buildNewsBody(layout);

    observe(m_session.get(), this, &ReadAloudChooser::onSession);
    // The session may already hold a feed and candidates, so the first state is read here, not
    // awaited from a notice.
    updateBody();
    updateCandidates();
    if (m_hideRead)
        loadReadKeys(false);
}

// Changing the source leaves the session alone, so a feed left open is still there when the user
// returns to the news.
void ReadAloudChooser::setFromBank(bool fromBank)
{
    m_fromBank = fromBank;
    m_source->setCurrent(fromBank ? 0 : 1);
    updateBody();
}

// Counts what a reader sees as characters, not UTF-16 units: an emoji stored as two units counts
// once, and 你好。 counts 3 with its punctuation. The finder returns -1 at the end, so an empty text
// gives 0.
int ReadAloudChooser::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

void ReadAloudChooser::reloadReadKeys()
{
    loadReadKeys(true);
}

void ReadAloudChooser::loadReadKeys(bool fresh)
{
    m_history.ask(fresh);
}

// The new set replaces the old one. The signal comes last, so a listener finds the passages
// already filtered by it.
void ReadAloudChooser::takeReadKeys(const QList<RecordEntry> &entries)
{
    m_readKeys = articleKeys(entries, ModuleKind::readAloud);
    updateCandidates();
    emit readKeysLoaded();
}

void ReadAloudChooser::onSession(ReadAloudSession::Field field)
{
    switch (field) {
    case ReadAloudSession::Field::Phase: {
        const ReadAloudSession::Phase phase = m_session->phase();
        updateBody();
        // The chooser uses the keys only while it is shown: a passage read in
        // the take just made counts as read when the session comes back here.
        if (m_hideRead
            && (phase == ReadAloudSession::Phase::idle || phase == ReadAloudSession::Phase::loading
                || phase == ReadAloudSession::Phase::choosing))
            loadReadKeys(false);
        break;
    }
    case ReadAloudSession::Field::NewsFeed: updateBody(); break;
    case ReadAloudSession::Field::Candidates:
    case ReadAloudSession::Field::NewsErrors: updateCandidates(); break;
    // Fields that change nothing here are listed one by one, without a default, so a compiler can
    // warn when a new field is not handled.
    case ReadAloudSession::Field::Selected:
    case ReadAloudSession::Field::Chars:
    case ReadAloudSession::Field::Level:
    case ReadAloudSession::Field::Recite:
    case ReadAloudSession::Field::StartedAt:
    case ReadAloudSession::Field::Result:
    case ReadAloudSession::Field::Entry:
    case ReadAloudSession::Field::Message:
    case ReadAloudSession::Field::ScoringHint:
    case ReadAloudSession::Field::AlignOverride:
    case ReadAloudSession::Field::NextBank: break;
    }
}

// Shows one of three bodies: the bank whatever feed is open, the feed list for news without a
// feed, the passages for news with one. The reload button goes with the passages and is disabled
// while a load runs, so it cannot start a second one.
void ReadAloudChooser::updateBody()
{
    const bool hasFeed = m_session->newsFeed().has_value();
    const bool loading = m_session->phase() == ReadAloudSession::Phase::loading;
    m_bankBody->setVisible(m_fromBank);
    m_feeds->setVisible(!m_fromBank && !hasFeed);
    m_newsBody->setVisible(!m_fromBank && hasFeed);
    m_reload->setVisible(!m_fromBank && hasFeed);
    m_reload->setEnabled(!loading);
    if (hasFeed)
        m_breadcrumb->setFeed(*m_session->newsFeed());
    m_loading->setVisible(loading);
    m_scroll->setVisible(!loading);
    // Both the phase and the error list decide this and either can change alone, so
    // updateCandidates sets it as well.
    m_errors->setVisible(!loading && !m_session->newsErrors().isEmpty());
}

void ReadAloudChooser::updateCandidates()
{
    const QList<PassageCandidate> shown = visibleCandidates(m_session->candidates(), m_readKeys, m_hideRead);
    m_errors->setFullText(m_session->newsErrors().join(QLatin1Char('\n')));
    m_errors->setVisible(m_session->phase() != ReadAloudSession::Phase::loading && !m_session->newsErrors().isEmpty());
    // An equal list keeps its cards. With five candidates of which two are read, hiding shows
    // three, and a new key that matches none of these remakes nothing. The errors are set above
    // this test because they can change while the passages do not.
    if (shown == m_shown && m_cardButtons.size() == shown.size())
        return;
    m_shown = shown;
    qDeleteAll(m_cardButtons);
    m_cardButtons.clear();
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        CardButton *card = makeCard(m_shown.at(i));
        m_cards->insertWidget(int(i), card);
        m_cardButtons.append(card);
    }
}

CardButton *ReadAloudChooser::makeCard(const PassageCandidate &candidate)
{
    auto *button = new CardButton(m_scroll->widget());
    button->setObjectName(QStringLiteral("readAloudCandidate"));
    QVBoxLayout *content = button->contentLayout();
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(6);
    auto *row = new QHBoxLayout;
    auto *badge = new Chip(candidate.item.feed, button);
    badge->setObjectName(QStringLiteral("readAloudCandidateFeed"));
    row->addWidget(badge);
    auto *length = new InkLabel(QString::number(characterCount(candidate.passage)) + QStringLiteral(" 字"), button);
    length->setWordWrap(true);
    length->setObjectName(QStringLiteral("readAloudCandidateLength"));
    length->setFont(larkMeta());
    length->setInk({Tone::secondary});
    length->setWordWrap(false);
    row->addWidget(length);
    row->addStretch(1);
    content->addLayout(row);
    auto *title = new InkLabel(candidate.item.title, button);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("readAloudCandidateTitle"));
    title->setFont(larkHeading());
    title->setMaxLines(2);
    content->addWidget(title);
    auto *passage = new InkLabel(candidate.passage, button);
    passage->setWordWrap(true);
    passage->setObjectName(QStringLiteral("readAloudCandidatePassage"));
    passage->setFont(larkBody());
    passage->setInk({Tone::secondary});
    passage->setMaxLines(3);
    content->addWidget(passage);
    // The chip and the labels let the mouse through, so a click on them reaches the button.
    for (QWidget *child : button->findChildren<QWidget *>())
        if (child != button->card())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The handler holds its own copy of the candidate, so a click does not depend on m_shown,
    // which a later update replaces.
    connect(button, &QAbstractButton::clicked, this, [this, candidate] { m_session->select(candidate); });
    return button;
}

void ReadAloudChooser::pickFeed(const NewsFeed &feed)
{
    // The feed goes first, because loadCandidates takes none and works with the one the session
    // holds.
    m_session->setNewsFeed(feed);
    // Not awaited: the session drops an answer for a feed that was closed.
    detach(m_session->loadCandidates());
}

void ReadAloudChooser::loadAgain()
{
    // The feed stays the same; the new passages arrive through the session's notices, as after a
    // pick.
    detach(m_session->loadCandidates());
}

} // namespace lark
