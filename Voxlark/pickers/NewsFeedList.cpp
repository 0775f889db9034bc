/*
 * Turns the configured news feeds into a column of clickable cards, or a placeholder when there
 * are none, and draws the one-line breadcrumb with its back button. The list keeps its own copy of
 * the feeds and a card for each, at the same index in both. A change of the configuration reaches
 * the lambda given to observe, which rebuilds the cards only when the feeds differ from that copy.
 * Clicks leave as signals: picked carries the feed of the card, back carries nothing.
 */
#include "pickers/NewsFeedList.h"

#include "state/AppState.h"
#include "widgets/CardColumn.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

QLabel *symbol(const QString &name, Ink ink, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::icon(name, ink).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

NewsFeedList::NewsFeedList(AppState &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_empty = new EmptyState(QStringLiteral("newspaper"), QStringLiteral("还没有新闻源"),
                             QStringLiteral("到 设置 → 新闻源 添加 RSS 新闻源"), this);
    m_empty->setObjectName(QStringLiteral("newsFeedsEmpty"));
    layout->addWidget(m_empty);

    const CardColumn column = makeCardColumn(this);
    m_scroll = column.scroll;
    m_cards = column.cards;
    m_scroll->setObjectName(QStringLiteral("newsFeedsScroll"));
    layout->addWidget(m_scroll);

    // Config covers the whole configuration, so without the comparison an unrelated edit would
    // delete and remake each card.
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config && m_app.config().newsFeeds != m_feeds)
            rebuild();
    });
    rebuild();
}

// An index outside the list gives null: with three feeds, 2 gives the last card while 3 and -1
// give null. The pointer lasts until the next rebuild, which deletes the cards.
CardButton *NewsFeedList::card(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

// isHidden tells what setVisible last asked for, so the answer is right even while the window
// itself is not on screen; isVisible would say false then.
bool NewsFeedList::showsEmptyState() const
{
    return !m_empty->isHidden();
}

void NewsFeedList::rebuild()
{
    m_feeds = m_app.config().newsFeeds;
    // Deleting a card also takes it out of the layout, so the new cards can be inserted from index
    // 0 again.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_empty->setVisible(m_feeds.isEmpty());
    m_scroll->setVisible(!m_feeds.isEmpty());
    for (qsizetype i = 0; i < m_feeds.size(); ++i) {
        const NewsFeed feed = m_feeds.at(i);
        auto *button = new CardButton(m_scroll->widget());
        button->setObjectName(QStringLiteral("newsFeedsCard"));
        button->contentLayout()->setContentsMargins(12, 12, 12, 12);
        auto *row = new QHBoxLayout;
        row->addWidget(symbol(QStringLiteral("dot.radiowaves.up.forward"), {Tone::secondary}, 18, button));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *name = new InkLabel(feed.displayName(), button);
        name->setWordWrap(true);
        name->setObjectName(QStringLiteral("newsFeedsName"));
        name->setFont(larkHeading());
        name->setElideMiddle(false);
        name->setMaxLines(1);
        auto *url = new InkLabel(feed.url, button);
        url->setWordWrap(true);
        url->setObjectName(QStringLiteral("newsFeedsUrl"));
        url->setFont(larkMeta());
        url->setInk({Tone::secondary});
        url->setElideMiddle(true);
        texts->addWidget(name);
        texts->addWidget(url);
        row->addLayout(texts, 1);
        row->addWidget(symbol(QStringLiteral("chevron.right"), {Tone::tertiary}, 14, button));
        button->contentLayout()->addLayout(row);
        // Labels do not take the clicks: the whole card is the button.
        for (QWidget *child : button->findChildren<QWidget *>())
            if (child != button->card())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The lambda holds its own copy of the feed, so a click does not depend on m_feeds, which
        // the next rebuild replaces.
        connect(button, &QAbstractButton::clicked, this, [this, feed] { emit picked(feed); });
        // Inserting at i puts the cards in configuration order ahead of anything else in the
        // column.
        m_cards->insertWidget(int(i), button);
        m_buttons.append(button);
    }
}

NewsBreadcrumb::NewsBreadcrumb(const NewsFeed &feed, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("newsBreadcrumbBack"));
    back->setAutoRaise(true);
    back->setText(QStringLiteral("新闻"));
    back->setIcon(Icons::icon(QStringLiteral("newspaper")));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, &NewsBreadcrumb::back);
    row->addWidget(back);
    auto *chevron = new QLabel(this);
    chevron->setPixmap(Icons::icon(QStringLiteral("chevron.right"), Ink{Tone::secondary}).pixmap(12, 12));
    row->addWidget(chevron);
    m_name = new InkLabel(QString(), this);
    m_name->setWordWrap(true);
    m_name->setObjectName(QStringLiteral("newsBreadcrumbName"));
    QFont bold = font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_name->setWordWrap(false);
    row->addWidget(m_name);
    row->addStretch(1);
    setFeed(feed);
}

void NewsBreadcrumb::setFeed(const NewsFeed &feed)
{
    m_name->setFullText(feed.displayName());
}

// Only the label holds the name, so this gives the display name of the feed last set, not its URL.
QString NewsBreadcrumb::feedName() const
{
    return m_name->fullText();
}

} // namespace lark
