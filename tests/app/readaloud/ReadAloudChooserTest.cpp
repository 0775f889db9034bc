// The chooser of the read-aloud page: the news feeds and their passages
// against a local feed server, the hide-read filter kept in QSettings, and
// outside text shown as it is.
#include "ReadAloudPageFixture.h"

#include "pickers/BankPicker.h"
#include "pickers/NewsFeedList.h"
#include "readaloud/ReadAloudChooser.h"
#include "readaloud/ReadKeys.h"
#include "state/UiPrefs.h"
#include "support/NewsFixtures.h"
#include "support/NewsTestServer.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/InkLabel.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace lark;
using namespace lark::test;
using Phase = ReadAloudSession::Phase;

namespace {

// Three articles of about 150 characters.
QByteArray threeArticleFeed()
{
    // Each index becomes the tail of a link, 0 to 2. The links must differ because read articles
    // are told apart by link, and later tests expect 新闻一 at position 1.
    const QStringList titles{QStringLiteral("要闻"), QStringLiteral("新闻一"), QStringLiteral("新闻二")};
    QList<RssItem> items;
    for (int i = 0; i < titles.size(); ++i)
        items.append(
            {titles[i], QStringLiteral("https://news.example/%1").arg(i), QString(), newsArticle(i * 3, 3, 49)});
    return rssFeed(items);
}

QStringList cardTitles(ReadAloudChooser *chooser)
{
    // Titles are read from the cards themselves, in card order, so the result shows both the order
    // and the effect of the filter.
    QStringList out;
    for (CardButton *card : chooser->cards())
        out.append(card->findChild<InkLabel *>(QStringLiteral("readAloudCandidateTitle"))->fullText());
    return out;
}

class ReadAloudChooserTest : public ReadAloudPageTest {
protected:
    // Sets up a page with one nameless feed on the local server. The returned reference is valid
    // until the fixture's view is reset.
    ReadAloudView &viewWithFeed()
    {
        server.set("/feed.xml", 200, threeArticleFeed());
        AppConfig config = h.config();
        config.newsFeeds = {NewsFeed(QString(), server.url("/feed.xml"))};
        return makeView(config);
    }
    void openNews(ReadAloudView &v)
    {
        // Button 1 is the news source and button 0 the bank source.
        v.chooser()->findChild<SegmentedPicker *>(QStringLiteral("readAloudSource"))->button(1)->click();
    }

    // GoogleTest builds a new fixture for each test, so the hit counts start afresh with the
    // server.
    NewsTestServer server;
};

} // namespace

TEST_F(ReadAloudChooserTest, NewsFeedPickFetchesPassagesAndTheBreadcrumbLeadsBack)
{
    ReadAloudView &v = viewWithFeed();
    ReadAloudChooser *chooser = v.chooser();
    EXPECT_EQ(session->phase(), Phase::choosing); // the page opens the chooser
    EXPECT_EQ(v.navigationTitle(), QString("每日朗诵"));
    EXPECT_TRUE(chooser->fromBank());
    auto *feeds = chooser->findChild<NewsFeedList *>();
    auto *reload = chooser->findChild<QPushButton *>(QStringLiteral("readAloudReload"));
    // isVisibleTo tells whether the widget would show if the page were shown, so these checks work
    // without opening a window.
    EXPECT_FALSE(feeds->isVisibleTo(&v));
    EXPECT_FALSE(reload->isVisibleTo(&v)); // not on the bank source
    // The heading in the one "title 2" size the retell chooser uses too.
    bool headed = false;
    for (const QLabel *label : chooser->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("选一段今天要读的")) {
            headed = true;
            EXPECT_EQ(label->font().pixelSize(), larkTitle2Bold().pixelSize());
            EXPECT_EQ(label->font().weight(), larkTitle2Bold().weight());
        }
    // Without this flag the loop would pass silently when no label carries the heading text.
    EXPECT_TRUE(headed);

    openNews(v);
    ASSERT_TRUE(feeds->isVisibleTo(&v));
    EXPECT_FALSE(reload->isVisibleTo(&v)); // not before a feed is chosen
    ASSERT_EQ(feeds->feeds().size(), 1);
    // A feed without a name is listed under its host.
    auto *name = feeds->card(0)->findChild<InkLabel *>(QStringLiteral("newsFeedsName"));
    EXPECT_EQ(name->fullText(), QString("127.0.0.1"));

    // A click anywhere on the card picks the feed and fetches it.
    QTest::mouseClick(feeds->card(0), Qt::LeftButton, {}, feeds->card(0)->rect().center());
    ASSERT_TRUE(session->newsFeed().has_value());
    // The click sets the feed and the loading phase before it returns. The loading state has to be
    // checked here, before the wait below lets the answer arrive.
    EXPECT_EQ(session->phase(), Phase::loading);
    EXPECT_TRUE(reload->isVisibleTo(&v));
    EXPECT_FALSE(reload->isEnabled());
    EXPECT_TRUE(v.findChild<QWidget *>(QStringLiteral("readAloudLoading"))->isVisibleTo(&v));
    ASSERT_TRUE(waitPhase(Phase::choosing));
    EXPECT_TRUE(reload->isEnabled());
    EXPECT_EQ(server.hits("/feed.xml"), 1);

    // An assertion that stops the test, because first() on an empty list is not allowed.
    ASSERT_EQ(chooser->cards().size(), 3);
    EXPECT_EQ(cardTitles(chooser), (QStringList{"要闻", "新闻一", "新闻二"}));
    CardButton *first = chooser->cards().first();
    auto *title = first->findChild<InkLabel *>(QStringLiteral("readAloudCandidateTitle"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText); // outside text is never read as markup
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("readAloudCandidateFeed"))->text(), QString("127.0.0.1"));
    // size() counts UTF-16 units. It equals the number of characters only as long as the feed text
    // has no surrogate pairs or combining marks.
    EXPECT_EQ(first->findChild<InkLabel *>(QStringLiteral("readAloudCandidateLength"))->fullText(),
              QString::number(session->candidates().first().passage.size()) + QStringLiteral(" 字"));

    // "换一批" fetches the same feed again.
    reload->click();
    ASSERT_TRUE(waitPhase(Phase::choosing));
    // The count shows that a second request reached the server, not just that the cards were drawn
    // again.
    EXPECT_EQ(server.hits("/feed.xml"), 2);

    // Switching to the bank and back keeps the feed; the breadcrumb closes it.
    chooser->findChild<SegmentedPicker *>(QStringLiteral("readAloudSource"))->button(0)->click();
    EXPECT_FALSE(chooser->findChild<QWidget *>(QStringLiteral("readAloudNewsBody"))->isVisibleTo(&v));
    openNews(v);
    EXPECT_TRUE(chooser->findChild<QWidget *>(QStringLiteral("readAloudNewsBody"))->isVisibleTo(&v));
    chooser->findChild<QAbstractButton *>(QStringLiteral("newsBreadcrumbBack"))->click();
    // Going back clears the feed in the session, not only in the view, and that brings the list
    // back.
    EXPECT_FALSE(session->newsFeed().has_value());
    EXPECT_TRUE(feeds->isVisibleTo(&v));

    // A card selects its passage: the reader replaces the chooser.
    QTest::mouseClick(feeds->card(0), Qt::LeftButton);
    ASSERT_TRUE(waitPhase(Phase::choosing));
    // The card at index 1 must lead to the second article, which the title check below confirms.
    chooser->cards().at(1)->click();
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_EQ(session->selected()->item.title, QString("新闻一"));
    EXPECT_FALSE(chooser->isVisibleTo(&v));
}

TEST_F(ReadAloudChooserTest, FailedFetchShowsTheSessionMessageAndTheErrorTexts)
{
    AppConfig config = h.config();
    // No response is registered for this path, so the fetch fails while the server itself is
    // reachable.
    config.newsFeeds = {NewsFeed(QStringLiteral("坏源"), server.url("/missing.xml"))};
    ReadAloudView &v = makeView(config);
    openNews(v);
    QTest::mouseClick(v.chooser()->findChild<NewsFeedList *>()->card(0), Qt::LeftButton);
    // A failed fetch ends in the choosing phase as well; the message line and the error texts are
    // what set it apart from a good one.
    ASSERT_TRUE(waitPhase(Phase::choosing));
    EXPECT_TRUE(v.chooser()->cards().isEmpty());
    ASSERT_TRUE(v.messageLine()->isVisibleTo(&v));
    EXPECT_EQ(v.messageLine()->fullText(), QString("新闻获取失败，请检查网络或新闻源"));
    auto *errors = v.findChild<InkLabel *>(QStringLiteral("readAloudNewsErrors"));
    EXPECT_TRUE(errors->isVisibleTo(&v));
    EXPECT_EQ(errors->fullText(), session->newsErrors().join('\n'));
    // Needed beside the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(errors->fullText().isEmpty());
    // The failed feed stays open, so its name is still in the breadcrumb.
    EXPECT_EQ(v.findChild<NewsBreadcrumb *>()->feedName(), QString("坏源"));
}

TEST_F(ReadAloudChooserTest, FeedListFollowsTheConfigurationAndShowsAnEmptyState)
{
    AppConfig config = h.config();
    // Cleared explicitly, so the test does not depend on which feeds the configuration starts
    // with.
    config.newsFeeds.clear();
    ReadAloudView &v = makeView(config);
    openNews(v);
    auto *feeds = v.chooser()->findChild<NewsFeedList *>();
    EXPECT_TRUE(feeds->showsEmptyState());
    EXPECT_FALSE(feeds->findChild<QScrollArea *>()->isVisibleTo(&v));
    auto *empty = feeds->findChild<EmptyState *>();
    EXPECT_EQ(empty->title(), QString("还没有新闻源"));
    EXPECT_EQ(empty->description(), QString("到 设置 → 新闻源 添加 RSS 新闻源"));

    // The configuration changes while the page is open, and the same list widget must follow
    // without being rebuilt by the test.
    app->updateConfig([](AppConfig &c) {
        c.newsFeeds = {NewsFeed(QStringLiteral("  人民网 "), QStringLiteral("https://example.org/a.xml")),
                       NewsFeed(QStringLiteral("B"), QStringLiteral("https://example.org/b.xml"))};
    });
    EXPECT_FALSE(feeds->showsEmptyState());
    ASSERT_EQ(feeds->feeds().size(), 2);
    // The spaces around the configured name are trimmed for display.
    EXPECT_EQ(feeds->card(0)->findChild<InkLabel *>(QStringLiteral("newsFeedsName"))->fullText(), QString("人民网"));
    EXPECT_EQ(feeds->card(1)->findChild<InkLabel *>(QStringLiteral("newsFeedsUrl"))->fullText(),
              QString("https://example.org/b.xml"));
    QStringList picked;
    QObject::connect(feeds, &NewsFeedList::picked, [&](const NewsFeed &feed) { picked.append(feed.name); });
    feeds->card(1)->click();
    // Comparing the whole list also proves that one click reports one pick.
    EXPECT_EQ(picked, QStringList{"B"});
}

TEST(ReadKeys, HideReadMatchesByLinkOrByPassage)
{
    const PassageCandidate linked =
        newsPassage(QStringLiteral("甲"), QStringLiteral("https://n/1"), QStringLiteral("一段"));
    // The passage is the literal text-key so that a read key of text:text-key would match it, if
    // passages of linked candidates were looked at.
    const PassageCandidate samePassageOtherLink =
        newsPassage(QStringLiteral("乙"), QStringLiteral("https://n/2"), QStringLiteral("text-key"));
    // Without a link, the key is text: followed by the passage, here text:无链接.
    const PassageCandidate unlinked = newsPassage(QStringLiteral("丙"), QString(), QStringLiteral("无链接"));
    const QList<PassageCandidate> all{linked, samePassageOtherLink, unlinked};
    // The first two cases share one read key and differ only in the switch: off, all three stay;
    // on, the candidate linked to n/1 goes. The last case holds a key for each candidate and
    // leaves nothing.
    const struct {
        QSet<QString> read;
        bool hide;
        QList<PassageCandidate> expected;
    } cases[] = {
        {{QStringLiteral("https://n/1")}, false, all},
        {{QStringLiteral("https://n/1")}, true, {samePassageOtherLink, unlinked}},
        // A candidate with a link is matched by its link only.
        {{QStringLiteral("text:text-key")}, true, all},
        {{QStringLiteral("text:无链接")}, true, {linked, samePassageOtherLink}},
        {{QStringLiteral("https://n/1"), QStringLiteral("https://n/2"), QStringLiteral("text:无链接")}, true, {}},
    };
    // List equality also checks that the remaining candidates keep their order.
    for (const auto &c : cases)
        EXPECT_EQ(visibleCandidates(all, c.read, c.hide), c.expected);
}

TEST_F(ReadAloudChooserTest, HideReadIsKeptAcrossPagesAndHidesPassagesReadAtOnce)
{
    ReadAloudView &v = viewWithFeed();
    openNews(v);
    QTest::mouseClick(v.chooser()->findChild<NewsFeedList *>()->card(0), Qt::LeftButton);
    ASSERT_TRUE(waitPhase(Phase::choosing));
    ASSERT_EQ(v.chooser()->cards().size(), 3);

    // An attempt on the second article is saved (as a take would).
    const PassageCandidate second = session->candidates().at(1);
    savedAttempt(NewsSource(second.item.title, second.item.link, second.passage), {});
    // The keys arrive later, through a signal, so the spy has to be in place before the reload
    // starts.
    QSignalSpy loaded(v.chooser(), &ReadAloudChooser::readKeysLoaded);
    v.chooser()->reloadReadKeys();
    ASSERT_TRUE(loaded.wait());
    // The article has a link, so the link itself is its key.
    EXPECT_TRUE(v.chooser()->readKeys().contains(second.item.link));
    EXPECT_EQ(v.chooser()->cards().size(), 3); // the filter is off

    auto *hide = v.findChild<QCheckBox *>(QStringLiteral("readAloudHideRead"));
    EXPECT_EQ(hide->toolTip(), QString("选题时不显示已经读过的文章"));
    hide->click();
    // The filter acts on the cards at once, with no new fetch to wait for.
    EXPECT_EQ(cardTitles(v.chooser()), (QStringList{"要闻", "新闻二"}));
    EXPECT_TRUE(app->prefs().readAloudHideRead());
    // Forces the preference out to the file, which the separate QSettings below then reads.
    app->prefs().sync();
    EXPECT_TRUE(QSettings(h.root() + "/settings.ini", QSettings::IniFormat).value("readAloud.hideRead").toBool());

    // A fresh page starts on the bank source with the filter still on, and
    // shows the open feed again when the news source is chosen.
    view.reset();
    // The first page is gone and v must not be used from here on.
    ReadAloudView &again = makeView();
    EXPECT_TRUE(again.chooser()->fromBank());
    EXPECT_TRUE(again.findChild<QCheckBox *>(QStringLiteral("readAloudHideRead"))->isChecked());
    QSignalSpy reloaded(again.chooser(), &ReadAloudChooser::readKeysLoaded);
    // The new page loads the read keys without being asked. Until they are there the filter has
    // nothing to match, and the article already read would still be listed.
    ASSERT_TRUE(reloaded.wait());
    openNews(again);
    // No feed card is clicked on this page, so the open feed comes from state that outlived the
    // first one.
    EXPECT_EQ(cardTitles(again.chooser()), (QStringList{"要闻", "新闻二"}));
    again.findChild<QCheckBox *>(QStringLiteral("readAloudHideRead"))->click();
    EXPECT_EQ(again.chooser()->cards().size(), 3);
}

TEST(ReadAloudChooserCount, CardLengthCountsCharactersAsReadersSeeThem)
{
    EXPECT_EQ(ReadAloudChooser::characterCount(QStringLiteral("今天")), 2);
    // Three UTF-16 units but two characters, as the emoji is a surrogate pair.
    EXPECT_EQ(ReadAloudChooser::characterCount(QStringLiteral("好😀")), 2); // an astral character is one
    // The letter and its combining accent are two code points that readers see as one character.
    EXPECT_EQ(ReadAloudChooser::characterCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(ReadAloudChooser::characterCount(QString()), 0);
}

TEST_F(ReadAloudChooserTest, ABankTextPickedInTheBankSourceBecomesThePassage)
{
    h.makeApp();
    // The bank and the preference below must be in place before the page is made, so this test
    // creates the application itself and points the fixture at it.
    app = &h.app();
    const BankCollection bank = poemBank();
    BankStore(h.userDirectory()).save(bank);
    // Makes the picker open inside this bank, so its texts are offered without first choosing a
    // bank.
    app->prefs().setBankPickerOpenID(bank.id);
    ReadAloudView &v = makeView();
    v.show();
    BankPicker *picker = v.chooser()->bankPicker();
    ASSERT_TRUE(picker->isVisibleTo(&v)); // the bank source comes first
    picker->reload();
    // Has every card built now, so that itemCards() can be counted and indexed straight away.
    picker->buildAllItemCards();
    ASSERT_EQ(picker->itemCards().size(), 2);
    picker->itemCards().at(1)->click();
    EXPECT_EQ(session->phase(), Phase::ready);
    // Compares the whole candidate, so the bank it came from has to match as well as the text.
    EXPECT_EQ(session->selected(), PassageCandidate::fromBank(bank, bank.items[1]));

    // The hide-read switch reaches the picker.
    session->backToChoosing();
    v.findChild<QCheckBox *>(QStringLiteral("readAloudHideRead"))->click();
    // One switch serves both sources: the checkbox that filters the news cards also sets the
    // picker's filter.
    EXPECT_TRUE(picker->hideRead());
}
