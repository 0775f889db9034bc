// The retell page against a real session: the fake microphone and
// recogniser, the fake chat-completions server for grading, guides and
// reports. Chooser, hand-over, practice layout, a whole take to its result,
// the guide area through its states, and the control bar's rules.
#include "app/sessions/RetellFixture.h"

#include "pickers/BankPicker.h"
#include "pickers/NewsFeedList.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "report/ReportPendingPanel.h"
#include "retell/RetellChooser.h"
#include "retell/RetellControlBar.h"
#include "retell/RetellFormat.h"
#include "retell/RetellGuideLoaderView.h"
#include "retell/RetellGuideView.h"
#include "retell/RetellLabels.h"
#include "retell/RetellLivePanel.h"
#include "retell/RetellResult.h"
#include "retell/RetellView.h"
#include "support/NewsFixtures.h"
#include "support/NewsTestServer.h"
#include "widgets/CardStyle.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/Motion.h"
#include "widgets/PlayerBar.h"
#include "widgets/ProminentButton.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/StyledRunsView.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

using namespace lark;
using namespace lark::test;
using Phase = RetellSession::Phase;

namespace {

// Keeps one page at a time on top of the session fixture. A test makes the app and a session,
// builds the page with page(), then acts on the session or on the page's widgets and calls
// settleUi() before reading what was rebuilt. Server replies are queued before the action that
// asks for them. The lookup helpers skip hidden widgets, so a test sees what a learner would see
// in the current phase.
class RetellViewTest : public RetellFixture {
protected:
    // This body runs before the base class is torn down, so the page is destroyed while the app it
    // was built with still exists.
    ~RetellViewTest() override
    {
        view.reset();
        // A null receiver covers objects of any kind. Widgets released with deleteLater() would
        // otherwise stay queued after the fixture has gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The new page is constructed before the assignment destroys the earlier one, so for a moment
    // both are attached. Afterwards references into the earlier page dangle. The page is not shown
    // here, which is why the tests ask isVisibleTo() and not isVisible(); a test that needs real
    // geometry calls show() itself.
    RetellView &page(std::shared_ptr<RetellSession> session)
    {
        view = std::make_unique<RetellView>(h.app(), std::move(session));
        view->resize(1100, 760);
        return *view;
    }
    // Lets replaced widgets go and the layout follow what the test just did
    // or what a wait has just seen arrive. It waits for nothing: work that
    // ends later is waited for with waitUntil / ASSERT_EVENTUALLY.
    static void settleUi() { deliverPostedEvents(); }
    // Visible labels' texts under `root`.
    static QStringList texts(const QWidget *root)
    {
        QStringList out;
        // isVisibleTo(root) tells whether the label would be seen if root were shown, so this
        // works on a page that never was. A label inside a hidden container below root is left
        // out.
        for (const QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                out << label->text();
        return out;
    }
    // Returns the first match that would be seen, or null, so callers assert on the result before
    // using it. The default null name matches widgets of any name. Plain findChild() could return
    // a hidden widget that has the same name.
    template <class T>
    static T *visibleChild(const QWidget *root, const QString &name = QString())
    {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisibleTo(root))
                return w;
        return nullptr;
    }
    // Writes a finished attempt to disk through a store of its own, not through the app, so a page
    // that already exists is not told about it. An empty score leaves the attempt ungraded.
    void savedReadAloud(const QDateTime &date, std::optional<double> score)
    {
        const HistoryStore store(h.userDirectory());
        // Cuts the date to whole seconds: 10:15:20.350 minus its 350 ms is 10:15:20.000.
        RecordEntry entry = store.create(ModuleKind::readAloud, date.addMSecs(-date.time().msec()));
        entry.meta.source = retellNews();
        entry.meta.totalScore = score;
        store.save(entry.meta, entry.directory);
    }

    std::unique_ptr<RetellView> view;
};

} // namespace

TEST_F(RetellViewTest, NewsFeedsCandidatesAndTheNoticeUnderAnEmptyList)
{
    NewsTestServer news;
    news.set("/good.xml", 200, newsFeedXml(2));
    AppState &app = makeApp();
    app.updateConfig([&](AppConfig &config) {
        // Nothing is expected to listen on port 1 of the local machine, so this feed fails to
        // connect without using the network.
        config.newsFeeds = {NewsFeed(QStringLiteral("好新闻"), news.url("/good.xml")),
                            NewsFeed(QStringLiteral("断线"), QStringLiteral("http://127.0.0.1:1/feed.xml"))};
    });
    auto session = makeSession();
    RetellView &v = page(session);
    RetellChooser &chooser = *v.chooser();
    // Tabs are addressed by position: 0 is the read-aloud history, 1 the news, 2 the bank and 3
    // typed text.
    chooser.originPicker()->button(1)->click();
    // There is nothing to refresh until a feed has been opened.
    EXPECT_FALSE(chooser.refreshButton()->isVisibleTo(&v));
    settleUi();
    ASSERT_EQ(chooser.feedList()->feeds().size(), 2);
    chooser.feedList()->card(0)->click();
    // The loading state is checked straight after the click with no wait in between, while the
    // reply cannot have been handled yet. A settleUi() here could let the fetch finish first.
    EXPECT_TRUE(session->newsLoading());
    EXPECT_TRUE(chooser.refreshButton()->isVisibleTo(&v));
    EXPECT_FALSE(chooser.refreshButton()->isEnabled());
    EXPECT_TRUE(texts(chooser.newsBody()).contains(QStringLiteral("正在获取新闻…")));
    ASSERT_TRUE(waitUntil([&] { return !session->newsLoading(); }));
    settleUi();
    EXPECT_TRUE(chooser.refreshButton()->isEnabled());
    const QList<CardButton *> cards = chooser.findChildren<CardButton *>(QStringLiteral("retellNewsCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(chooser.newsNotice()->isVisibleTo(&v));
    // A copy, because going back to the feeds empties the session's list. The card's number is
    // compared with the passage's QString length, so punctuation counts here, unlike in the brief
    // counter.
    const PassageCandidate first = session->news().first();
    EXPECT_TRUE(texts(cards[0]).contains(QStringLiteral("%1 字").arg(first.passage.size())));

    // Another tab and back: the same candidates, no new fetch.
    chooser.originPicker()->button(0)->click();
    // Leaving the tab must not drop the session's candidates. The hit count shows that the cards
    // did not come from a second request.
    chooser.originPicker()->button(1)->click();
    EXPECT_EQ(news.hits("/good.xml"), 1);
    EXPECT_EQ(chooser.findChildren<CardButton *>(QStringLiteral("retellNewsCard")).size(), 2);

    // The breadcrumb leads back to the feeds; the dead feed says why it is empty.
    emit chooser.breadcrumb()->back();
    // Going back clears both the chosen feed and its candidates, so the next feed does not start
    // with the earlier one's cards.
    EXPECT_FALSE(session->newsFeed().has_value());
    EXPECT_TRUE(session->news().isEmpty());
    settleUi();
    EXPECT_TRUE(chooser.feedList()->isVisibleTo(&v));
    chooser.feedList()->card(1)->click();
    ASSERT_TRUE(waitUntil([&] { return !session->newsLoading(); }));
    settleUi();
    EXPECT_TRUE(chooser.newsNotice()->isVisibleTo(&v));
    EXPECT_TRUE(chooser.newsNotice()->text().startsWith(QStringLiteral("新闻获取失败：")));

    // A candidate card begins on its passage.
    emit chooser.breadcrumb()->back();
    settleUi();
    chooser.feedList()->card(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !session->newsLoading(); }));
    settleUi();
    // The list was emptied and loaded again, so the cards are looked up afresh; the pointers kept
    // in `cards` belong to the first load.
    chooser.findChildren<CardButton *>(QStringLiteral("retellNewsCard"))[0]->click();
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_EQ(session->source(), RetellChooser::sourceOf(session->news().first()));
    EXPECT_EQ(session->source()->source.passage, session->news().first().passage);
    // A news passage does not come from a saved attempt, so there is no parent to link to. The
    // recent cards of the read-aloud history do set one.
    EXPECT_FALSE(session->source()->parentID.has_value());
}

TEST_F(RetellViewTest, BankPickBeginsOnTheItemWithItsArticleLinkAndSample)
{
    makeApp();
    auto session = makeSession();
    RetellView &v = page(session);
    v.chooser()->originPicker()->button(2)->click();
    EXPECT_TRUE(v.chooser()->bankPicker()->isVisibleTo(&v));
    BankCollection bank;
    bank.id = QStringLiteral("b1");
    bank.name = QStringLiteral("晨读");
    BankItem item;
    item.id = QStringLiteral("i1");
    item.title = QStringLiteral("春");
    item.text = kRetellPassage;
    // A passage with an audio path is what makes the sample strip appear; the practice layout test
    // uses one without and expects the strip hidden.
    item.audio = QStringLiteral("audio/spring.m4a");
    bank.items = {item};
    // Emits the picker's signal directly, so the test covers what the page does with a pick and
    // not how the picker arrives at it.
    emit v.chooser()->bankPicker()->textPicked(bank, item);
    EXPECT_EQ(session->phase(), Phase::ready);
    ASSERT_TRUE(session->source().has_value());
    EXPECT_EQ(session->source()->source,
              NewsSource(QStringLiteral("春"), bank.articleLink(item), kRetellPassage, item.audio));
    EXPECT_FALSE(session->source()->parentID.has_value());
    settleUi();
    // The passage has sample audio: the sample strip stands above the title.
    EXPECT_TRUE(v.sampleStrip()->isVisibleTo(&v));
}

TEST_F(RetellViewTest, ChooserTabsRecentCardsAndTheWayToReadAloud)
{
    AppState &app = makeApp();
    auto session = makeSession();
    RetellView &v = page(session);
    EXPECT_EQ(v.navigationTitle(), QStringLiteral("复述练习"));
    EXPECT_EQ(v.toolbarLeading(), nullptr);
    EXPECT_TRUE(v.chooser()->isVisibleTo(&v));
    EXPECT_FALSE(v.practice()->isVisibleTo(&v));
    QStringList tabs;
    // button(i) returns null past the last tab, which ends the loop.
    for (int i = 0; v.chooser()->originPicker()->button(i); ++i)
        tabs << v.chooser()->originPicker()->button(i)->text();
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("朗诵历史"), QStringLiteral("新闻"), QStringLiteral("题库"),
                                 QStringLiteral("自己输入")}));
    EXPECT_EQ(RetellChooser::fromTitle(QStringLiteral("题库")), RetellChooser::Origin::bank);
    // A title that belongs to no tab gives no origin; there is no default tab to fall back to.
    EXPECT_EQ(RetellChooser::fromTitle(QStringLiteral("别的")), std::nullopt);
    EXPECT_FALSE(v.chooser()->refreshButton()->isVisibleTo(&v));
    // The heading in the one "title 2" size the read-aloud chooser uses too.
    bool headed = false;
    for (const QLabel *label : v.chooser()->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("选一篇内容来复述")) {
            // The flag catches a missing heading: without it the font checks would be skipped and
            // the test would still pass.
            headed = true;
            EXPECT_EQ(label->font().pixelSize(), larkTitle2Bold().pixelSize());
            EXPECT_EQ(label->font().weight(), larkTitle2Bold().weight());
        }
    EXPECT_TRUE(headed);

    // No attempts yet: the empty state, whose button goes to read-aloud.
    auto *go = visibleChild<QPushButton>(v.chooser(), QStringLiteral("retellRecentGoReadAloud"));
    ASSERT_NE(go, nullptr);
    go->click();
    EXPECT_EQ(app.selection(), SidebarItem::module(ModuleKind::readAloud));

    // Attempts appear when the page appears again (a new page).
    savedReadAloud(QDateTime::currentDateTimeUtc().addSecs(-60), 84.9);
    // An attempt without a score still gets a card but no score label, hence two cards and one
    // score below.
    savedReadAloud(QDateTime::currentDateTimeUtc().addSecs(-120), std::nullopt);
    // This replaces the page, so `v` and `go` must not be used from here on.
    RetellView &again = page(session);
    settleUi();
    const QList<CardButton *> cards = again.chooser()->findChildren<CardButton *>(QStringLiteral("retellRecentCard"));
    ASSERT_EQ(cards.size(), 2);
    const QList<InkLabel *> scores = again.chooser()->findChildren<InkLabel *>(QStringLiteral("retellRecentScore"));
    ASSERT_EQ(scores.size(), 1);
    EXPECT_EQ(scores[0]->text(), QStringLiteral("朗诵 84 分"));
    // The colour is compared with that of the unrounded 84.9, while the text shows 84.
    EXPECT_EQ(scores[0]->ink(), scoreColor(84.9).ink());

    cards[0]->click();
    EXPECT_EQ(session->phase(), Phase::ready);
    ASSERT_TRUE(session->source().has_value());
    EXPECT_EQ(session->source()->source, retellNews());
    // Beginning from a saved attempt carries that attempt's id along, so the retelling can be
    // traced to the reading it came from.
    EXPECT_TRUE(session->source()->parentID.has_value());
    EXPECT_TRUE(again.practice()->isVisibleTo(&again));
    // In the ready phase the plain title is empty and a widget at the toolbar's leading side shows
    // the title. While choosing it is the other way round: text, and no widget.
    EXPECT_EQ(again.navigationTitle(), QString());
    ASSERT_NE(again.toolbarLeading(), nullptr);
    EXPECT_TRUE(texts(again.toolbarLeading()).contains(QStringLiteral("- 周末")));
}

TEST_F(RetellViewTest, TypedTextStartsFromTenChineseCharactersAndEmptiesTheFields)
{
    makeApp();
    auto session = makeSession();
    RetellView &v = page(session);
    RetellChooser &chooser = *v.chooser();
    chooser.originPicker()->button(3)->click();
    EXPECT_EQ(chooser.origin(), RetellChooser::Origin::custom);
    EXPECT_NE(qobject_cast<ProminentButton *>(chooser.customStart()), nullptr);
    // Nine Chinese characters and three letters make twelve characters, yet the button stays off,
    // because the letters do not count towards the ten.
    chooser.customText()->setPlainText(QStringLiteral("一二三四五六七八九 abc"));
    EXPECT_FALSE(chooser.customStart()->isEnabled());
    chooser.customText()->setPlainText(QStringLiteral("Latin letters and digits 0123456789 only"));
    EXPECT_FALSE(chooser.customStart()->isEnabled());
    const QString text = QStringLiteral("今天天气很好，我们去公园散步。");
    // 13 Chinese characters and two punctuation marks. The marks do not count for the start rule
    // but must reach the session unchanged, as the passage check below shows.
    chooser.customText()->setPlainText(text);
    EXPECT_TRUE(chooser.customStart()->isEnabled());
    chooser.customTitle()->setText(QStringLiteral("散步"));
    chooser.customStart()->click();
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_EQ(session->source()->source.title, QStringLiteral("散步"));
    EXPECT_EQ(session->source()->source.passage, text);
    // `chooser` still refers to a living widget here: the page hides its chooser during practice
    // and does not destroy it.
    EXPECT_TRUE(chooser.customTitle()->text().isEmpty());
    EXPECT_TRUE(chooser.customText()->toPlainText().isEmpty());
}

TEST_F(RetellViewTest, TheHiddenSourceDescriptionGetsTheHeightOfAllItsLines)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    // Label heights mean something only after a real layout pass, so this test shows the page.
    v.show();
    settleUi();
    auto *hidden = visibleChild<QWidget>(v.content(), QStringLiteral("retellHidden"));
    ASSERT_NE(hidden, nullptr);
    int wrapped = 0;
    for (QLabel *label : hidden->findChildren<QLabel *>()) {
        if (!label->wordWrap())
            continue;
        ++wrapped;
        // A wrapped label that gets less than heightForWidth() at its final width would lose its
        // last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    // Exactly one label wraps. The count also proves that the height check in the loop ran at all.
    EXPECT_EQ(wrapped, 1);
}

TEST_F(RetellViewTest, PracticeLayoutFollowsModeAndTheSourceToggle)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    settleUi();
    EXPECT_TRUE(v.modePicker()->isVisibleTo(&v));
    EXPECT_FALSE(v.modeBadge()->isVisibleTo(&v));
    EXPECT_FALSE(v.sampleStrip()->isVisibleTo(&v)); // no sample audio
    EXPECT_FALSE(v.playerStrip()->isVisibleTo(&v));
    EXPECT_NE(visibleChild<QWidget>(v.content(), QStringLiteral("retellHidden")), nullptr);
    EXPECT_TRUE(texts(v.content()).contains(QStringLiteral("原文已隐藏")));
    // The order matters as well as the texts: the list is compared as a whole, with the main
    // action last.
    EXPECT_EQ(v.controls()->buttonTexts(),
              (QStringList{QStringLiteral("查看原文"), QStringLiteral("换一篇"), QStringLiteral("开始复述")}));

    v.controls()->button(QStringLiteral("retellSourceToggle"))->click();
    settleUi();
    EXPECT_TRUE(v.showSource());
    auto *passage = visibleChild<QTextEdit>(v.content(), QStringLiteral("retellSourceText"));
    ASSERT_NE(passage, nullptr);
    EXPECT_EQ(passage->toPlainText(), kRetellPassage);
    EXPECT_EQ(v.controls()->buttonTexts().first(), QStringLiteral("隐藏原文"));

    // A click on a mode goes to the session; the model's own change does not
    // come back as a click.
    v.modePicker()->button(1)->click();
    EXPECT_EQ(session->mode(), RetellMode::brief);
    // Changes the mode from the session's side. The picker has to follow, and the mode read back
    // must still be structured, which would fail if the picker answered with a change of its own.
    session->setMode(RetellMode::structured);
    EXPECT_EQ(v.modePicker()->current(), 2);
    EXPECT_EQ(session->mode(), RetellMode::structured);

    // Retelling the same passage keeps the toggle; another passage hides it.
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    EXPECT_TRUE(v.showSource());
    // Both the text and the link differ here, so this is another article, and its text must not be
    // on view before the learner asks for it.
    ASSERT_TRUE(session->begin(RetellSource{
        std::nullopt, retellNews(QStringLiteral("另一篇文章的内容。"), QStringLiteral("https://news.example/b"))}));
    EXPECT_FALSE(v.showSource());
}

TEST_F(RetellViewTest, WholeTakeShowsLivePanelThenTheGradedResultAndTheStreamedReport)
{
    // Streaming is switched on for the last part of the test, where the report has to arrive in
    // pieces.
    makeApp(/*stream=*/true);
    auto session = sessionOn(retellNews(), RetellMode::brief);
    RetellView &v = page(session);
    settleUi();

    runTask(session->start());
    ASSERT_EQ(session->phase(), Phase::recording);
    settleUi();
    EXPECT_EQ(v.navigationTitle(), QStringLiteral("复述练习 - 周末"));
    EXPECT_EQ(v.toolbarLeading(), nullptr);
    EXPECT_TRUE(v.modeBadge()->isVisibleTo(&v));
    EXPECT_EQ(v.modeBadge()->text(), retellMode::title(RetellMode::brief));
    EXPECT_FALSE(v.modePicker()->isVisibleTo(&v));
    auto *live = visibleChild<RetellLivePanel>(v.content());
    ASSERT_NE(live, nullptr);
    // Recognised text may or may not have arrived by now, so the placeholder is compared with the
    // live text's state and not expected to be visible.
    EXPECT_EQ(live->placeholder()->isVisibleTo(live), session->liveText().isEmpty());
    {
        // The placeholder is spaced like the transcript: 10 px between its
        // lines, measured on the text laid out narrow enough to wrap.
        const StyledRunsView &placeholder = *live->placeholder();
        EXPECT_EQ(placeholder.plainText(), QStringLiteral("（开始说话，这里会实时显示识别结果）"));
        (void)placeholder.heightForWidth(90);
        // The heightForWidth(90) call above is made for its side effect of laying the text out 90
        // px wide; the height itself is not needed.
        int lines = 0;
        for (QTextBlock block = placeholder.document().begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            // Starts at 1 because each line is compared with the one above it. The gap is this
            // line's top minus the bottom of the line above: a line at 0 that is 17 high followed
            // by one at 27 gives 10.
            for (int i = 1; i < layout->lineCount(); ++i) {
                const QTextLine above = layout->lineAt(i - 1);
                EXPECT_NEAR(layout->lineAt(i).y() - (above.y() + above.height()), 10.0, 0.5) << i;
            }
            lines += layout->lineCount();
        }
        // The text has no line break of its own, so three lines mean at least two gaps were
        // measured. Unwrapped text would leave the inner loop with nothing to check.
        EXPECT_GE(lines, 3);
    }
    EXPECT_TRUE(v.briefCounter()->isVisibleTo(&v)) << int(session->mode());
    EXPECT_FALSE(v.structureHint()->isVisibleTo(&v));
    EXPECT_EQ(v.controls()->clock()->text(), QStringLiteral("0:00"));
    // The time is passed in, so the reading does not depend on how long the test takes: start plus
    // 65 s is 1:05.
    v.controls()->tick(session->startedAt()->addSecs(65));
    EXPECT_EQ(v.controls()->clock()->text(), QStringLiteral("1:05"));
    v.controls()->tick(session->startedAt()->addSecs(-30)); // the wall clock stepped back
    EXPECT_EQ(v.controls()->clock()->text(), QStringLiteral("0:00"));
    EXPECT_EQ(v.controls()->buttonTexts(),
              (QStringList{QStringLiteral("查看原文"), QStringLiteral("放弃"), QStringLiteral("说完了")}));
    // Finishing the take is the row's main button, in the recording colour.
    EXPECT_NE(v.controls()->findChild<DestructiveButton *>(QStringLiteral("retellRecordingStop")), nullptr);

    ASSERT_TRUE(h.playAll());
    settleUi();
    EXPECT_FALSE(session->liveText().isEmpty());
    EXPECT_TRUE(live->transcript()->isVisibleTo(live));
    EXPECT_EQ(live->transcript()->text(), session->liveText());
    // The expected number is computed from the live text with the same counting function, so the
    // check holds whatever the fake recogniser delivered.
    const QString counted = QString::number(retellMode::charCount(session->liveText()));
    EXPECT_TRUE(texts(v.briefCounter()).contains(counted + QStringLiteral(" / 20")));
    // The take's file is still being written: the player leaves it alone.
    auto *player = v.playerStrip()->findChild<PlayerBar *>();
    ASSERT_NE(player, nullptr);
    // The player already exists during the take; an empty URL is how it is kept off the unfinished
    // file.
    EXPECT_EQ(player->url(), QUrl());

    // Showing the passage during the take puts it beside the live text.
    v.setShowSource(true);
    settleUi();
    EXPECT_NE(visibleChild<QWidget>(v.content(), QStringLiteral("retellTwoColumns")), nullptr);
    EXPECT_TRUE(texts(v.content()).contains(QStringLiteral("实时转写")));

    // The grade is queued before stop() because finishing a take goes straight on to grading it:
    // the phase is done once this task has ended.
    server.enqueue(plainReply(gradeReply(95)));
    runTask(session->stop());
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    EXPECT_EQ(v.navigationTitle(), QString());
    EXPECT_TRUE(v.playerStrip()->isVisibleTo(&v));
    ASSERT_TRUE(session->entry().has_value());
    // Set once the take is finished, and hence its file is complete. The hidden error label below
    // shows that the player could open it.
    EXPECT_EQ(player->url(), QUrl::fromLocalFile(session->entry()->audioURL()));
    EXPECT_FALSE(player->findChild<QLabel *>(QStringLiteral("playerError"))->isVisibleTo(player));
    EXPECT_FALSE(v.messageLine()->isVisibleTo(&v));
    auto *result = visibleChild<RetellResult>(v.content());
    ASSERT_NE(result, nullptr);
    const QStringList shown = texts(result);
    EXPECT_TRUE(shown.contains(QStringLiteral("总分")));
    // Dimmed captions keep a visible colour however often the palette changes.
    for (const QLabel *label : result->findChildren<QLabel *>()) {
        if (label->isVisibleTo(result) && !label->text().isEmpty()) {
            EXPECT_GT(label->palette().color(QPalette::WindowText).alphaF(), 0.3) << label->text().toStdString();
        }
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("遗漏的要点")));
    EXPECT_TRUE(shown.contains(QStringLiteral("• 散步的地点")));
    EXPECT_TRUE(shown.contains(QStringLiteral("把地点说清楚")));
    EXPECT_FALSE(shown.contains(QStringLiteral("与原文不符")));
    QStringList subTitles;
    // Collects the four sub-score titles from the visible texts. A size of 4 fails both when one
    // is missing and when one is shown twice.
    for (const QString &t : shown)
        if (t == QStringLiteral("准确度") || t == QStringLiteral("流利度") || t == QStringLiteral("表达")
            || t == QStringLiteral("覆盖度"))
            subTitles << t;
    EXPECT_EQ(subTitles.size(), 4);
    // The brief attempt's retelling is measured against 20 characters.
    EXPECT_TRUE(shown.contains(counted + QStringLiteral(" / 20 字")));
    // The original passage has a length but no limit, so its text has no "/ 20" part.
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 字").arg(retellMode::charCount(kRetellPassage))));
    // The confetti follows the total (none below 90).
    EXPECT_EQ(result->confetti()->trigger(), retellFormat::confettiTrigger(session->evaluation()->total));
    EXPECT_EQ(v.controls()->buttonTexts(),
              (QStringList{QStringLiteral("重新识别"), QStringLiteral("重新打分"), QStringLiteral("分析报告"),
                           QStringLiteral("再复述一次"), QStringLiteral("换一篇")}));
    EXPECT_TRUE(v.controls()->button(QStringLiteral("retellDoneRetranscribe"))->isEnabled());

    // The analysis streams into the pending panel; the buttons wait for it.
    const QString reply = briefReportReply();
    // The reply is sent as its first 20 characters and then the rest, with the rest held back
    // until server.open(1). That keeps the analysis in its half-finished state for as long as the
    // checks need.
    server.enqueue(gatedStream({reply.left(20), reply.mid(20)}));
    // The task is started and kept but not waited for. runTask() here would not return, since the
    // second piece is released further down.
    QCoro::Task<void> analysing = session->analyze();
    ASSERT_TRUE(waitUntil([&] { return session->reportDraft() == reply.left(20); }));
    settleUi();
    auto *pending = visibleChild<ReportPendingPanel>(result);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->draft(), reply.left(20));
    EXPECT_FALSE(v.controls()->button(QStringLiteral("retellDoneReport"))->isEnabled());
    EXPECT_FALSE(v.controls()->button(QStringLiteral("retellDoneRescore"))->isEnabled());
    // Retelling again stays possible during an analysis; the report and rescore buttons are the
    // ones that wait.
    EXPECT_TRUE(v.controls()->button(QStringLiteral("retellDoneAgain"))->isEnabled());
    server.open(1);
    // Waiting for the task comes after the gate is opened. The task is moved because a coroutine
    // task cannot be copied.
    runTask(std::move(analysing));
    settleUi();
    EXPECT_TRUE(session->briefReport().has_value());
    // The same `result` is searched again: the report replaces the pending panel inside the result
    // without a new result being built.
    EXPECT_EQ(visibleChild<ReportPendingPanel>(result), nullptr);
    EXPECT_EQ(v.controls()->button(QStringLiteral("retellDoneReport"))->text(), QStringLiteral("重新分析"));
    EXPECT_TRUE(v.controls()->button(QStringLiteral("retellDoneReport"))->isEnabled());

    // "再复述一次" goes back to ready on the same passage.
    v.controls()->button(QStringLiteral("retellDoneAgain"))->click();
    EXPECT_EQ(session->phase(), Phase::ready);
    // The source was switched on during the take, and the same passage keeps that choice.
    EXPECT_TRUE(v.showSource());
}

TEST_F(RetellViewTest, HistoryButtonFollowsThePassageInTheReadyAndDoneRows)
{
    makeApp();
    {
        // An earlier retelling of the same passage.
        const HistoryStore store(h.userDirectory());
        // Dated a day back so that it is distinct from the take made below. A source is enough to
        // count as an attempt at the article; no score is set.
        RecordEntry earlier = store.create(ModuleKind::retell, QDateTime::currentDateTimeUtc().addDays(-1));
        earlier.meta.source = retellNews();
        store.save(earlier.meta, earlier.directory);
    }
    auto session = sessionOn();
    RetellView &v = page(session);
    settleUi();
    // Positions come from the row's layout, so "right after" is checked as neighbouring indexes
    // and not by pixels.
    const auto indexOf = [&](QWidget *w) { return v.controls()->layout()->indexOf(w); };

    // Ready: right after "换一篇", keyed by the passage's link; one attempt
    // alone leaves nothing to compare.
    ArticleHistoryButton *history = v.controls()->historyButton();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->articleKey(), kRetellLink);
    EXPECT_EQ(indexOf(history), indexOf(v.controls()->button(QStringLiteral("retellReadyChange"))) + 1);
    EXPECT_NE(qobject_cast<ProminentButton *>(v.controls()->button(QStringLiteral("retellReadyStart"))), nullptr);
    // The count and the visibility are separate: one attempt is counted, but the button needs two
    // before it shows.
    EXPECT_EQ(history->count(), 1);
    EXPECT_FALSE(history->isVisibleTo(&v));

    // Done: the take is the second attempt, so the button shows, last in the row.
    server.enqueue(plainReply(gradeReply(80)));
    take(*session);
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    // The row changes with the phase, so the button is asked for again and not kept from the ready
    // row.
    history = v.controls()->historyButton();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->articleKey(), kRetellLink);
    EXPECT_EQ(indexOf(history), indexOf(v.controls()->button(QStringLiteral("retellDoneChange"))) + 1);
    EXPECT_EQ(history->count(), 2);
    EXPECT_TRUE(history->isVisibleTo(&v));

    // Another passage (pasted text, no link) gets its own key and no history yet.
    const QString typed = QStringLiteral("这是一段新粘贴的文字，没有链接。");
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews(typed, QString())}));
    settleUi();
    history = v.controls()->historyButton();
    ASSERT_NE(history, nullptr);
    // With no link to identify the article, the key is "text:" followed by the passage itself, so
    // pasting the same text again would lead to the same key.
    EXPECT_EQ(history->articleKey(), QStringLiteral("text:") + typed);
    EXPECT_FALSE(history->isVisibleTo(&v));

    // Choosing a passage: no row, no button.
    session->backToChoosing();
    settleUi();
    EXPECT_EQ(v.controls()->historyButton(), nullptr);
}

TEST_F(RetellViewTest, TheLivePanelStartsAtTheLeadingEdgeAndTheResultOutlivesConfigurationChanges)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    v.show();
    settleUi();
    runTask(session->start());
    ASSERT_EQ(session->phase(), Phase::recording);
    settleUi();
    // The passage hidden: the live text alone, at the leading edge with its
    // inset, while its scroll view spans the panel.
    auto *live = visibleChild<RetellLivePanel>(v.content());
    ASSERT_NE(live, nullptr);
    auto *text = live->findChild<QWidget *>(QStringLiteral("retellLiveText"));
    ASSERT_NE(text, nullptr);
    // 24 px is the inset from the panel's leading edge. A text column centred in the wide panel
    // would start further in.
    EXPECT_EQ(text->mapTo(live, QPoint(0, 0)).x(), 24);
    EXPECT_LE(text->width(), 760);
    // The scroll area is as wide as the panel although the text is limited to 760 px, so the
    // scroll bar sits at the panel's edge and not beside the text.
    EXPECT_EQ(live->scrollArea()->width(), live->width());

    ASSERT_TRUE(h.playAll());
    server.enqueue(plainReply(gradeReply(95)));
    runTask(session->stop());
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    auto *result = visibleChild<RetellResult>(v.content());
    ASSERT_NE(result, nullptr);
    // Kept for its address. The checks below compare pointers, because a rebuilt result could show
    // the same numbers and still have lost its state.
    CountUpLabel *total = result->total();
    // Neither another setting nor another text size rebuilds the result, so
    // its scroll position, open groups and count stay as they were.
    h.app().updateConfig([](AppConfig &c) { c.showPinyin = !c.showPinyin; });
    settleUi();
    EXPECT_EQ(visibleChild<RetellResult>(v.content()), result);
    // A text size change has to reach the existing widgets in place; building the result anew
    // would give another pointer.
    h.app().updateConfig([](AppConfig &c) { c.fontSize += 2; });
    settleUi();
    EXPECT_EQ(visibleChild<RetellResult>(v.content()), result);
    EXPECT_EQ(result->total(), total);
}

TEST_F(RetellViewTest, RescoringCelebratesAgainOnlyForADifferentTotal)
{
    // With reduced motion there would be no burst to observe. The setting is static and shared
    // with other tests, so it is set explicitly and not assumed.
    Motion::setReduced(false);
    // The four sub-scores get the same value, so their weighted total is that value whatever the
    // weights are.
    const auto grade = [](double score) {
        return plainReply(jsonText(QJsonObject{{"coverage", score},
                                               {"accuracy", score},
                                               {"fluency", score},
                                               {"expression", score},
                                               {"missed_points", QJsonArray{}},
                                               {"wrong_points", QJsonArray{}},
                                               {"suggestion", QString()}}));
    };
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    server.enqueue(grade(95));
    take(*session);
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    auto *first = visibleChild<RetellResult>(v.content());
    ASSERT_NE(first, nullptr);
    const qint64 trigger = first->confetti()->trigger();
    // 95 gives 95 × 100 + 1 = 9501. It is asserted because the comparison with the second grading
    // rests on it.
    ASSERT_EQ(trigger, retellFormat::confettiTrigger(95));
    EXPECT_TRUE(first->confetti()->burstPending());

    // The same total again: the page shows a new result, without a burst.
    server.enqueue(grade(95));
    // Grades the existing take again without a new recording, which is why this counts as the same
    // attempt.
    runTask(session->score());
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    auto *same = visibleChild<RetellResult>(v.content());
    ASSERT_NE(same, nullptr);
    // The trigger is unchanged while no burst is waiting: a freshly built result must not take an
    // old total for news. Checking the trigger alone would miss a repeated burst.
    EXPECT_EQ(same->confetti()->trigger(), trigger);
    EXPECT_FALSE(same->confetti()->burstPending());
    EXPECT_FALSE(same->confetti()->isRunning());

    // A different total of 90 or more celebrates.
    server.enqueue(grade(98));
    runTask(session->score());
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    auto *higher = visibleChild<RetellResult>(v.content());
    ASSERT_NE(higher, nullptr);
    // 98 gives 9801 against 9501 before, and that difference sets off the new burst.
    EXPECT_EQ(higher->confetti()->trigger(), retellFormat::confettiTrigger(98));
    EXPECT_TRUE(higher->confetti()->burstPending());

    // A new take is a new result: the same total celebrates it.
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    // The total is again 98, the last one celebrated. A burst here shows that the memory of the
    // last total belongs to the take and does not carry over to the next.
    server.enqueue(grade(98));
    take(*session);
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    auto *next = visibleChild<RetellResult>(v.content());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->confetti()->trigger(), retellFormat::confettiTrigger(98));
    EXPECT_TRUE(next->confetti()->burstPending());
    // Leaves the shared setting in a known state for tests that run later.
    Motion::setReduced(false);
}

TEST_F(RetellViewTest, FailedGradingOffersRescoreAndTheMessageLine)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    server.enqueue(FakeChatServer::Reply::plain(500, "<b>down</b>"));
    take(*session);
    // A failed grading still ends in the done phase: the take is kept, and only its evaluation is
    // missing.
    ASSERT_EQ(session->phase(), Phase::done);
    settleUi();
    ASSERT_TRUE(session->message().has_value());
    EXPECT_TRUE(v.messageLine()->isVisibleTo(&v));
    EXPECT_EQ(v.messageLine()->text(), *session->message());
    // The message can contain text from the server's reply. Plain text shows tags such as <b> as
    // characters, whereas automatic detection could render them.
    EXPECT_EQ(v.messageLine()->textFormat(), Qt::PlainText);
    auto *rescore = visibleChild<QPushButton>(v.content(), QStringLiteral("retellResultRescore"));
    ASSERT_NE(rescore, nullptr);
    EXPECT_NE(qobject_cast<ProminentButton *>(rescore), nullptr);
    server.enqueue(plainReply(gradeReply(50)));
    rescore->click();
    // Waits for the evaluation as well, because the phase may still be done from the failed
    // grading at the moment of the click.
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done && session->evaluation().has_value(); }));
    settleUi();
    // The button belongs to a result without an evaluation, so it goes once the grade is in, and
    // so does the message.
    EXPECT_EQ(visibleChild<QPushButton>(v.content(), QStringLiteral("retellResultRescore")), nullptr);
    EXPECT_FALSE(v.messageLine()->isVisibleTo(&v));

    // Without its audio file the attempt cannot be recognised again.
    ASSERT_TRUE(QFile::remove(session->entry()->audioURL()));
    // Builds a new page so that its row is made with the file already gone; `v` is no longer valid
    // after this. Grading and reporting stay enabled because they work from the transcript and not
    // from the audio.
    RetellView &reopened = page(session);
    EXPECT_FALSE(reopened.controls()->button(QStringLiteral("retellDoneRetranscribe"))->isEnabled());
    EXPECT_TRUE(reopened.controls()->button(QStringLiteral("retellDoneRescore"))->isEnabled());
    EXPECT_TRUE(reopened.controls()->button(QStringLiteral("retellDoneReport"))->isEnabled());
}

TEST_F(RetellViewTest, HandOverDuringATakeWaitsForTheTakeToEnd)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    runTask(session->start());
    ASSERT_EQ(session->phase(), Phase::recording);

    // The first member is the id of the attempt that hands over, the second the passage. Both are
    // compared later, so a hand-over that lost the link to its attempt would fail.
    const RetellSource handed{
        QStringLiteral("2026-12-17T05-00-00_readAloud"),
        retellNews(QStringLiteral("另一篇文章的内容。"), QStringLiteral("https://news.example/b"))};
    app.setPendingRetell(handed);
    // Recording goes on with its own passage. Switching now would leave a take that is judged
    // against a text the learner did not retell.
    EXPECT_EQ(session->phase(), Phase::recording);
    EXPECT_NE(session->source(), handed);

    // Cancelling leaves no result to look at, so the waiting passage is taken at once, without a
    // further click.
    runTask(session->cancel());
    settleUi();
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_EQ(session->source(), handed);
    // The hand-over is cleared when it is taken; left in place, it could be taken a second time
    // later on.
    EXPECT_FALSE(app.pendingRetell().has_value());
    EXPECT_FALSE(v.showSource());
    EXPECT_EQ(v.navigationTitle(), QString());
}

// A passage handed over while a take runs does not replace that take's
// result: the grading is shown, and the passage is taken once the learner
// moves on with "再复述一次".
TEST_F(RetellViewTest, AHandOverDuringATakeWaitsUntilItsResultHasBeenLeft)
{
    AppState &app = makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);
    v.show();
    settleUi();
    runTask(session->start());
    ASSERT_EQ(session->phase(), Phase::recording);

    const RetellSource handed{
        QStringLiteral("2026-12-17T05-00-00_readAloud"),
        retellNews(QStringLiteral("另一篇文章的内容。"), QStringLiteral("https://news.example/b"))};
    app.setPendingRetell(handed);
    ASSERT_TRUE(h.playAll());
    // Unlike the cancelled take above, this one is finished and graded, so it has a result that
    // the hand-over must not push aside.
    server.enqueue(plainReply(gradeReply(95)));
    runTask(session->stop());
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done && session->evaluation(); }));
    settleUi();
    EXPECT_EQ(session->phase(), Phase::done);
    EXPECT_NE(session->source(), handed);
    // Still waiting in the app, not dropped: reaching the done phase is not enough for it to be
    // taken.
    EXPECT_EQ(app.pendingRetell(), handed);
    ASSERT_NE(visibleChild<RetellResult>(v.content()), nullptr);

    QPushButton *again = v.controls()->button(QStringLiteral("retellDoneAgain"));
    ASSERT_NE(again, nullptr);
    again->click();
    // "再复述一次" would normally return to the same passage. With a hand-over waiting, the session
    // moves to that one instead.
    ASSERT_TRUE(waitUntil([&] { return session->source() == handed; }));
    settleUi();
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_FALSE(app.pendingRetell().has_value());
    EXPECT_EQ(visibleChild<RetellResult>(v.content()), nullptr);
}

TEST_F(RetellViewTest, GuideAreaShowsProgressTheGuideAndAFailureWithRetry)
{
    makeApp();
    auto session = sessionOn();
    RetellView &v = page(session);

    // Every attempt fails: the failure notice with advice and "重试". The
    // first answer waits until the progress line has been seen.
    server.enqueue(FakeChatServer::Reply::plain(500, "busy").heldAt(1));
    // Two more failures for the automatic retries. With the held first reply that makes three
    // attempts, and the notice appears after the third.
    for (int i = 0; i < 2; ++i)
        server.enqueue(FakeChatServer::Reply::plain(500, "busy"));
    v.modePicker()->button(3)->click();
    settleUi();
    auto *area = visibleChild<RetellGuideLoaderView>(v.content());
    ASSERT_NE(area, nullptr);
    // The first reply is still held, so the loading state cannot have passed before it is checked.
    EXPECT_EQ(area->state(), RetellGuideLoaderView::State::loading);
    EXPECT_TRUE(area->texts().contains(QStringLiteral("正在整理思路…"))) << area->texts().join(u'|').toStdString();
    // In this mode the row has no source toggle, and "重新分析" is missing too while there is no guide
    // to redo.
    EXPECT_EQ(v.controls()->buttonTexts(), (QStringList{QStringLiteral("换一篇"), QStringLiteral("开始复述")}));
    server.open(1);
    ASSERT_TRUE(waitUntil([&] { return session->guideLoader().guideFailed(); }));
    settleUi();
    EXPECT_EQ(area->state(), RetellGuideLoaderView::State::notice);
    EXPECT_TRUE(area->texts().contains(QStringLiteral("思路整理生成失败（已自动重试 2 次）")));
    auto *retry = visibleChild<QPushButton>(area, QStringLiteral("retellGuideRetry"));
    ASSERT_NE(retry, nullptr);

    // "重试" writes the guide, which then shows with its generator.
    server.enqueue(plainReply(jsonText(guideObject())));
    // A retry by hand starts a new generation; a single good reply is enough because its first
    // attempt succeeds.
    retry->click();
    // Both conditions are needed, since the buttons and texts checked next describe a guide that
    // is present and no longer loading.
    ASSERT_TRUE(waitUntil(
        [&] { return session->guideLoader().guide().has_value() && !session->guideLoader().guideLoading(); }));
    settleUi();
    EXPECT_EQ(area->state(), RetellGuideLoaderView::State::guide);
    ASSERT_NE(area->panel(), nullptr);
    EXPECT_NE(area->panel()->generateButton(), nullptr);
    EXPECT_EQ(v.controls()->buttonTexts(),
              (QStringList{QStringLiteral("换一篇"), QStringLiteral("重新分析"), QStringLiteral("开始复述")}));

    // A failed regeneration keeps the guide and says so under it.
    server.enqueue(FakeChatServer::Reply::plain(500, "again").heldAt(2));
    // Again the first reply is held, at gate 2 because gate 1 is already open, and two more
    // failures use up the retries.
    for (int i = 0; i < 2; ++i)
        server.enqueue(FakeChatServer::Reply::plain(500, "again"));
    v.controls()->button(QStringLiteral("retellReadyRegenerateGuide"))->click();
    settleUi();
    // The button is off while the regeneration runs, which keeps a second one from being started
    // on top of it.
    EXPECT_FALSE(v.controls()->button(QStringLiteral("retellReadyRegenerateGuide"))->isEnabled());
    server.open(2);
    ASSERT_TRUE(waitUntil([&] { return session->guideLoader().guideFailed(); }));
    settleUi();
    // `area` is still the widget found at the start. A failure with a guide present keeps the
    // guide state, where the same failure without one gave the notice.
    EXPECT_EQ(area->state(), RetellGuideLoaderView::State::guide);
    const QStringList shown = area->texts();
    EXPECT_EQ(shown.filter(QStringLiteral("重新分析失败，已保留原来的内容：")).size(), 1);

    // A failed example request shows the session's error under the hint.
    server.enqueue(FakeChatServer::Reply::plain(500, "no example"));
    // One queued failure is enough for an example request, whereas a failed guide takes three.
    area->panel()->generateButton()->click();
    EXPECT_FALSE(area->panel()->generateButton()->isEnabled());
    // Waits for both the end of loading and the error, because the error alone does not say that
    // the button has been released.
    ASSERT_TRUE(waitUntil(
        [&] { return !session->guideLoader().exampleLoading() && session->guideLoader().exampleError().has_value(); }));
    settleUi();
    EXPECT_TRUE(area->panel()->generateButton()->isEnabled());
    QStringList panelTexts;
    for (const QLabel *label : area->panel()->findChildren<QLabel *>())
        if (label->isVisibleTo(area->panel()))
            panelTexts << label->text();
    // The session's error text appears unchanged as a label of its own, so the whole text is
    // looked for and not just a part of it.
    EXPECT_TRUE(panelTexts.contains(*session->guideLoader().exampleError()));
}
