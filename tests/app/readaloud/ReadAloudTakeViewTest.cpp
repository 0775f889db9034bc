// The reader and its control bar through whole takes on a real session: the
// window title and header by phase, the live passage, the clock and meter,
// the scored result with its summary and recording, "再读一次", "换一段",
// "下一段" and "继续复述", and the keyboard shortcuts of the bar.
#include "ReadAloudPageFixture.h"

#include "readaloud/PassageLegend.h"
#include "readaloud/PassageView.h"
#include "readaloud/ReadAloudChooser.h"
#include "readaloud/ReadAloudControls.h"
#include "readaloud/ReadAloudReader.h"
#include "readaloud/ScoreSummary.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "shortcuts/AppShortcut.h"
#include "support/FakeMediaPlayer.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/InkLabel.h"
#include "widgets/PassageColoring.h"
#include "widgets/PlayerBar.h"
#include "widgets/SamplePlayer.h"
#include "widgets/ScoreText.h"
#include "widgets/ScoredPassage.h"
#include "widgets/SegmentedPicker.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace lark;
using namespace lark::test;
using Phase = ReadAloudSession::Phase;
using Kind = ReadAloudReader::PassageKind;

namespace {

QString recordKey(const std::optional<KeyShortcut> &k)
{
    return k ? k->key : QStringLiteral("<none>");
}

} // namespace

TEST_F(ReadAloudPageTest, ATakeFromStartToScoreShowsEachPhaseAndHandsOverToRetell)
{
    ReadAloudView &v = makeView();
    ReadAloudReader *reader = v.reader();
    ReadAloudControls *bar = reader->controls();
    QStringList titles;
    QObject::connect(&v, &ReadAloudView::navigationTitleChanged, [&](const QString &t) { titles.append(t); });

    ASSERT_TRUE(session->select(newsPassage()));
    EXPECT_TRUE(reader->isVisibleTo(&v));
    EXPECT_FALSE(v.chooser()->isVisibleTo(&v));
    EXPECT_EQ(v.navigationTitle(), QString()); // the back item carries the title
    EXPECT_TRUE(v.backItem()->isVisibleTo(&v));
    EXPECT_EQ(v.findChild<InkLabel *>(QStringLiteral("readAloudBackTitle"))->fullText(), QString("- 周末"));
    EXPECT_TRUE(v.alignPicker()->isVisibleTo(&v));
    EXPECT_FALSE(v.pinyinSwitch()->isVisibleTo(&v)); // a passage without pinyin
    EXPECT_EQ(reader->title()->fullText(), QString("周末"));
    EXPECT_FALSE(reader->sampleRow()->isVisibleTo(&v)); // no sample audio
    EXPECT_FALSE(reader->recordingRow()->isVisibleTo(&v));
    EXPECT_FALSE(reader->summary()->isVisibleTo(&v));
    EXPECT_EQ(reader->passageKind(), Kind::text);
    EXPECT_TRUE(reader->passageView()->isSelectable());
    EXPECT_EQ(reader->passageView()->lineSpacing(), 14);
    EXPECT_EQ(reader->passageView()->toPlainText(), kPassage);
    EXPECT_EQ(bar->visibleButtons(), (QStringList{"换一段", "开始背诵", "开始朗读"}));
    // Space (the default record key) starts reading while the sample is silent.
    EXPECT_EQ(recordKey(bar->recordShortcut()->applied()), QString("space"));

    h.capture.playTo(0);
    click(QStringLiteral("readAloudStart"));
    ASSERT_TRUE(waitPhase(Phase::recording));
    EXPECT_EQ(v.navigationTitle(), QString("每日朗诵 - 周末"));
    EXPECT_FALSE(v.backItem()->isVisibleTo(&v));
    EXPECT_EQ(bar->visibleButtons(), (QStringList{"放弃", "读完了"}));
    EXPECT_EQ(bar->clockText(), QString("0:00"));
    EXPECT_TRUE(bar->meter()->isVisibleTo(&v));
    EXPECT_EQ(recordKey(bar->stopShortcut()->applied()), QString("space"));
    EXPECT_EQ(recordKey(bar->cancelShortcut()->applied()), QString("<none>")); // no cancel key configured
    EXPECT_TRUE(reader->legend()->isVisibleTo(&v));

    // The live colouring follows the recogniser.
    ASSERT_TRUE(h.playTo(2.5));
    const StyledRuns live = reader->passageView()->runs();
    EXPECT_EQ(styledRuns::plainText(live), kPassage);
    EXPECT_NE(live, coloredPassage(QList<CharScore>(), true));
    EXPECT_EQ(live, coloredPassage(session->chars(), true));
    ASSERT_TRUE(h.playAll());

    click(QStringLiteral("readAloudStop"));
    ASSERT_TRUE(waitPhase(Phase::done));
    EXPECT_EQ(v.navigationTitle(), QString());
    EXPECT_EQ(reader->passageKind(), Kind::scored);
    EXPECT_TRUE(reader->scoredPassage()->isVisibleTo(&v));
    EXPECT_EQ(reader->scoredPassage()->chars(), session->chars());
    EXPECT_TRUE(reader->summary()->isVisibleTo(&v));
    ASSERT_TRUE(reader->recordingRow()->isVisibleTo(&v));
    EXPECT_EQ(reader->recordingBar()->url(), QUrl::fromLocalFile(session->entry()->audioURL()));
    EXPECT_TRUE(reader->recordingBar()->spaceKey());
    // A news passage has no next one.
    EXPECT_EQ(bar->visibleButtons(), (QStringList{"再读一次", "换一段", "继续复述"}));
    const QList<std::pair<QString, QString>> cells = reader->summary()->cells();
    ASSERT_GE(cells.size(), 3);
    EXPECT_EQ(cells[0].second, QString("总分"));
    EXPECT_EQ(cells[0].first, ScoreText::format(session->result()->total));
    EXPECT_EQ(titles, (QStringList{"", "每日朗诵 - 周末", ""}));

    // "继续复述" hands the passage to the retell page.
    click(QStringLiteral("readAloudRetell"));
    ASSERT_TRUE(app->pendingRetell().has_value());
    EXPECT_EQ(app->pendingRetell()->parentID, session->entry()->id());
    EXPECT_EQ(app->pendingRetell()->source.passage, kPassage);
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::retell));

    // "再读一次": the same passage, every character pending, the take kept.
    click(QStringLiteral("readAloudAgain"));
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_FALSE(reader->summary()->isVisibleTo(&v));
    EXPECT_EQ(reader->passageKind(), Kind::text);
    // "换一段": back to the chooser.
    click(QStringLiteral("readAloudChange"));
    EXPECT_EQ(session->phase(), Phase::choosing);
    EXPECT_TRUE(v.chooser()->isVisibleTo(&v));
    EXPECT_EQ(v.navigationTitle(), QString("每日朗诵"));
}

TEST_F(ReadAloudPageTest, ARecitationMasksThePassageUntilItEnds)
{
    ReadAloudView &v = makeView();
    ReadAloudReader *reader = v.reader();
    ASSERT_TRUE(session->select(newsPassage()));
    h.capture.playTo(0);
    click(QStringLiteral("readAloudRecite"));
    ASSERT_TRUE(waitPhase(Phase::recording));
    EXPECT_EQ(reader->passageKind(), Kind::recite);
    EXPECT_FALSE(reader->passageView()->isSelectable());
    EXPECT_TRUE(reader->reciteLegend()->isVisibleTo(&v));
    EXPECT_FALSE(reader->legend()->isVisibleTo(&v));
    EXPECT_EQ(reader->reciteLegend()->texts(), (QStringList{"说对显示原文", "说错显示红色", "＿ 还没背到"}));
    EXPECT_EQ(reader->controls()->visibleButtons(), (QStringList{"放弃", "背完了"}));
    ASSERT_TRUE(h.playTo(1.0));
    EXPECT_EQ(reader->passageView()->runs(), recitePassage(session->chars()));

    // Giving up returns to the passage and the colour legend.
    click(QStringLiteral("readAloudCancel"));
    ASSERT_TRUE(waitPhase(Phase::ready));
    EXPECT_EQ(reader->passageKind(), Kind::text);
    EXPECT_TRUE(reader->legend()->isVisibleTo(&v));
    EXPECT_EQ(reader->legend()->texts(), (QStringList{"≥85", "70–85", "55–70", "<55", "漏读"}));
    EXPECT_TRUE(reader->legend()->findChildren<InkLabel *>().last()->font().strikeOut());
    EXPECT_FALSE(reader->legend()->accessibleName().isEmpty());
    EXPECT_FALSE(session->entry().has_value());
}

TEST_F(ReadAloudPageTest, AReopenedBankAttemptOffersTheNextPassageAndStopsItsRecording)
{
    makeView();
    const BankCollection bank = poemBank();
    BankStore(h.userDirectory()).save(bank);
    const QList<CharScore> scores{{"床", 90, CharStatus::ok, 0.5, 0.8}, {"前", 40, CharStatus::substituted, 0.9},
                                  {"明", 0, CharStatus::missed},        {"月", 95, CharStatus::ok, 1.2, 1.5},
                                  {"光", 88, CharStatus::ok, 1.6, 1.9}, {"。", 100, CharStatus::skipped}};
    const RecordEntry entry = savedAttempt(
        NewsSource(QStringLiteral("静夜思"), QStringLiteral("bank:poems/a"), QStringLiteral("床前明月光。")), scores);
    ASSERT_TRUE(session->open(entry));
    ReadAloudReader *reader = view->reader();
    ASSERT_TRUE(reader->isVisibleTo(view.get()));
    // The bank's own layout, pinyin and sample come back with the passage.
    EXPECT_EQ(view->alignPicker()->current(), 1);
    EXPECT_TRUE(reader->scoredPassage()->isCentered());
    EXPECT_TRUE(view->pinyinSwitch()->isVisibleTo(view.get()));
    EXPECT_TRUE(reader->sampleRow()->isVisibleTo(view.get()));
    ASSERT_NE(reader->samplePlayer(), nullptr);
    EXPECT_EQ(reader->samplePlayer()->remote(), QString("https://audio.example/a.mp3"));
    // The next passage is looked up in the background: offered once it is in.
    EXPECT_EVENTUALLY_EQ(reader->controls()->visibleButtons(),
                         (QStringList{"再读一次", "换一段", "下一段", "继续复述"}));

    // A click on a scored character plays its stretch of the recording; one
    // without an end plays a quarter of a second; one without a start nothing.
    const QUrl audio = QUrl::fromLocalFile(entry.audioURL());
    FakeMediaPlayer *player = h.players.last(); // the recording bar loaded the take
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->url(), audio);
    const qsizetype calls = player->calls.size();
    reader->playCharacter(2);
    EXPECT_EQ(player->calls.size(), calls);
    EXPECT_EQ(player->pendingSeeks(), 0);
    reader->playCharacter(0);
    ASSERT_TRUE(player->completeSeek());
    EXPECT_DOUBLE_EQ(*session->playback().segmentEnd(), 0.8 + 0.2);
    EXPECT_TRUE(session->playback().isPlaying());
    reader->playCharacter(1);
    ASSERT_TRUE(player->completeSeek());
    EXPECT_DOUBLE_EQ(*session->playback().segmentEnd(), 0.9 + 0.25 + 0.2);
    EXPECT_EQ(player->calls.filter("seek").size(), 2);

    // The pinyin switch is saved with the configuration at once.
    view->pinyinSwitch()->click();
    EXPECT_TRUE(app->config().showPinyin);
    EXPECT_TRUE(h.configStore().load().showPinyin);
    EXPECT_TRUE(reader->scoredPassage()->showsPinyin());
    EXPECT_EQ(reader->passageLineSpacing(), 8);

    // The user's alignment is the session's, and only a click writes it.
    view->alignPicker()->button(0)->click();
    EXPECT_EQ(session->alignOverride(), TextAlign::left);
    EXPECT_FALSE(reader->scoredPassage()->isCentered());

    // "下一段" stops the recording that is playing before the next passage.
    ASSERT_TRUE(session->playback().isPlaying());
    click(QStringLiteral("readAloudNext"));
    EXPECT_EQ(session->phase(), Phase::ready);
    EXPECT_EQ(session->selected(), PassageCandidate::fromBank(bank, bank.items[1]));
    EXPECT_TRUE(session->playback().loadedUrl().isEmpty());
    EXPECT_FALSE(session->playback().isPlaying());
    // With pinyin on, the second poem (no pinyin) is plain selectable text.
    EXPECT_EQ(reader->passageKind(), Kind::text);
    EXPECT_FALSE(view->pinyinSwitch()->isVisibleTo(view.get()));
    EXPECT_FALSE(reader->sampleRow()->isVisibleTo(view.get()));
    EXPECT_EQ(session->alignOverride(), std::nullopt);
    EXPECT_EQ(view->alignPicker()->current(), 0);
}

TEST_F(ReadAloudPageTest, HistoryButtonCarriesTheSelectedPassagesKeyInTheReadyAndDoneRows)
{
    makeView();
    const BankCollection bank = poemBank();
    BankStore(h.userDirectory()).save(bank);
    const NewsSource poem(QStringLiteral("静夜思"), QStringLiteral("bank:poems/a"), QStringLiteral("床前明月光。"));
    savedAttempt(poem, {});
    const RecordEntry latest = savedAttempt(poem, {});
    ASSERT_TRUE(session->open(latest));
    ReadAloudControls *bar = view->reader()->controls();
    const auto slot = [](QWidget *w) { return w->parentWidget()->layout()->indexOf(w); };

    // Done: two attempts on the poem, so the button shows, before "继续复述".
    ArticleHistoryButton *done = bar->doneHistory();
    EXPECT_EQ(done->articleKey(), QStringLiteral("bank:poems/a"));
    EXPECT_EQ(done->count(), 2);
    EXPECT_TRUE(done->isVisibleTo(view.get()));
    EXPECT_EQ(slot(done) + 1, slot(bar->button(QStringLiteral("readAloudRetell"))));
    EXPECT_FALSE(bar->readyHistory()->isVisibleTo(view.get()));

    // Ready: the same passage, the button right after "换一段".
    click(QStringLiteral("readAloudAgain"));
    ASSERT_EQ(session->phase(), Phase::ready);
    ArticleHistoryButton *ready = bar->readyHistory();
    EXPECT_EQ(ready->articleKey(), QStringLiteral("bank:poems/a"));
    EXPECT_TRUE(ready->isVisibleTo(view.get()));
    EXPECT_FALSE(done->isVisibleTo(view.get()));
    EXPECT_EQ(slot(bar->button(QStringLiteral("readAloudChange"))) + 1, slot(ready));

    // Another passage: the next poem, then pasted text without a link, each
    // under its own key with no history yet.
    ASSERT_TRUE(session->select(PassageCandidate::fromBank(bank, bank.items[1])));
    EXPECT_EQ(ready->articleKey(), QStringLiteral("bank:poems/b"));
    EXPECT_EQ(done->articleKey(), QStringLiteral("bank:poems/b"));
    EXPECT_FALSE(ready->isVisibleTo(view.get()));
    ASSERT_TRUE(session->select(newsPassage(QStringLiteral("粘贴"), QString())));
    EXPECT_EQ(ready->articleKey(), QStringLiteral("text:") + kPassage);
    EXPECT_FALSE(ready->isVisibleTo(view.get()));
}

TEST_F(ReadAloudPageTest, MessagesStayUnderWhicheverRegionIsShown)
{
    AppConfig config = h.config();
    ReadAloudView &v = makeView(config);
    EXPECT_FALSE(v.messageLine()->isVisibleTo(&v));
    ASSERT_TRUE(session->select(newsPassage()));
    // Too short a take is not kept: the session says so under the reader.
    h.capture.load(SessionEnvironment::speechWav(kPassage, 2.0));
    h.capture.playTo(0);
    click(QStringLiteral("readAloudStart"));
    ASSERT_TRUE(waitPhase(Phase::recording));
    ASSERT_TRUE(h.playAll());
    click(QStringLiteral("readAloudStop"));
    ASSERT_TRUE(waitPhase(Phase::ready));
    ASSERT_TRUE(v.messageLine()->isVisibleTo(&v));
    EXPECT_EQ(v.messageLine()->fullText(), QString("录音不足 3 秒，这次不记录"));
    EXPECT_EQ(v.messageLine()->ink(), ScorePalette::record.ink());
    session->backToChoosing();
    EXPECT_TRUE(v.messageLine()->isVisibleTo(&v)); // until the session clears it
}

TEST(ReadAloudClock, ElapsedTimeIsMinutesAndSecondsAndNeverNegative)
{
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0:00"},        {7000, "0:07"},     {65900, "1:05"}, {999, "0:00"},
                 {3600000, "60:00"}, {3725000, "62:05"}, {-1, "0:00"},    {-65000, "0:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(ReadAloudControls::elapsed(c.ms), QString(c.text)) << c.ms;
}

TEST_F(ReadAloudPageTest, OutsideTextIsShownAsItIs)
{
    ReadAloudView &v = makeView();
    const QString title = QStringLiteral("<img src=\"/etc/x.png\"><b>标题</b>");
    const QString passage = QStringLiteral("<a href=\"x\">今天</a>天气很好。");
    ASSERT_TRUE(session->select(newsPassage(title, QStringLiteral("https://n/x"), passage)));
    v.show();
    QCoreApplication::processEvents();
    InkLabel *shown = v.reader()->title();
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown->text(), title);
    EXPECT_EQ(v.findChild<InkLabel *>(QStringLiteral("readAloudBackTitle"))->text(), "- " + title);
    EXPECT_EQ(v.reader()->passageView()->toPlainText(), passage);
}

TEST_F(ReadAloudPageTest, TheRecordKeyStartsARecitationAgainOnceOneWasBegun)
{
    ReadAloudView &v = makeView();
    ReadAloudControls *bar = v.reader()->controls();
    v.show();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    ASSERT_TRUE(session->select(newsPassage()));
    // A reading by default: one button at a time carries the key.
    EXPECT_EQ(recordKey(bar->recordShortcut()->applied()), QString("space"));
    EXPECT_EQ(recordKey(bar->reciteShortcut()->applied()), QString("<none>"));

    h.capture.playTo(0);
    click(QStringLiteral("readAloudRecite"));
    ASSERT_TRUE(waitPhase(Phase::recording));
    EXPECT_EQ(bar->visibleButtons(), (QStringList{"放弃", "背完了"}));
    click(QStringLiteral("readAloudCancel"));
    ASSERT_TRUE(waitPhase(Phase::ready));
    ASSERT_TRUE(session->recite());
    // Reciting: "开始背诵" carries the record key and "开始朗读" none.
    EXPECT_EQ(recordKey(bar->reciteShortcut()->applied()), QString("space"));
    EXPECT_EQ(recordKey(bar->recordShortcut()->applied()), QString("<none>"));
    // And the key starts a recitation.
    QTest::keyClick(&v, Qt::Key_Space);
    ASSERT_TRUE(waitPhase(Phase::recording));
    EXPECT_TRUE(session->recite());
    EXPECT_EQ(bar->visibleButtons(), (QStringList{"放弃", "背完了"}));
    click(QStringLiteral("readAloudCancel"));
    ASSERT_TRUE(waitPhase(Phase::ready));
    // A reading begun puts the key back on "开始朗读".
    click(QStringLiteral("readAloudStart"));
    ASSERT_TRUE(waitPhase(Phase::recording));
    EXPECT_FALSE(session->recite());
    click(QStringLiteral("readAloudCancel"));
    ASSERT_TRUE(waitPhase(Phase::ready));
    EXPECT_EQ(recordKey(bar->recordShortcut()->applied()), QString("space"));
    EXPECT_EQ(recordKey(bar->reciteShortcut()->applied()), QString("<none>"));
}

TEST_F(ReadAloudPageTest, AOneLinePassageOfTwoHundredKilobytesIsLaidOutOncePerWidth)
{
    // An article pasted without line breaks, handed to the reader.
    QString line;
    for (int n = 0; line.toUtf8().size() < 200'000; ++n)
        line += QStringLiteral("这是一篇没有换行的长文章，夹着 English 和数字 %1。").arg(n);
    ReadAloudView &v = makeView();
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    ASSERT_TRUE(session->select(newsPassage(QStringLiteral("长文"), QString(), line)));
    PassageView *text = v.reader()->passageView();
    ASSERT_EVENTUALLY(text->isVisible() && text->height() > 1000);
    deliverPostedEvents();
    text->viewport()->repaint();
    EXPECT_EQ(text->toPlainText(), line);
    EXPECT_EQ(text->document()->textWidth(), text->viewport()->width());
    // At its width, and at most once more at the width it had before the
    // passage's scroll bar came.
    EXPECT_LE(text->layoutCount(), 2);
}
