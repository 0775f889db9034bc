#pragma once
// The passage chooser of the read-aloud page: the source switch (bank or
// news), the hide-read filter kept across launches, the news feeds, the
// passages of the chosen feed as cards, and "换一批". Choosing hands the
// passage to the session; the chooser keeps only its own view state, which
// starts afresh with the page.
#include "content/PassageCandidate.h"
#include "sessions/ReadAloudSession.h"
#include "state/HistoryRequest.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lark {

class AppState;
class BankPicker;
class CardButton;
class InkLabel;
class NewsBreadcrumb;
class NewsFeedList;
class ReadAloudSession;
class SegmentedPicker;

class ReadAloudChooser : public QWidget {
    Q_OBJECT
public:
    ReadAloudChooser(AppState &app, std::shared_ptr<ReadAloudSession> session, QWidget *parent = nullptr);

    bool fromBank() const { return m_fromBank; }
    void setFromBank(bool fromBank);
    bool hideRead() const { return m_hideRead; }
    const QSet<QString> &readKeys() const { return m_readKeys; }
    QList<CardButton *> cards() const { return m_cardButtons; }
    BankPicker *bankPicker() const { return m_bankPicker; }

    // Reads the article keys of the user's read-aloud attempts again, off the
    // GUI thread; readKeysLoaded follows.
    void reloadReadKeys();

    // The length written on a card: characters as the reader sees them.
    static int characterCount(const QString &text);

signals:
    // A newer set of read keys arrived (tests wait for it).
    void readKeysLoaded();

private:
    void buildHeader(QVBoxLayout *layout);
    void buildBankBody(QVBoxLayout *layout);
    void buildFeeds(QVBoxLayout *layout);
    void buildNewsBody(QVBoxLayout *layout);
    void onSession(ReadAloudSession::Field field);
    // The keys are needed only to hide read passages: while the switch is
    // off nothing is read. They come from the shared history read.
    void loadReadKeys(bool fresh);
    void takeReadKeys(const QList<RecordEntry> &entries);
    void updateBody();
    void updateCandidates();
    void pickFeed(const class NewsFeed &feed);
    void loadAgain();
    CardButton *makeCard(const PassageCandidate &candidate);

    AppState &m_app;
    std::shared_ptr<ReadAloudSession> m_session;
    bool m_fromBank = true;
    bool m_hideRead = false;
    QSet<QString> m_readKeys;
    HistoryRequest m_history;
    QList<PassageCandidate> m_shown;

    SegmentedPicker *m_source;
    QCheckBox *m_hideReadBox;
    QPushButton *m_reload;
    QWidget *m_bankBody;
    BankPicker *m_bankPicker;
    NewsFeedList *m_feeds;
    QWidget *m_newsBody;
    NewsBreadcrumb *m_breadcrumb;
    QWidget *m_loading;
    QScrollArea *m_scroll;
    QVBoxLayout *m_cards;
    QList<CardButton *> m_cardButtons;
    InkLabel *m_errors;
};

} // namespace lark
