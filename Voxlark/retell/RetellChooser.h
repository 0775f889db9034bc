/*
 * Declares a page widget that offers four origins for a retell passage and turns a pick into a
 * RetellSource. The current origin is held in m_origin and starts at recent; setOrigin is the
 * public way to change it. The static sourceOf overloads need no chooser instance, so the
 * conversion of a pick can be used apart from the widgets. The app state is held by reference and
 * must outlive the page, while the session is shared.
 */
#pragma once
// The retell source chooser: recent read-aloud attempts, news feeds, the
// question banks, or typed text. Every pick goes to RetellSession::begin;
// the tab and the typed text live only as long as the page.
#include "config/NewsFeed.h"
#include "content/BankCollection.h"
#include "state/RetellSource.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class AppState;
class BankPicker;
class InkLabel;
class NewsBreadcrumb;
class NewsFeedList;
class RetellSession;
class SegmentedPicker;
struct PassageCandidate;
struct RecordEntry;

class RetellChooser : public QWidget {
    Q_OBJECT

public:
    // Scoped, so a value does not turn into an index by itself; code that maps an origin to a tab
    // or a stacked page has to do so explicitly.
    enum class Origin { recent, news, bank, custom };
    static const QList<Origin> &allOrigins();
    static QString title(Origin origin);
    // Returns an optional because a string need not match an origin's title. Callers must handle
    // the empty result before using it.
    static std::optional<Origin> fromTitle(const QString &title);

    RetellChooser(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent = nullptr);

    Origin origin() const { return m_origin; }
    void setOrigin(Origin origin);

    // The passages each kind of pick hands to the session.
    static std::optional<RetellSource> sourceOf(const RecordEntry &entry);
    // Unlike the RecordEntry overload, this one and the bank overload return a plain RetellSource,
    // so a candidate or bank item must yield a passage, while a record entry may yield none.
    static RetellSource sourceOf(const PassageCandidate &candidate);
    static RetellSource sourceOf(const BankCollection &collection, const BankItem &item);

    SegmentedPicker *originPicker() const { return m_picker; }
    QPushButton *refreshButton() const { return m_refresh; }
    QLineEdit *customTitle() const { return m_customTitle; }
    QPlainTextEdit *customText() const { return m_customText; }
    QPushButton *customStart() const { return m_customStart; }
    QWidget *newsBody() const { return m_news; }
    InkLabel *newsNotice() const { return m_newsNotice; }
    NewsFeedList *feedList() const { return m_feedList; }
    NewsBreadcrumb *breadcrumb() const { return m_breadcrumb; }
    BankPicker *bankPicker() const { return m_bankPicker; }

private:
    void buildHeader(QVBoxLayout *column);
    void buildRecentBody();
    void buildNewsBody();
    void buildBankBody();
    void buildCustomBody();
    void wireControls();
    void refreshHeader();
    void rebuildRecent();
    void rebuildNews();
    void refreshCandidates();
    void refreshCustom();
    void pickFeed(const NewsFeed &feed);

    AppState &m_app;
    std::shared_ptr<RetellSession> m_session;
    Origin m_origin = Origin::recent;

    // Pointers here without an initialiser hold no usable value until construction assigns them;
    // those set to nullptr can be tested before their body is built.
    SegmentedPicker *m_picker;
    QPushButton *m_refresh;
    QStackedWidget *m_bodies;
    QWidget *m_recent;
    QWidget *m_news;
    NewsFeedList *m_feedList = nullptr;
    QWidget *m_feedView = nullptr;
    NewsBreadcrumb *m_breadcrumb = nullptr;
    QWidget *m_candidateLoading = nullptr;
    QWidget *m_candidateScroll = nullptr;
    QVBoxLayout *m_candidateCards = nullptr;
    InkLabel *m_newsNotice = nullptr;
    BankPicker *m_bankPicker;
    QWidget *m_custom;
    QLineEdit *m_customTitle;
    QPlainTextEdit *m_customText;
    InkLabel *m_customCount;
    QPushButton *m_customStart;
};

} // namespace lark
