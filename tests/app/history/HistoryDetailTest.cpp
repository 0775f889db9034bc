// The record detail: which blocks each module's files give, the header's
// facts, the scores, handing the record to its session, and deleting.
#include "history/HistoryDetail.h"
#include "app/records/HistoryFixture.h"
#include "audio/AudioPlayback.h"
#include "evaluation/BriefReport.h"
#include "evaluation/DiaryEvaluation.h"
#include "evaluation/RetellEvaluation.h"
#include "evaluation/SpeechReport.h"
#include "state/AppActivity.h"
#include "support/EventWait.h"
#include "support/FakeMediaPlayer.h"
#include "support/UndeletableEntry.h"
#include "support/ui/ClippedText.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/InkLabel.h"
#include "widgets/PlayerBar.h"
#include "widgets/SamplePlayer.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace lark;
using namespace lark::test;

namespace {

// Fixture for tests that store a record and open the detail on it. The tests write the record's
// files first, because the detail reads them when it is built or given a new entry. The opener is
// replaced by a counter with a settable answer and the media players by fakes, so handing over and
// playing can be checked without a session or real sound.
class HistoryDetailTest : public HistoryFixture {
protected:
    FakeMediaPlayerFactory players;
    // Raised before the answer is given, so a refused hand-over counts as well.
    int opened = 0;
    // Read through the captured `this` at the moment of the call, so a test can flip it on a
    // detail that already exists.
    bool accept = true;

    // Gives a new, unshown detail at each call. Used inside an expectation, it lives until the end
    // of that statement and reads the files as they are then; a test that follows one detail
    // through several steps has to keep the pointer.
    std::unique_ptr<HistoryDetail> detail(const RecordEntry &e)
    {
        RecordOpener opener;
        opener.open = [this](const RecordEntry &) {
            ++opened;
            return accept;
        };
        auto d = std::make_unique<HistoryDetail>(*app, presenter, e, opener, players.factory());
        d->resize(800, 900);
        return d;
    }

    static QString label(const HistoryDetail &d, const QString &name)
    {
        auto *l = d.findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
};

} // namespace

TEST_F(HistoryDetailTest, ReadAloudBlocksFollowItsFiles)
{
    const auto withScores = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80,
                                [](RecordMeta &m) { m.source = source(QStringLiteral("春天")); });
    // With scores.json stored, the coloured result takes the place of the plain text: the record
    // has a source, yet no 原文 block is expected.
    store().save(CharScore::listToJson({CharScore(QStringLiteral("春"), 90, CharStatus::ok)}),
                 QStringLiteral("scores.json"), withScores);
    text(withScores, QStringLiteral("transcript.txt"), QStringLiteral("春天来了"));
    EXPECT_EQ(detail(withScores)->blockTitles(), (QStringList{"朗读结果（按字着色）", "识别结果"}));

    // The same source without scores or transcript falls back to the plain 原文 block.
    const auto sourceOnly = add(ModuleKind::readAloud, "2025-03-09T03:00:00Z", 80,
                                [](RecordMeta &m) { m.source = source(QStringLiteral("春天")); });
    EXPECT_EQ(detail(sourceOnly)->blockTitles(), (QStringList{"原文"}));

    // Without a source there is no text to show or colour, and the transcript stands alone.
    const auto bare = add(ModuleKind::readAloud, "2025-03-09T04:00:00Z", 80);
    text(bare, QStringLiteral("transcript.txt"), QStringLiteral("春天来了"));
    EXPECT_EQ(detail(bare)->blockTitles(), (QStringList{"识别结果"}));
}

TEST_F(HistoryDetailTest, SpokenPracticeNotesBlockByMode)
{
    // An empty `work` means that work.txt is not written at all, not that an empty file is stored.
    struct Case {
        std::optional<SpeakMode> mode;
        QString work;
        QStringList titles;
    };
    const QString diaryTitle = QStringLiteral("你的口述（识别结果）");
    // The topic is set on every record, but the 题目 block is expected in topic mode alone. A record
    // without a mode is titled like a diary one. The last row shows that a mode without notes adds
    // no block, and 你的口述 is expected throughout although no transcript is written.
    const QList<Case> cases{
        {SpeakMode::topic, QStringLiteral("笔记"), {"题目", diaryTitle}},
        {SpeakMode::intro, QStringLiteral("笔记"), {"自我介绍要点", diaryTitle}},
        {SpeakMode::report, QStringLiteral("笔记"), {"汇报要点", diaryTitle}},
        {SpeakMode::diary, QStringLiteral("笔记"), {"今天的内容", diaryTitle}},
        {std::nullopt, QStringLiteral("笔记"), {"今天的内容", diaryTitle}},
        {SpeakMode::intro, QString(), {diaryTitle}},
    };
    int minute = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.titles.join(',').toStdString());
        // Gives every case its own minute, padded to two digits: the third case becomes
        // 2025-03-09T02:02:00Z. The bytes are kept in a named variable because constData() points
        // into them during the call to add.
        const QByteArray iso = QStringLiteral("2025-03-09T02:%1:00Z").arg(minute++, 2, 10, QLatin1Char('0')).toLatin1();
        const auto e = add(ModuleKind::diary, iso.constData(), std::nullopt, [&](RecordMeta &m) {
            m.speakMode = c.mode;
            m.topic = QStringLiteral("我的周末");
        });
        if (!c.work.isEmpty())
            text(e, QStringLiteral("work.txt"), c.work);
        EXPECT_EQ(detail(e)->blockTitles(), c.titles);
    }
}

TEST_F(HistoryDetailTest, EvaluationsAndPolishedTextAppearWhenStored)
{
    const auto r = add(ModuleKind::retell, "2025-03-09T02:00:00Z", 70, [](RecordMeta &m) {
        m.source = source(QStringLiteral("新闻"));
        m.retellMode = RetellMode::normal;
    });
    // Two fields are filled and two evaluation blocks are expected, placed before the source and
    // the transcript.
    RetellEvaluation ev;
    ev.missedPoints = {QStringLiteral("时间")};
    ev.suggestion = QStringLiteral("多说细节");
    store().save(ev.toJson(), QStringLiteral("llm.json"), r);
    auto d = detail(r);
    EXPECT_EQ(d->blockTitles(), (QStringList{"遗漏的要点", "建议", "原文", "你的复述（识别结果）"}));
    // The mode's title is taken from the same helper the program has, so a new wording does not
    // break this check.
    EXPECT_EQ(label(*d, "detailMode"), "模式：" + retellMode::title(RetellMode::normal));

    const auto s = add(ModuleKind::diary, "2025-03-09T03:00:00Z", 70);
    DiaryEvaluation de;
    de.highlights = {QStringLiteral("流畅")};
    de.issues = {QStringLiteral("重复")};
    store().save(de.toJson(), QStringLiteral("llm.json"), s);
    // The stored text is empty and its block is still expected: here the block does not depend on
    // there being words in it.
    text(s, QStringLiteral("polished.txt"), QString());
    EXPECT_EQ(detail(s)->blockTitles(), (QStringList{"亮点", "问题", "你的口述（识别结果）", "润色后的全文"}));
}

TEST_F(HistoryDetailTest, FactsLineAndScores)
{
    const auto e = add(ModuleKind::readAloud, "2025-03-14T13:05:00Z", 84.5, [](RecordMeta &m) {
        // The fraction is dropped, not rounded: 125.9 counts as 125 seconds, which is 2 × 60 + 5
        // and reads 2分5秒.
        m.durationSeconds = 125.9;
        m.asrModel = QStringLiteral("paraformer");
        // Given in another order than the one expected on screen, so the check below can tell a
        // fixed order from the order of insertion.
        m.subScores = {
            {QStringLiteral("流利度"), 70.2}, {QStringLiteral("准确度"), 90}, {QStringLiteral("完整度"), 54.4}};
    });
    auto d = detail(e);
    const QString facts = label(*d, "detailFacts");
    // Checks the tail of the line; what stands in front of the duration is left open.
    EXPECT_TRUE(facts.endsWith(QStringLiteral(" · 时长 2分5秒 · ASR：paraformer"))) << facts.toStdString();
    // The detail rounds its scores. 84.5 reads 85 here, where the truncation used by the history
    // list would give 84.
    EXPECT_EQ(label(*d, "totalScore"), "85");
    EXPECT_EQ(d->findChild<InkLabel *>(QStringLiteral("totalScore"))->ink(), ScorePalette::good.ink());
    // findChildren goes through the object tree in child order, which is what makes the order of
    // the score labels testable. The prefix "subScore:" has nine characters, so mid(9) leaves the
    // bare name, as in 准确度=90.
    QStringList order;
    for (auto *l : d->findChildren<InkLabel *>())
        if (l->objectName().startsWith(QStringLiteral("subScore:")))
            order << l->objectName().mid(9) + '=' + l->text();
    EXPECT_EQ(order, (QStringList{"准确度=90", "完整度=54", "流利度=70"}));

    // Without a total the whole score area is missing, even though a sub-score is stored. A
    // duration of 0 drops the 时长 part from the facts.
    const auto unscored = add(ModuleKind::readAloud, "2025-03-14T14:05:00Z", std::nullopt, [](RecordMeta &m) {
        m.durationSeconds = 0;
        m.subScores = {{QStringLiteral("准确度"), 90}};
    });
    auto u = detail(unscored);
    EXPECT_EQ(u->findChild<QWidget *>(QStringLiteral("detailScores")), nullptr);
    EXPECT_FALSE(label(*u, "detailFacts").contains(QStringLiteral("时长")));
}

TEST_F(HistoryDetailTest, OpenHandsTheRecordOverOrShowsTheRefusal)
{
    const auto e = add(ModuleKind::retell, "2025-03-09T02:00:00Z", 70);
    // Starts from the history page so that both outcomes show: a refusal must leave the selection
    // there, a hand-over must move it to the record's module.
    app->setSelection(SidebarItem::history());
    accept = false;
    auto d = detail(e);
    QTest::mouseClick(d->findChild<QAbstractButton *>(QStringLiteral("openButton")), Qt::LeftButton);
    // The opener was asked once and said no; the message that follows names the page of the
    // record's own module.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(d->message(), "复述页正在录音或打分，请先完成");
    EXPECT_EQ(label(*d, "detailMessage"), "复述页正在录音或打分，请先完成");
    EXPECT_EQ(app->selection(), SidebarItem::history());

    // The same detail is asked again, this time without the button. An earlier refusal must not
    // block a later hand-over.
    accept = true;
    d->openInModule();
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::retell));
    EXPECT_FALSE(d->playback().isPlaying());
    EXPECT_FALSE(d->sample().isPlaying());
}

TEST_F(HistoryDetailTest, FailedDeletionIsReportedAndChangesNothing)
{
    const auto e = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 70);
    UndeletableEntry lock(e.directory);
    // Where the folder can be removed in spite of the lock, the deletion would succeed and there
    // would be no failure to report, so the test is skipped instead of failing.
    if (!lock.works())
        GTEST_SKIP() << "the system lets every folder be removed";
    auto d = detail(e);
    QSignalSpy deleted(d.get(), &HistoryDetail::deleted);
    // The answer has to be queued before the question is asked. 0 is the button that confirms the
    // deletion.
    presenter.answers.push_back(0);
    d->requestDelete();
    EXPECT_TRUE(d->message().value_or(QString()).startsWith(QStringLiteral("删除失败：")))
        << d->message()->toStdString();
    // Neither the signal nor the revision may announce a deletion that did not happen, since the
    // history page reloads on a raised revision.
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(app->historyRevision(), 0);
}

TEST_F(HistoryDetailTest, SuccessfulDeletionRaisesTheRevisionOnceAndReportsOnce)
{
    const auto e = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 70);
    auto d = detail(e);
    QSignalSpy deleted(d.get(), &HistoryDetail::deleted);
    // Two confirmations are ready, so the second request cannot stop for want of an answer. That
    // nothing is deleted or reported twice then rests on the detail itself.
    presenter.answers = {0, 0};
    d->requestDelete();
    d->requestDelete();
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(app->historyRevision(), 1);
    EXPECT_FALSE(QDir(e.directory).exists());
}

TEST_F(HistoryDetailTest, NoRecordIsDeletedWhileTheDataRootMoves)
{
    const auto e = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 70);
    auto d = detail(e);
    QSignalSpy deleted(d.get(), &HistoryDetail::deleted);
    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::moving);
    // The confirmation is queued, so a missing answer cannot be what keeps the folder: the refusal
    // has to come from the move.
    presenter.answers = {0};
    d->requestDelete();
    EXPECT_EQ(d->message(), QStringLiteral("删除失败：") + AppActivity::dataMovingMessage);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_TRUE(QDir(e.directory).exists());
    // Once the move has ended, the refusal is no longer true: it goes.
    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::idle);
    // Read straight after the stage changes, with no events processed in between and no call to
    // the detail, so the detail must follow the stage by itself and at once.
    EXPECT_FALSE(d->message().has_value());
}

TEST_F(HistoryDetailTest, SamplePlayerOnlyForANonEmptyAddressAndTheSpaceKeyGoesToTheTake)
{
    const auto withSample = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 70, [](RecordMeta &m) {
        m.source = source(QStringLiteral("春天"));
        m.source->audioURL = QStringLiteral("https://example.cn/a.mp3");
    });
    EXPECT_NE(detail(withSample)->samplePlayer(), nullptr);
    // An address that is set to an empty string must count as no address.
    const auto empty = add(ModuleKind::readAloud, "2025-03-09T03:00:00Z", 70, [](RecordMeta &m) {
        m.source = source(QStringLiteral("春天"));
        m.source->audioURL = QString();
    });
    // Creates the recording's file; a record without one gets no player bar.
    touch(empty.audioURL());
    auto d = detail(empty);
    EXPECT_EQ(d->samplePlayer(), nullptr);
    ASSERT_NE(d->playerBar(), nullptr);
    EXPECT_TRUE(d->playerBar()->spaceKey());
}

TEST_F(HistoryDetailTest, MinimisingTheWindowLetsPlayingGoOnLeavingTheScreenStopsIt)
{
    const auto e = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 70, [](RecordMeta &m) {
        m.source = source(QStringLiteral("春天"));
        m.source->audioURL = QStringLiteral("https://example.cn/a.mp3");
    });
    touch(e.audioURL());
    auto d = detail(e);
    d->show();
    // The window must really be on screen first, or minimising and hiding would not be changes of
    // its visibility.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    d->playback().toggle();
    ASSERT_TRUE(d->playback().isPlaying());
    // Started while the recording plays. Both are expected to be going after the window is
    // minimised, so the sample must not stop the take.
    d->sample().toggle(QUrl(QStringLiteral("https://example.cn/a.mp3")));
    ASSERT_TRUE(d->sample().isPlaying());

    // The window goes to the task bar: its widgets hide by themselves.
    d->showMinimized();
    // Qt reports a minimise as a spontaneous hide event, one from the window system, while a call
    // to hide() gives one that is not spontaneous. Stopping on just any hide event would fail
    // here.
    EXPECT_TRUE(d->playback().isPlaying());
    EXPECT_TRUE(d->sample().isPlaying());
    // Restored first, so that the next hide is the detail's own leaving and not part of the
    // minimise.
    d->showNormal();

    // The detail leaves the screen.
    d->hide();
    EXPECT_FALSE(d->playback().isPlaying());
    EXPECT_FALSE(d->sample().isPlaying());
}

TEST_F(HistoryDetailTest, PlayersFollowTheRecordWhenItIsReloaded)
{
    const auto bare = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 70,
                          [](RecordMeta &m) { m.source = source(QStringLiteral("春天")); });
    // One detail is kept to the end of the test; what changes is the entry it is given and the
    // audio file on disk.
    auto d = detail(bare);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    EXPECT_EQ(d->playerBar(), nullptr);
    EXPECT_EQ(d->samplePlayer(), nullptr);

    // Its audio is written and the page reloads it with new metadata.
    touch(bare.audioURL());
    RecordMeta meta = bare.meta;
    // The score changes with each reload (75, 76, 77), so each entry handed over differs from the
    // one before.
    meta.totalScore = 75;
    meta.source->audioURL = QStringLiteral("https://example.cn/a.mp3");
    store().save(meta, bare.directory);
    d->setEntry(RecordEntry(meta, bare.directory));
    ASSERT_NE(d->playerBar(), nullptr);
    // isVisibleTo asks whether the bar would show whenever the detail does, which catches a bar
    // that was added after show() and left hidden.
    EXPECT_TRUE(d->playerBar()->isVisibleTo(d.get()));
    EXPECT_EQ(d->playerBar()->url(), QUrl::fromLocalFile(bare.audioURL()));
    ASSERT_NE(d->samplePlayer(), nullptr);
    EXPECT_EQ(d->samplePlayer()->remote(), QStringLiteral("https://example.cn/a.mp3"));
    EXPECT_TRUE(d->playerBar()->spaceKey());

    // The audio is written again: a new player takes the new file.
    PlayerBar *before = d->playerBar();
    // Playing is under way when the file changes, so the reload has a running player to stop.
    d->playback().toggle();
    ASSERT_TRUE(d->playback().isPlaying());
    QFile audio(bare.audioURL());
    ASSERT_TRUE(audio.open(QIODevice::Append));
    // Appending also changes the file's size, so the new content can be told apart even if the
    // time stamp has not moved on. The file is closed before the reload so that the bytes are
    // written out.
    audio.write("more");
    audio.close();
    meta.totalScore = 76;
    store().save(meta, bare.directory);
    d->setEntry(RecordEntry(meta, bare.directory));
    ASSERT_NE(d->playerBar(), nullptr);
    EXPECT_NE(d->playerBar(), before);
    EXPECT_FALSE(d->playback().isPlaying());

    // Gone again: no player.
    ASSERT_TRUE(QFile::remove(bare.audioURL()));
    meta.totalScore = 77;
    // The audio file is gone, though the metadata still belongs to the same record: whether there
    // is a bar depends on the file.
    d->setEntry(RecordEntry(meta, bare.directory));
    EXPECT_EQ(d->playerBar(), nullptr);
}

TEST_F(HistoryDetailTest, ReportPanelsFollowTheTranscriptAndTheModeOfTheRetelling)
{
    const auto brief =
        add(ModuleKind::retell, "2025-03-09T02:00:00Z", 70, [](RecordMeta &m) { m.retellMode = RetellMode::brief; });
    // A default report is enough, because the test is about which panel appears and not about the
    // figures in it.
    store().save(BriefReport().toJson(), QStringLiteral("report.json"), brief);
    text(brief, QStringLiteral("transcript.txt"), QStringLiteral("嗯，春天来了"));
    ASSERT_TRUE(detail(brief)->content().briefReport);
    EXPECT_EQ(detail(brief)->blockTitles(), (QStringList{"lexiconPanel", "briefReportPanel", "你的复述（识别结果）"}));

    // Any other mode only ever reads a speech report.
    const auto normal =
        add(ModuleKind::retell, "2025-03-09T03:00:00Z", 70, [](RecordMeta &m) { m.retellMode = RetellMode::normal; });
    // The same kind of report is stored under a normal retelling. The record's mode, not what the
    // file holds, decides how report.json is read.
    store().save(BriefReport().toJson(), QStringLiteral("report.json"), normal);
    text(normal, QStringLiteral("transcript.txt"), QStringLiteral("嗯，春天来了"));
    EXPECT_FALSE(detail(normal)->content().briefReport);

    const auto silent = add(ModuleKind::diary, "2025-03-09T04:00:00Z", 70);
    store().save(SpeechReport().toJson(), QStringLiteral("report.json"), silent);
    // A stored report alone brings up no panel. Once the transcript is added below, the lexicon
    // panel and the report panel both appear.
    EXPECT_EQ(detail(silent)->blockTitles(), (QStringList{"你的口述（识别结果）"}));
    text(silent, QStringLiteral("transcript.txt"), QStringLiteral("今天很好"));
    EXPECT_EQ(detail(silent)->blockTitles(), (QStringList{"lexiconPanel", "reportPanel", "你的口述（识别结果）"}));
}

// A record of a passage whose title is 300 characters with a 100-letter
// Latin run, graded by a model of a long name: the title and the facts wrap
// inside the detail, no line past its right edge, nothing pushed out of view.
TEST_F(HistoryDetailTest, ALongTitleAndModelNameWrapInsideTheDetail)
{
    // 100 letters running through a to z again and again, with no space where ordinary word
    // wrapping could break the line.
    QString latin;
    for (int i = 0; i < 100; ++i)
        latin += QChar(u'a' + i % 26);
    QString title = QStringLiteral("标题") + latin;
    // The title starts at 2 + 100 = 102 characters and grows by 8 a turn, so 25 turns take it to
    // 302 and the cut below makes it exactly 300.
    while (title.size() < 300)
        title += QStringLiteral("这个标题还在继续");
    title.truncate(300);
    const QString model = QStringLiteral("qwen2.5-7b-instruct-q4_k_m-") + latin;
    const auto e = add(ModuleKind::readAloud, "2025-03-14T13:05:00Z", 84.5, [&](RecordMeta &m) {
        m.source = source(title);
        m.llmModel = model;
    });
    auto d = detail(e);
    // The same detail is resized from narrow to wide, so the wrapping has to follow a change of
    // width too.
    for (const int width : {520, 800}) {
        SCOPED_TRACE(width);
        d->resize(width, 900);
        d->show();
        // Layout work is posted as events; sizes read before these are delivered would still be
        // the old ones.
        lark::test::deliverPostedEvents();
        auto *scroll = d->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // Content no wider than the viewport means there is nothing to scroll to sideways.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        for (const char *name : {"detailTitle", "detailFacts"}) {
            SCOPED_TRACE(name);
            auto *l = d->findChild<QLabel *>(QString::fromLatin1(name));
            ASSERT_NE(l, nullptr);
            // The label's text may hold added break points, so it is compared without them.
            const QString shown = lark::withoutBreaks(l->text());
            // One condition serves both labels: the title must be there in full, and the facts
            // must end with the full model name.
            EXPECT_TRUE(shown == title || shown.endsWith(QStringLiteral("LLM：") + model)) << shown.toStdString();
            const lark::test::WidestLine widest = lark::test::widestLine(l);
            EXPECT_LE(widest.line, widest.room);
            // A label lower than the height its wrapped text needs at this width would cut off its
            // last lines.
            EXPECT_GE(l->height(), l->heightForWidth(l->width()));
            EXPECT_LE(l->mapTo(scroll->viewport(), QPoint(l->width(), 0)).x(), scroll->viewport()->width());
        }
    }
}
