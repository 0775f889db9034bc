// Where a retell passage comes from and what stays with it: the take rule,
// typed passages and their titles, the recent read-aloud list, the hand-over
// on appearing, articles keeping or losing their examples, news feeds, and
// the refusals that protect a running take or the shared recorder.
#include "RetellFixture.h"

#include "audio/SpeechRecorderError.h"
#include "config/DefaultPrompts.h"
#include "sessions/RetellTake.h"
#include "sessions/TakeLifecycle.h"
#include "support/NewsFixtures.h"
#include "support/NewsTestServer.h"

using namespace lark;
using namespace lark::test;
using RetellPhase = RetellSession::Phase;

namespace {

using RetellSourcesTest = RetellFixture;

} // namespace

TEST(RetellTakeRules, DurationFirstThenChineseCharactersByMode)
{
    // The rows sit on either side of the limits. 2.9 seconds is refused even with enough
    // characters, and 3.0 is accepted. Only Chinese characters count: "公 ok 12" has 1 where brief
    // needs 2, and the row with "abc 123" has 9 where normal needs 10. Adding 公 in place of the
    // letters and digits makes 10, which passes.
    const struct {
        double seconds;
        QString text;
        RetellMode mode;
        std::optional<QString> refusal;
    } cases[] = {
        {2.9, QStringLiteral("今天天气很好我们去公园散步"), RetellMode::normal, RetellTake::tooShortMessage},
        {2.9, QStringLiteral("公园"), RetellMode::brief, RetellTake::tooShortMessage},
        {3.0, QStringLiteral("公园"), RetellMode::brief, std::nullopt},
        {3.0, QStringLiteral("公 ok 12"), RetellMode::brief, RetellTake::tooLittleSpeechMessage},
        {3.0, QStringLiteral("今天天气很好我们去 abc 123"), RetellMode::normal, RetellTake::tooLittleSpeechMessage},
        {3.0, QStringLiteral("今天天气很好我们去公"), RetellMode::structured, std::nullopt},
        {3.0, QStringLiteral("今天天气很好我们去公"), RetellMode::guided, std::nullopt},
        {3.0, QString(35, QChar(u'说')), RetellMode::brief, std::nullopt}, // the 20-character limit is the grader's
    };
    for (const auto &c : cases) {
        // Puts the text of the row into a failure message, since the loop shares one expectation
        // among all rows.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RetellTake::refusal(c.seconds, c.text, c.mode), c.refusal);
    }
    // An attempt with no recorded mode is held to the limit of 10, the one the normal rows above
    // show.
    EXPECT_EQ(RetellProcessing::minimumCharacters(std::nullopt), 10);
    EXPECT_EQ(RetellProcessing::minimumCharacters(RetellMode::brief), 2);
}

TEST(RetellTakeRules, TitleOfATypedPassage)
{
    // A title that is not blank wins after trimming, and is not shortened: the last row keeps all
    // 21 characters. Otherwise the first line with text is used, trimmed and cut to 20 characters,
    // so the 22-character line loses 超出. "\r\n" and U+2028 both end a line, and a blank title with
    // a blank text gives an empty title.
    const struct {
        QString title;
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("  我的标题 "), QStringLiteral("正文"), QStringLiteral("我的标题")},
        {QStringLiteral(" \t"), QStringLiteral("\n\n第一行\n第二行"), QStringLiteral("第一行")},
        {QString(), QStringLiteral("\r\n  第一行\r\n第二行"), QStringLiteral("第一行")},
        {QString(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十超出"),
         QStringLiteral("一二三四五六七八九十一二三四五六七八九十")},
        {QString(), QStringLiteral("甲\u2028乙"), QStringLiteral("甲")},
        {QString(), QStringLiteral("   "), QString()},
        {QStringLiteral("这是一个很长很长很长很长很长很长的标题啊啊"), QStringLiteral("正文"),
         QStringLiteral("这是一个很长很长很长很长很长很长的标题啊啊")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RetellTake::customTitle(c.title, c.text), c.expected);
    }
}

TEST(RetellTakeRules, GradingTemplateFollowsTheAttemptsMode)
{
    AppConfig config;
    const PromptTemplate custom(QStringLiteral("自定义系统"), QStringLiteral("{{original}} {{transcript}}"));
    // The module's settings are copied, edited and put back through setModule(); changing the copy
    // alone would leave config as it was.
    ModuleConfig retell = config[ModuleKind::retell];
    retell.prompt = custom;
    config.setModule(ModuleKind::retell, retell);
    const AppConfig plain;
    // Brief and structured attempts use their own built-in templates even when a custom prompt is
    // set. Normal, guided and unrecorded modes use the custom prompt, or the built-in retell
    // template if there is none.
    const struct {
        std::optional<RetellMode> mode;
        PromptTemplate withCustom;
        PromptTemplate withoutCustom;
        RetellMode passed;
    } cases[] = {
        {RetellMode::brief, DefaultPrompts::retellBrief(), DefaultPrompts::retellBrief(), RetellMode::brief},
        {RetellMode::structured, DefaultPrompts::retellStructured(), DefaultPrompts::retellStructured(),
         RetellMode::structured},
        {RetellMode::normal, custom, DefaultPrompts::retell(), RetellMode::normal},
        {RetellMode::guided, custom, DefaultPrompts::retell(), RetellMode::guided},
        {std::nullopt, custom, DefaultPrompts::retell(), RetellMode::normal},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RetellProcessing::gradingTemplate(c.mode, config), c.withCustom);
        EXPECT_EQ(RetellProcessing::gradingTemplate(c.mode, plain), c.withoutCustom);
        // Only a missing mode is replaced, by normal. Guided shares its template with normal but
        // is still passed on as guided.
        EXPECT_EQ(RetellProcessing::gradingMode(c.mode), c.passed);
    }
}

TEST_F(RetellSourcesTest, RecentListsReadAloudAttemptsWithAPassageFromTheLastThirtyDays)
{
    makeApp();
    const HistoryStore store(h.userDirectory());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto saved = [&](ModuleKind module, const QDateTime &date, bool withSource) {
        // Cuts the date to whole seconds, so that 10:00:05.250 becomes 10:00:05.000. The entries
        // returned here are compared by value with those the session reads from disk.
        RecordEntry entry = store.create(module, date.addMSecs(-date.time().msec()));
        if (withSource) {
            entry.meta.source = retellNews();
            store.save(entry.meta, entry.directory);
        }
        return entry;
    };
    // The offsets keep clear of the limit, 29 days inside it and 40 outside, so the time the test
    // takes cannot change the result. They also fix the expected order, newest first.
    const RecordEntry today = saved(ModuleKind::readAloud, now.addSecs(-60), true);
    const RecordEntry older = saved(ModuleKind::readAloud, now.addDays(-29), true);
    saved(ModuleKind::readAloud, now.addDays(-40), true);   // too old
    saved(ModuleKind::readAloud, now.addSecs(-120), false); // no passage
    saved(ModuleKind::retell, now.addSecs(-30), true);
    saved(ModuleKind::diary, now.addSecs(-40), true);

    auto session = makeSession();
    session->onAppear(); // choosing: the list is read
    EXPECT_EQ(session->recent(), (QList<RecordEntry>{today, older}));

    // A read-aloud attempt hands itself over; the session begins on it.
    h.app().setPendingRetell(RetellSource{today.id(), *today.meta.source});
    // Appearing takes the pending passage and clears it in the app, so a later appearance does not
    // begin on it again. The parent ID ties the retelling to the read-aloud attempt.
    session->onAppear();
    EXPECT_EQ(session->phase(), RetellPhase::ready);
    EXPECT_EQ(session->source()->parentID, today.id());
    EXPECT_FALSE(h.app().pendingRetell().has_value());

    // Back to choosing refreshes the list; appearing again in ready or done
    // without a passage handed over changes nothing.
    saved(ModuleKind::readAloud, now.addSecs(-10), true);
    // The list now holds today, older and the attempt saved just above, which shows that it is
    // read again here and not kept from the first appearance.
    ASSERT_TRUE(session->backToChoosing());
    EXPECT_EQ(session->phase(), RetellPhase::choosing);
    EXPECT_FALSE(session->source().has_value());
    EXPECT_EQ(session->recent().size(), 3);
    ASSERT_TRUE(session->beginCustom(QString(), QStringLiteral("\n\n  明天下雨\n我们在家读书写字。  ")));
    const RetellSource typed = *session->source();
    EXPECT_EQ(typed.parentID, std::nullopt);
    // The title is the first line with text. The passage loses its outer white space but keeps the
    // inner line break, the link is empty, and there is no parent attempt.
    EXPECT_EQ(typed.source,
              NewsSource(QStringLiteral("明天下雨"), QString(), QStringLiteral("明天下雨\n我们在家读书写字。")));
    session->onAppear();
    EXPECT_EQ(session->source(), typed);
    EXPECT_EQ(session->phase(), RetellPhase::ready);
}

TEST_F(RetellSourcesTest, ExamplesBelongToTheArticleAndAGuideLoadStartsOnlyInGuidedReady)
{
    makeApp();
    auto session = makeSession();
    // Guided in choosing: nothing to load.
    session->setMode(RetellMode::guided);
    EXPECT_FALSE(session->guideLoader().guideLoading());
    session->setMode(RetellMode::normal);

    ASSERT_TRUE(session->beginCustom(QStringLiteral("标题"), kRetellPassage));
    server.enqueue(plainReply(QStringLiteral("先说天气很好，再说去公园散步，最后说心情。")));
    runTask(session->guideLoader().generateExample());
    ASSERT_EQ(session->guideLoader().examples().size(), 1);

    // Typed again (another title): "text:" + passage, the same article.
    ASSERT_TRUE(session->beginCustom(QStringLiteral("别的标题"), QStringLiteral("  ") + kRetellPassage));
    EXPECT_EQ(session->guideLoader().examples().size(), 1);
    // The same passage with a link is another article.
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    EXPECT_TRUE(session->guideLoader().examples().isEmpty());

    // Guided in ready starts a load; in done it does not.
    server.enqueue(plainReply(jsonText(guideObject())));
    session->setMode(RetellMode::guided);
    // Changing the mode is enough to start the load, with no call to loadGuide(). The guide reply
    // is the second request, after the one for the example.
    ASSERT_TRUE(waitUntil(
        [&] { return session->guideLoader().guide().has_value() && !session->guideLoader().guideLoading(); }));
    EXPECT_EQ(server.requests().size(), 2u);
    // Leaving guided mode before the next begin() keeps that call from loading a guide, which
    // would spoil the check for an empty one further down.
    session->setMode(RetellMode::normal);
    ASSERT_TRUE(session->backToChoosing());
    EXPECT_FALSE(session->guideLoader().guide().has_value());
    server.enqueue(plainReply(gradeReply()));
    ASSERT_TRUE(session->begin(RetellSource{std::nullopt, retellNews()}));
    take(*session);
    ASSERT_EQ(session->phase(), RetellPhase::done);
    session->setMode(RetellMode::guided);
    // Gives a load that was merely queued the chance to run before its absence is checked.
    QCoreApplication::processEvents();
    // The guide for this passage is in the disk cache by now, so a load would fill it in without
    // any request. An empty guide therefore shows more than the request count does: no load took
    // place.
    EXPECT_FALSE(session->guideLoader().guide().has_value());
    EXPECT_FALSE(session->guideLoader().guideLoading());
    // One request each for the example, the guide and the grade.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(RetellSourcesTest, NewsPassagesComeFromTheBrowsedFeedOnly)
{
    makeApp();
    auto session = makeSession();
    NewsTestServer news;
    news.set("/good.xml", 200, newsFeedXml(3));
    const NewsFeed good(QStringLiteral("好新闻"), news.url("/good.xml"));
    // A local port on which no feed is served, so the load ends in an error without leaving the
    // machine.
    const NewsFeed dead(QStringLiteral("断线"), QStringLiteral("http://127.0.0.1:1/feed.xml"));

    runTask(session->loadNews()); // no feed: nothing changes
    EXPECT_FALSE(session->newsLoading());
    EXPECT_TRUE(session->news().isEmpty());

    session->setNewsFeed(good);
    runTask(session->loadNews());
    EXPECT_FALSE(session->newsLoading());
    ASSERT_EQ(session->news().size(), 3);
    EXPECT_TRUE(session->newsErrors().isEmpty());
    EXPECT_GE(session->news()[0].passage.size(), 100);
    EXPECT_LE(session->news()[0].passage.size(), 200);
    EXPECT_TRUE(QDir(QDir(h.configDirectory()).filePath(QStringLiteral("news-cache"))).exists());

    // The dead feed's late answer never replaces the good feed's list.
    session->setNewsFeed(dead);
    // The task is kept, not run to its end, so that the feed can be changed while its load is
    // under way. Loading is already true when the call returns.
    QCoro::Task<void> first = session->loadNews();
    EXPECT_TRUE(session->newsLoading());
    session->setNewsFeed(good);
    QCoro::Task<void> second = session->loadNews();
    // Both tasks are finished before anything is checked. The first one's error belongs to a feed
    // no longer selected, so it must add nothing to newsErrors() and must not leave the loading
    // flag set.
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(session->news().size(), 3);
    EXPECT_TRUE(session->newsErrors().isEmpty());
    EXPECT_FALSE(session->newsLoading());

    session->setNewsFeed(dead);
    // With the dead feed still selected when its load ends, the result does count: the good feed's
    // three items go and one error is listed.
    runTask(session->loadNews());
    EXPECT_TRUE(session->news().isEmpty());
    EXPECT_EQ(session->newsErrors().size(), 1);
    // Closing the feed clears its errors too, so they do not linger for the next feed.
    session->closeFeed();
    EXPECT_FALSE(session->newsFeed().has_value());
    EXPECT_TRUE(session->newsErrors().isEmpty());
}

TEST_F(RetellSourcesTest, ShortAndCancelledTakesLeaveNoFolderAndTheSharedRecorderIsNeverTakenOver)
{
    AppState &app = makeApp();
    // Under 3 seconds, however much was said.
    h.capture.load(SessionEnvironment::speechWav(kRetellPassage, 2.9));
    // The smaller timing values go with the shortened recording of 2.9 seconds; the default script
    // is set again before the take that is to be graded.
    h.recognition.setScript(RecognitionScript::reading(kRetellSentences, 0.1, 0.1));
    auto session = sessionOn();
    // No reply is queued for this take, because it is refused before any grading. The session
    // falls back to ready with the passage kept, so the user can try again.
    take(*session);
    EXPECT_EQ(session->phase(), RetellPhase::ready);
    EXPECT_EQ(session->message(), RetellTake::tooShortMessage);
    EXPECT_TRUE(HistoryStore(h.userDirectory()).allDays().isEmpty());

    // Cancelled while recording; stop and cancel do nothing in other phases.
    h.capture.load(SessionEnvironment::speechWav(kRetellPassage, 5.0));
    // Called in ready, where both must leave the phase alone.
    runTask(session->cancel());
    runTask(session->stop());
    EXPECT_EQ(session->phase(), RetellPhase::ready);
    runTask(session->start());
    ASSERT_EQ(session->phase(), RetellPhase::recording);
    ASSERT_TRUE(session->startedAt().has_value());
    runTask(session->cancel());
    EXPECT_EQ(session->phase(), RetellPhase::ready);
    EXPECT_FALSE(session->entry().has_value());
    EXPECT_TRUE(HistoryStore(h.userDirectory()).allDays().isEmpty());
    // The recorder is shared through the app, so a cancelled take has to release it or the next
    // start would find it busy.
    EXPECT_FALSE(app.recorder().isRecording());

    // A graded attempt here, another session's take running there.
    h.recognition.setScript(RecognitionScript::reading(kRetellSentences));
    server.enqueue(plainReply(gradeReply()));
    take(*session);
    ASSERT_EQ(session->phase(), RetellPhase::done);
    const RecordEntry graded = *session->entry();
    // Both sessions belong to the same app and so use one recorder. This one holds it until its
    // cancel() below.
    auto other = sessionOn(retellNews(QStringLiteral("明天下雨，我们在家读书写字。"), QString()));
    runTask(other->start());
    ASSERT_EQ(other->phase(), RetellPhase::recording);

    // Re-recognition and a new start wait for the recorder; open() and
    // leaving the passage are refused in the recording session.
    runTask(session->retranscribe());
    EXPECT_EQ(session->phase(), RetellPhase::done);
    EXPECT_EQ(session->message(), RetellTake::retranscribeFailedPrefix + TranscribeError::busy().message());
    // Beginning on the same source moves the session from done to ready, from where a new take may
    // be started.
    ASSERT_TRUE(session->begin(*session->source()));
    runTask(session->start());
    EXPECT_EQ(session->phase(), RetellPhase::ready);
    ASSERT_TRUE(session->message().has_value());
    // Only the prefix is compared, as the rest of the text comes from the failed start; the whole
    // message is printed if the check fails.
    EXPECT_TRUE(session->message()->startsWith(TakeLifecycle::startFailedPrefix)) << session->message()->toStdString();
    EXPECT_FALSE(session->entry().has_value());
    // The record itself is valid and is opened successfully at the end, so this refusal comes from
    // the running take alone.
    EXPECT_FALSE(other->open(graded));
    EXPECT_FALSE(other->backToChoosing());
    EXPECT_EQ(other->phase(), RetellPhase::recording);
    runTask(other->cancel());
    // The graded attempt is the one record left: neither the failed start nor the cancelled take
    // added another.
    EXPECT_EQ(records().size(), 1);

    // open(): a read-aloud record or one without passage is refused.
    RecordEntry readAloud = graded;
    readAloud.meta.module = ModuleKind::readAloud;
    EXPECT_FALSE(other->open(readAloud));
    RecordEntry noSource = graded;
    noSource.meta.source.reset();
    EXPECT_FALSE(other->open(noSource));
    // The same session accepts the unchanged record, so the two refusals above were due to the
    // module and the missing passage and not to the session's phase.
    ASSERT_TRUE(other->open(graded));
    EXPECT_EQ(other->phase(), RetellPhase::done);
}
