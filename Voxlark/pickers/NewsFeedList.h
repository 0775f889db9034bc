#pragma once
// The news sources of the configuration as clickable cards (the choosers of
// the read-aloud and retell pages), and the breadcrumb that heads the
// passages of the chosen source. Neither fetches anything: the page that
// hosts them decides what a pick or a back click does.
#include "config/NewsFeed.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace lark {

class AppState;
class CardButton;

class NewsFeedList : public QWidget {
    Q_OBJECT
public:
    // Follows the configuration's feeds, so an edit in the settings shows at once.
    explicit NewsFeedList(AppState &app, QWidget *parent = nullptr);

    // The feeds shown, in configuration order.
    const QList<NewsFeed> &feeds() const { return m_feeds; }
    // The card of the feed at `index` (for tests).
    CardButton *card(int index) const;
    bool showsEmptyState() const;

signals:
    void picked(const NewsFeed &feed);

private:
    void rebuild();

    AppState &m_app;
    QList<NewsFeed> m_feeds;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_cards;
    QList<CardButton *> m_buttons;
};

class NewsBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit NewsBreadcrumb(const NewsFeed &feed, QWidget *parent = nullptr);

    void setFeed(const NewsFeed &feed);
    QString feedName() const;

signals:
    void back();

private:
    class InkLabel *m_name;
};

} // namespace lark
