// The spoken-practice page against the real session: takes recorded from a
// fixture and graded, polished and analysed by the chat server on 127.0.0.1,
// and topic sets served by a static site.
#include "support/DiarySessionFixture.h"

#include "diary/DiaryControlBar.h"
#include "diary/DiaryNotesEditor.h"
#include "diary/DiaryRecordingPanel.h"
#include "diary/DiaryResult.h"
#include "diary/DiaryTopicPicker.h"
#include "diary/DiaryTopics.h"
#include "diary/DiaryView.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "report/LexiconPanel.h"
#include "report/ReportPanel.h"
#include "report/ReportPendingPanel.h"
#include "widgets/HintedTextEdit.h"
#include "widgets/InkLabel.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include "content/TopicBuiltins.h"
#include "shortcuts/AppShortcut.h"
#include "support/FieldLog.h"
#include "support/StaticSiteServer.h"
#include "widgets/AnimationClock.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/Motion.h"
#include "widgets/PlayerBar.h"
#include "widgets/ProminentButton.h"
#include "widgets/StyledRunsView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <limits>

using namespace lark;
using namespace lark::test;
using Phase = DiarySession::Phase;
using Reply = FakeChatServer::Reply;

namespace {

// Takes a pointer rather than a literal, so it also converts text held in a table, such as the
// work and heading fields of the recording panel cases.
QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Matches on type and object name together, at any depth. It gives null when either differs, so a
// test that goes on to use the widget depends on it being there.
template <class T = QWidget>
T *find(const QWidget &root, const char *name)
{
    return root.findChild<T *>(QString::fromUtf8(name));
}

// A null root gives an empty list, so a missing panel shows up as a failed comparison instead of a
// crash. The order is that of findChildren, and callers compare whole lists, so the order in which
// a panel adds its labels matters.
QStringList texts(const QWidget *root, const char *name)
{
    QStringList out;
    if (!root)
        return out;
    for (const QLabel *label : root->findChildren<QLabel *>(QString::fromUtf8(name)))
        out.append(label->text());
    return out;
}

// The space between each laid-out line of a text view and the next one,
// beyond the line's own height, with the view laid out at `width`.
QList<qreal> lineGaps(const StyledRunsView &view, int width)
{
    (void)view.heightForWidth(width);
    // Only lines within one paragraph are compared, so a paragraph of a single line adds nothing.
    // A line at y 0 with height 20 followed by one at y 28 gives a gap of 8.
    QList<qreal> gaps;
    for (QTextBlock block = view.document().begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 1; i < layout->lineCount(); ++i)
            gaps << layout->lineAt(i).y() - (layout->lineAt(i - 1).y() + layout->lineAt(i - 1).height());
    }
    return gaps;
}

// Chinese text arrives from the input method as a committed string.
void typeText(QWidget *w, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers before it returns, so a caller can read the session straight after
    // typing.
    QCoreApplication::sendEvent(w, &event);
}

// Lets replaced widgets go and the layout follow what the test just did, or
// what a wait has just seen arrive. It waits for nothing: work that ends later
// is waited for with waitUntil.
void pump()
{
    lark::test::deliverPostedEvents();
}

// The tests hold the session beside the view: they act on one and check the other. The order of
// setup is app, session, view, because the view is built from both of the others.
class DiaryViewTest : public DiarySessionTestBase {
protected:
    std::unique_ptr<DiaryView> makeView(const std::shared_ptr<DiarySession> &session)
    {
        auto view = std::make_unique<DiaryView>(h.app(), session);
        // A fixed size and a shown window are needed since click() refuses buttons that are not
        // visible and several tests compare widths.
        view->resize(1100, 800);
        view->show();
        pump();
        return view;
    }
    // Clicks a visible, enabled button of the page by name.
    static void click(DiaryView &view, const char *name)
    {
        auto *b = find<QAbstractButton>(view, name);
        ASSERT_NE(b, nullptr) << name;
        // A disabled button would swallow the click silently and the test would fail somewhere
        // later. The ASSERTs leave only this helper, so the test body still goes on after a
        // failure here.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pump();
    }
};

} // namespace

TEST(DiaryViewText, ClocksLabelsAndWidths)
{
    // Arguments are elapsed and target seconds. Minutes are not folded into hours, so 61 × 60 + 5
    // = 3665 seconds reads 61:05, and a negative elapsed time shows as 0:00.
    EXPECT_EQ(DiaryControlBar::clockText(65, 180), t("1:05 / 3:00"));
    EXPECT_EQ(DiaryControlBar::clockText(61 * 60 + 5, 300), t("61:05 / 5:00"));
    EXPECT_EQ(DiaryControlBar::clockText(-7, 60), t("0:00 / 1:00"));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    // No start time counts as zero, and part of a second is dropped: 1999 ms is 1. A start 30
    // seconds ahead of now gives 0 instead of a negative time.
    EXPECT_EQ(DiaryControlBar::elapsedSeconds(std::nullopt, now), 0);
    EXPECT_EQ(DiaryControlBar::elapsedSeconds(now.addMSecs(-1999), now), 1);
    EXPECT_EQ(DiaryControlBar::elapsedSeconds(now.addSecs(30), now), 0); // clock set back
    EXPECT_EQ(DiaryControlBar::newPieceLabel(SpeakMode::topic), t("换一题"));
    EXPECT_EQ(DiaryControlBar::newPieceLabel(SpeakMode::diary), t("写新的一篇"));
    EXPECT_EQ(DiaryControlBar::newPieceLabel(SpeakMode::intro), t("练新的一篇"));
    EXPECT_EQ(DiaryControlBar::newPieceLabel(SpeakMode::report), t("练新的一篇"));
    // These values fit 280 px plus 6 for each font size step above 18: 26 gives 280 + 48 = 328 and
    // 30 gives 280 + 72 = 352. Below 18 the width stays at 280.
    EXPECT_EQ(DiaryRecordingPanel::notesWidth(26), 328);
    EXPECT_EQ(DiaryRecordingPanel::notesWidth(18), 280);
    EXPECT_EQ(DiaryRecordingPanel::notesWidth(12), 280);
    EXPECT_EQ(DiaryRecordingPanel::notesWidth(30), 352);
}

TEST(DiaryViewText, PromptsAndExamples)
{
    const QString suffix = t(" 支持 Markdown（标题、列表、- [ ] 待办、**加粗**）。");
    // No style means the diary, whose prompt names the target in minutes: 300 seconds become 5.
    // The styled prompt below is the style's own hint followed by the same suffix.
    EXPECT_EQ(DiaryNotesEditor::prompt(std::nullopt, 300),
              t("先把今天的工作内容大致写下来，随后对着它口述一遍，目标约 5 "
                "分钟。写要点就行，不用成文；也可以不写，直接点「开始口述」。")
                  + suffix);
    EXPECT_EQ(DiaryNotesEditor::prompt(SpeakStyle::reportReview, 480),
              speakStyle::hint(SpeakStyle::reportReview) + suffix);
    EXPECT_TRUE(DiaryNotesEditor::placeholder(SpeakStyle::reportWork)
                    .startsWith(t("示例（点上面的「填入示例」可直接使用）：\n\n## 本月项目进展汇报")));
    const QString diary = DiaryNotesEditor::example(std::nullopt);
    // The checks at the start, across a section border and at the end pin the line breaks too:
    // sections are parted by one blank line and nothing follows the last item.
    EXPECT_TRUE(diary.startsWith(t("## 今天做了什么\n- 上午：")));
    EXPECT_TRUE(diary.contains(t("测试\n- 和测试同事对了一遍回归用例\n\n## 遇到的问题\n")));
    EXPECT_TRUE(diary.endsWith(t("- [ ] 准备周三的灰度发布")));
}

TEST(DiaryViewText, TopicSectionsListEachTitleOnce)
{
    const QString builtIn = SpeakTopics::all().first();
    QList<TopicSet> sets(2);
    // A title is kept where it first appears, across sets and categories, and built-in titles are
    // left out. 周末 stays in 生活 and is dropped from 工作 and 爱好. 工作 occurs in both sets and is
    // merged, giving 面试 then 加班, and categories keep the order in which they first appear.
    sets[0].items = {{t("生活"), t("周末"), {}, {}}, {t("生活"), builtIn, {}, {}}, {t("工作"), t("面试"), {}, {}}};
    sets[1].items = {{t("工作"), t("周末"), {}, {}}, {t("爱好"), t("周末"), {}, {}}, {t("工作"), t("加班"), {}, {}}};
    const QList<TopicCategory> sections = DiaryTopics::onlineSections(sets);
    ASSERT_EQ(sections.size(), 2); // 爱好 holds only a repeat
    EXPECT_EQ(sections[0], (TopicCategory{t("生活"), {t("周末")}, false}));
    EXPECT_EQ(sections[1], (TopicCategory{t("工作"), {t("面试"), t("加班")}, false}));
}

TEST(DiaryViewText, ResultScoresAndConfetti)
{
    // Zero stands for no celebration. The limit is 90 itself, and 89.99 is not rounded up to it.
    // NaN and infinity also give zero, so a broken total cannot set off a burst.
    EXPECT_EQ(DiaryResult::confettiTrigger(90), 9001);
    EXPECT_EQ(DiaryResult::confettiTrigger(89.99), 0);
    EXPECT_EQ(DiaryResult::confettiTrigger(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(DiaryResult::confettiTrigger(std::numeric_limits<double>::infinity()), 0);
    DiaryEvaluation e;
    // The values 2, 3, 1 in the expected order show that the order is fixed and does not follow
    // the scores. Tests that read the score row by position depend on it.
    e.coverage = 1;
    e.structure = 2;
    e.expression = 3;
    const auto sorted = DiaryResult::sortedSubScores(e);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].first, t("结构"));
    EXPECT_EQ(sorted[1].first, t("表达"));
    EXPECT_EQ(sorted[2].first, t("覆盖度"));
}

TEST_F(DiaryViewTest, WritingAreaSwitchesModesAndStylesWithoutLosingNotes)
{
    // The topic mode visited below loads topics: from this site, never the net.
    StaticSiteServer site;
    // The index is missing on purpose: the topic mode must still open when no online topics can be
    // had. The address has to be in the config before the app is made from it.
    site.setStatus(QStringLiteral("/topics/collections.json"), 404);
    AppConfig c = config();
    c.topicIndexURL = site.url(QStringLiteral("/topics/collections.json"));
    h.makeApp(c);
    auto session = makeSession();
    auto view = makeView(session);
    EXPECT_EQ(view->navigationTitle(), t("口述练习"));
    // The header and the player belong to the result; while writing, the window title alone names
    // the page.
    EXPECT_FALSE(find(*view, "pageHeader")->isVisible());
    EXPECT_FALSE(find(*view, "playerStrip")->isVisible());
    EXPECT_EQ(texts(view.get(), "modeTitle"), QStringList{t("今天做了什么？")});
    // The heading in the one "title 2" size.
    EXPECT_EQ(find(*view, "modeTitle")->font().pixelSize(), larkTitle2Bold().pixelSize());
    EXPECT_EQ(find(*view, "modeTitle")->font().weight(), larkTitle2Bold().weight());

    // Typing writes the notes; the diary may start without them.
    auto *editor = find<HintedTextEdit>(*view, "notesEditor");
    ASSERT_NE(editor, nullptr);
    // The example for the current mode is shown as the hint of the empty editor, and is not yet
    // part of the notes.
    EXPECT_TRUE(editor->hint().contains(t("## 今天做了什么")));
    EXPECT_TRUE(find<QPushButton>(*view, "start")->isEnabled());
    EXPECT_NE(qobject_cast<ProminentButton *>(find<QPushButton>(*view, "start")), nullptr);
    editor->setFocus();
    typeText(editor, t("写"));
    EXPECT_EQ(session->work(), t("写"));

    // Choosing the mode shown changes nothing.
    test::FieldLog<DiarySession> changes(*session);
    auto *modes = find<SegmentedPicker>(*view, "modePicker");
    QTest::mouseClick(modes->button(0), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 0);

    QTest::mouseClick(modes->button(2), Qt::LeftButton); // 自我介绍
    pump();
    EXPECT_EQ(session->mode(), SpeakMode::intro);
    auto *styles = find<SegmentedPicker>(*view, "stylePicker");
    ASSERT_NE(styles, nullptr);
    QTest::mouseClick(styles->button(1), Qt::LeftButton); // 面试
    EXPECT_EQ(session->introStyle(), SpeakStyle::introInterview);
    // Only the first ten characters are compared, so what follows in the prompt does not matter
    // here. value(0) gives an empty string when no prompt label exists, which fails the check
    // without a crash.
    EXPECT_EQ(texts(view.get(), "prompt").value(0).left(10), speakStyle::hint(SpeakStyle::introInterview).left(10));

    // Pickers are looked up again after each change of mode, because the page may have replaced
    // them and an older pointer could be dangling.
    modes = find<SegmentedPicker>(*view, "modePicker");
    QTest::mouseClick(modes->button(3), Qt::LeftButton); // 工作汇报
    pump();
    QTest::mouseClick(find<SegmentedPicker>(*view, "stylePicker")->button(1), Qt::LeftButton); // 述职
    EXPECT_EQ(session->reportStyle(), SpeakStyle::reportReview);
    EXPECT_TRUE(find<HintedTextEdit>(*view, "notesEditor")->hint().contains(t("## 2026 年度述职")));

    // Each mode keeps a style of its own: choosing 述职 for the report has not touched the interview
    // style chosen for the introduction.
    QTest::mouseClick(find<SegmentedPicker>(*view, "modePicker")->button(2), Qt::LeftButton);
    pump();
    EXPECT_EQ(find<SegmentedPicker>(*view, "stylePicker")->current(), 1);                     // the interview is kept
    QTest::mouseClick(find<SegmentedPicker>(*view, "modePicker")->button(1), Qt::LeftButton); // 命题说话
    pump();
    EXPECT_NE(find(*view, "topicPicker"), nullptr);
    // The topic mode has nothing to speak about until a topic is chosen, unlike the diary, which
    // could start without notes.
    EXPECT_FALSE(find<QPushButton>(*view, "start")->isEnabled()); // no topic yet
    QTest::mouseClick(find<SegmentedPicker>(*view, "modePicker")->button(0), Qt::LeftButton);
    pump();
    // The text typed in diary mode has survived visits to the three other modes.
    EXPECT_EQ(find<QPlainTextEdit>(*view, "notesEditor")->toPlainText(), t("写"));

    // The example replaces the notes and returns to editing.
    QTest::mouseClick(find<SegmentedPicker>(*view, "previewToggle")->button(1), Qt::LeftButton);
    EXPECT_FALSE(find<QPlainTextEdit>(*view, "notesEditor")->isVisible());
    // Pressed while the preview covers the editor, so one click has to change the notes and also
    // bring the editor back.
    click(*view, "fillExample");
    EXPECT_EQ(session->work(), DiaryNotesEditor::example(std::nullopt));
    EXPECT_TRUE(find<QPlainTextEdit>(*view, "notesEditor")->isVisible());
    EXPECT_EQ(find<QPlainTextEdit>(*view, "notesEditor")->toPlainText(), session->work());
}

TEST_F(DiaryViewTest, ADiaryTakeEndToEnd)
{
    AppState &app = makeApp(true, true);
    auto session = makeSession();
    session->setWork(t("- 上午：项目例会\n- 下午：测试报告"));
    auto view = makeView(session);
    // Attached before the take begins so that it sees the title change on recording and again when
    // the result clears it; the count of at least 2 further down covers these.
    QSignalSpy titles(view.get(), &DiaryView::navigationTitleChanged);

    // With the default keys (record: space alone) starting has no shortcut,
    // since the notes editor takes the space bar; finishing has it.
    auto *startShortcut = find<QPushButton>(*view, "start")->findChild<AppShortcut *>();
    ASSERT_NE(startShortcut, nullptr);
    EXPECT_EQ(startShortcut->applied(), std::nullopt);

    // The scores are given as 覆盖度, 结构, 表达, while the result row shows 结构, 表达, 覆盖度. That is why 92,
    // 88, 95 is later expected as 88, 95, 92. The reply must be queued before the take is stopped,
    // since grading follows at once.
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(92, 88, 95)))));
    // Holds the recorded fixture at its start, so that the page can be examined while recording
    // but before any words have arrived.
    h.capture.playTo(0);
    click(*view, "start");
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::recording; }))
        << session->message().value_or(QString()).toStdString();
    pump();
    ASSERT_NE(find<DiaryRecordingPanel>(*view, "recordingPanel"), nullptr);
    EXPECT_EQ(find(*view, "notesPanel")->width(), DiaryRecordingPanel::notesWidth(app.config().fontSize));
    EXPECT_TRUE(find(*view, "livePlaceholder")->isVisible());
    EXPECT_EQ(view->navigationTitle(), t("口述练习 - 口述日记"));
    auto *clock = find<QLabel>(*view, "clock");
    ASSERT_NE(clock, nullptr);
    // Only the target half of the clock is compared exactly. The elapsed half runs while the test
    // does, so it is merely checked not to be negative.
    EXPECT_EQ(clock->text().section(t(" / "), 1), t("%1:00").arg(session->targetSeconds() / 60));
    EXPECT_FALSE(clock->text().startsWith(t("-")));

    EXPECT_NE(qobject_cast<DestructiveButton *>(find<QPushButton>(*view, "stop")), nullptr);
    auto *stopShortcut = find<QPushButton>(*view, "stop")->findChild<AppShortcut *>();
    ASSERT_NE(stopShortcut, nullptr);
    ASSERT_TRUE(stopShortcut->applied().has_value());
    EXPECT_EQ(stopShortcut->applied()->key, t("space"));
    // The cancel button does carry a shortcut object, but no key is bound to it, so the space bar
    // finishes a take and cannot throw it away.
    EXPECT_EQ(find<QPushButton>(*view, "cancel")->findChild<AppShortcut *>()->applied(), std::nullopt);

    // Plays far enough for the first words to be recognised, at which point the transcript takes
    // the place of the placeholder.
    ASSERT_TRUE(h.playTo(2.4));
    pump();
    auto *live = find<HighlightedTranscript>(*view, "liveTranscript");
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->text(), session->liveText());
    ASSERT_TRUE(h.playAll());
    // The take's file is still being written: the player leaves it alone.
    auto *player = view->findChild<PlayerBar *>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->url(), QUrl());
    click(*view, "stop");
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done; }));
    pump();

    // The result.
    EXPECT_EQ(view->navigationTitle(), QString());
    EXPECT_TRUE(find(*view, "pageHeader")->isVisible());
    EXPECT_EQ(texts(view.get(), "headerTitle"), QStringList{t("- 口述日记")});
    EXPECT_TRUE(find(*view, "playerStrip")->isVisible());
    ASSERT_TRUE(session->entry().has_value());
    EXPECT_EQ(player->url(), QUrl::fromLocalFile(session->entry()->audioURL()));
    // isVisibleTo asks whether the label itself is hidden within the player, whatever the state of
    // the widgets around it.
    EXPECT_FALSE(player->findChild<QLabel *>(QStringLiteral("playerError"))->isVisibleTo(player));
    auto *total = find<CountUpLabel>(*view, "total");
    ASSERT_NE(total, nullptr);
    // The number may still be counting up, so the value it is heading for is compared, not the
    // text shown now.
    EXPECT_DOUBLE_EQ(total->target(), session->evaluation()->total);
    const QWidget *scoreRow = find(*view, "scoreRow");
    EXPECT_EQ(texts(scoreRow, "caption"), (QStringList{t("总分"), t("结构"), t("表达"), t("覆盖度"), t("字/分钟")}));
    // The total has a widget of its own and is not among the figures. The list is cut to three
    // because the last figure, the speaking rate, depends on the take.
    EXPECT_EQ(texts(scoreRow, "figure").mid(0, 3), (QStringList{"88", "95", "92"}));
    for (const QWidget *figure : scoreRow->findChildren<QWidget *>(QStringLiteral("figure"))) {
        EXPECT_EQ(figure->font().pixelSize(), larkTitle2Bold().pixelSize());
        EXPECT_EQ(figure->font().weight(), larkTitle2Bold().weight());
    }
    EXPECT_EQ(texts(find(*view, "highlights"), "point"), QStringList{t("• 条理清楚")});
    EXPECT_EQ(texts(find(*view, "issues"), "point"), QStringList{t("• 细节偏少")});
    EXPECT_EQ(texts(find(*view, "materialColumn"), "columnTitle"), QStringList{t("今天的内容")});
    EXPECT_EQ(texts(find(*view, "transcriptColumn"), "columnTitle"), QStringList{t("你的口述（识别结果）")});
    EXPECT_NE(find(*view, "transcriptColumn")->findChild<LexiconPanel *>(), nullptr);
    EXPECT_EQ(find<QPushButton>(*view, "analyze")->text(), t("分析报告"));
    EXPECT_EQ(find<QPushButton>(*view, "polish")->text(), t("全文润色"));
    EXPECT_EQ(find<QPushButton>(*view, "startNew")->text(), t("写新的一篇"));
    EXPECT_GE(titles.count(), 2);

    // Polishing, then the streamed report. While the polish waits, the busy
    // badge stands over the result: a plate with round corners, nothing
    // drawn in the corners outside them.
    Reply polished = Reply::plain(200, completion(t("今天上午开了项目例会，下午整理了测试报告。")));
    // A gate in front of the body holds the reply until server.open(2), which keeps the session
    // polishing for as long as the badge is being examined.
    polished.body.insert(polished.body.begin(), FakeChatServer::Step::waitFor(2));
    server.enqueue(polished);
    click(*view, "polish");
    ASSERT_TRUE(waitUntil([&] { return session->isPolishing(); }));
    pump();
    auto *badge = find(*view, "busyBadge");
    ASSERT_NE(badge, nullptr);
    ASSERT_TRUE(waitUntil([&] { return badge->isVisible(); }));
    EXPECT_EQ(texts(badge, "busyText"), QStringList{t("正在润色…")});
    // A colour the badge would not use, so any pixel still showing it was left unpainted.
    const QColor backdrop(255, 0, 255);
    QImage plate(badge->size(), QImage::Format_ARGB32);
    plate.fill(backdrop);
    // The badge draws its plate itself: a filled widget background would be
    // square whatever radius is asked for.
    badge->render(&plate, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const QPoint corner : {QPoint(0, 0), QPoint(plate.width() - 1, 0), QPoint(0, plate.height() - 1),
                                QPoint(plate.width() - 1, plate.height() - 1)})
        EXPECT_EQ(plate.pixelColor(corner), backdrop) << corner.x() << "," << corner.y();
    // The counterpart to the corner check: points 3 px inside the middle of the top and left edges
    // must be painted, or a badge that draws nothing would pass.
    EXPECT_NE(plate.pixelColor(plate.width() / 2, 3), backdrop);
    EXPECT_NE(plate.pixelColor(3, plate.height() / 2), backdrop);
    server.open(2);
    ASSERT_TRUE(waitUntil([&] { return !session->isPolishing(); }));
    pump();
    auto *polishedText = view->findChild<StyledRunsView *>(QStringLiteral("polishedText"));
    ASSERT_NE(polishedText, nullptr);
    EXPECT_EQ(polishedText->plainText(), t("今天上午开了项目例会，下午整理了测试报告。"));
    // Laid out narrow enough to wrap, its lines stand 8 px apart.
    const QList<qreal> gaps = lineGaps(*polishedText, 120);
    // Two gaps mean at least three lines. Without this the loop below would pass on text that
    // never wrapped.
    ASSERT_GE(gaps.size(), 2);
    for (const qreal gap : gaps)
        EXPECT_NEAR(gap, 8.0, 0.5);
    click(*view, "copyPolished");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), t("今天上午开了项目例会，下午整理了测试报告。"));
    EXPECT_EQ(find<QPushButton>(*view, "polish")->text(), t("重新润色"));

    // The report streams its first part, then waits for the gate.
    const QString reply = compact(reportReply());
    // The first 20 characters go out at once and the remainder after the gate, so the two pieces
    // together are the whole reply. Between them the page has to show a partial draft.
    server.enqueue(Reply::events(
        {FakeChatServer::Step::send(deltaEvent(reply.left(20))), FakeChatServer::Step::waitFor(1),
         FakeChatServer::Step::send(deltaEvent(reply.mid(20))), FakeChatServer::Step::send("data: [DONE]\n\n")}));
    click(*view, "analyze");
    // Waits for some text as well as for the state, since reporting begins before the first piece
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return session->isReporting() && !session->reportDraft().isEmpty(); }));
    pump();
    EXPECT_FALSE(find(*view, "controls")->isEnabled()); // busy
    EXPECT_FALSE(find<QToolButton>(*view, "back")->isEnabled());
    auto *pending = view->findChild<ReportPendingPanel *>();
    ASSERT_NE(pending, nullptr);
    // The panel may lag behind the session's draft, so it is made to catch up before the two are
    // compared.
    pending->flush();
    EXPECT_EQ(pending->shownDraft(), session->reportDraft());
    server.open(1);
    ASSERT_TRUE(waitUntil([&] { return !session->isReporting(); })) << "report";
    pump();
    // The pending panel has to be gone from the tree, not just hidden, and the report panel has
    // taken its place.
    EXPECT_EQ(view->findChild<ReportPendingPanel *>(), nullptr);
    EXPECT_NE(view->findChild<ReportPanel *>(), nullptr) << session->message().value_or(QString()).toStdString();
    EXPECT_EQ(find<QPushButton>(*view, "analyze")->text(), t("重新分析"));
    EXPECT_TRUE(find(*view, "controls")->isEnabled());

    // Back to writing with the header's back button.
    click(*view, "back");
    EXPECT_EQ(session->phase(), Phase::writing);
    EXPECT_EQ(view->navigationTitle(), t("口述练习"));
    EXPECT_TRUE(session->work().isEmpty());
    EXPECT_FALSE(find(*view, "playerStrip")->isVisible());
}

TEST_F(DiaryViewTest, HistoryButtonLeadsTheDoneRowWithTheRecordsCompareKey)
{
    makeApp();
    // Opened on the session's user directory, so takes saved here are the ones the page counts.
    const HistoryStore store(h.userDirectory());
    // Creates a record dated the given number of days back, then saves it again with its mode and
    // topic filled in. The entry is returned so that the session can open it.
    const auto saved = [&](SpeakMode mode, std::optional<QString> topic, int daysAgo) {
        RecordEntry entry = store.create(ModuleKind::diary, QDateTime::currentDateTimeUtc().addDays(-daysAgo));
        entry.meta.speakMode = mode;
        entry.meta.topic = std::move(topic);
        store.save(entry.meta, entry.directory);
        return entry;
    };
    saved(SpeakMode::topic, t("周末"), 2);
    const RecordEntry topicTake = saved(SpeakMode::topic, t("周末"), 1);
    const RecordEntry diaryTake = saved(SpeakMode::diary, std::nullopt, 1);
    auto session = makeSession();
    auto view = makeView(session);
    EXPECT_EQ(view->historyButton(), nullptr); // writing

    // Two takes on the same topic: the button shows, first in the done row.
    ASSERT_TRUE(session->open(topicTake));
    pump();
    ASSERT_EQ(session->phase(), Phase::done);
    ArticleHistoryButton *history = view->historyButton();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->articleKey(), t("topic:周末"));
    // The two 周末 takes count, the one being shown included. The diary take saved beside them has
    // another key and is left out.
    EXPECT_EQ(history->count(), 2);
    EXPECT_TRUE(history->isVisible());
    QLayout *row = find(*view, "controls")->layout();
    EXPECT_LT(row->indexOf(history), row->indexOf(find<QPushButton>(*view, "retranscribe")));

    // A diary take is compared with the other diaries; alone, nothing to show.
    ASSERT_TRUE(session->startNew());
    pump();
    EXPECT_EQ(view->historyButton(), nullptr);
    ASSERT_TRUE(session->open(diaryTake));
    pump();
    history = view->historyButton();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->articleKey(), t("diary"));
    // The button exists for a lone diary take but stays hidden, since there is no other take to
    // compare with; while writing there is no button at all.
    EXPECT_FALSE(history->isVisible());
}

TEST_F(DiaryViewTest, RetranscribingAHighScoringTakeNeitherCountsNorCelebratesAgain)
{
    // The count and the burst are animations, so reduced motion has to be off for them to run.
    Motion::setReduced(false);
    makeApp();
    auto session = makeSession();
    auto view = makeView(session);
    // Three scores of 95 put the total over the celebration limit of 90, so the first showing does
    // count up and burst.
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(95, 95, 95)))));
    fullTake(*session);
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done; }));
    pump();
    auto *result = view->findChild<DiaryResult *>();
    ASSERT_NE(result, nullptr);
    CountUpLabel *total = result->total();
    ConfettiLayer *confetti = result->confetti();
    ASSERT_GE(session->evaluation()->total, 90);
    EXPECT_NE(confetti->trigger(), 0);
    // Let the first count and burst run to their end.
    ManualClock clock(1e12);
    total->setClock(&clock);
    confetti->setClock(&clock);
    total->tick();
    confetti->tick();
    clock.advance(10);
    confetti->tick();
    ASSERT_FALSE(total->isAnimating());
    ASSERT_FALSE(confetti->isRunning());
    const QString shown = total->text();

    // The transcript and speed change; the total does not.
    const QStringList again{QStringLiteral("明天上午继续开会讨论"), QStringLiteral("然后写周报")};
    // The same recording is read again with a different script, so the text changes while the
    // evaluation stays as it was.
    h.recognition.setScript(RecognitionScript::reading(again, 0.2, 0.2));
    runTask(session->retranscribe());
    ASSERT_EQ(session->transcript(), again.join(QLatin1Char('\n')));
    pump();
    // The same label object means the result was updated in place. A rebuilt one would start
    // counting again from the beginning.
    EXPECT_EQ(result->total(), total);
    EXPECT_FALSE(total->isAnimating());
    EXPECT_EQ(total->text(), shown);
    EXPECT_FALSE(confetti->isRunning());
    // A burst can be waiting without running yet, so both states are checked.
    EXPECT_FALSE(confetti->burstPending());
    Motion::setReduced(false);
}

TEST_F(DiaryViewTest, ReEvaluationCelebratesAgainOnlyForADifferentTotal)
{
    Motion::setReduced(false);
    makeApp();
    auto session = makeSession();
    auto view = makeView(session);
    // A result that has been replaced can still be a child of the page while hidden, so a plain
    // findChild might return the old one.
    const auto shownResult = [&view]() -> DiaryResult * {
        for (DiaryResult *r : view->findChildren<DiaryResult *>())
            if (r->isVisibleTo(view.get()))
                return r;
        return nullptr;
    };
    // With all three scores equal the total equals them too, so one number sets both the figures
    // and the celebration key. Each call queues one reply and must come before the scoring that
    // uses it.
    const auto grade = [this](double score) {
        server.enqueue(Reply::plain(200, completion(compact(evaluationReply(score, score, score)))));
    };
    grade(95);
    fullTake(*session);
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done; }));
    pump();
    DiaryResult *first = shownResult();
    ASSERT_NE(first, nullptr);
    const qint64 trigger = first->confetti()->trigger();
    ASSERT_EQ(trigger, DiaryResult::confettiTrigger(95));
    EXPECT_TRUE(first->confetti()->burstPending());

    // "重新评价" passes through the scoring phase: a new result, the same
    // total, no second burst.
    grade(95);
    runTask(session->score());
    ASSERT_EQ(session->phase(), Phase::done);
    pump();
    DiaryResult *same = shownResult();
    ASSERT_NE(same, nullptr);
    // The new result carries the same trigger as the old one, yet nothing is pending: the page
    // must tell an equal total of the same take from a fresh achievement.
    EXPECT_EQ(same->confetti()->trigger(), trigger);
    EXPECT_FALSE(same->confetti()->burstPending());
    EXPECT_FALSE(same->confetti()->isRunning());

    // A different total of 90 or more celebrates.
    grade(97);
    runTask(session->score());
    ASSERT_EQ(session->phase(), Phase::done);
    pump();
    DiaryResult *higher = shownResult();
    ASSERT_NE(higher, nullptr);
    EXPECT_EQ(higher->confetti()->trigger(), DiaryResult::confettiTrigger(97));
    EXPECT_TRUE(higher->confetti()->burstPending());

    // Another take with the same total is a result of its own: it celebrates.
    ASSERT_TRUE(session->startNew());
    pump();
    grade(97);
    fullTake(*session);
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done; }));
    pump();
    DiaryResult *next = shownResult();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->confetti()->trigger(), DiaryResult::confettiTrigger(97));
    EXPECT_TRUE(next->confetti()->burstPending());
    Motion::setReduced(false);
}

TEST_F(DiaryViewTest, ScoresOutsideTheRangeAreClampedAndOutsideTextIsPlain)
{
    // The model's scores are not range-checked on the way to the page.
    makeApp();
    auto session = makeSession();
    auto view = makeView(session);
    // The arguments are 覆盖度 150, 结构 84.5 and 表达 -20: one above the range, one that needs rounding
    // and one below it.
    server.enqueue(Reply::plain(200, completion(compact(evaluationReply(150, 84.5, -20)))));
    h.capture.playTo(0);
    click(*view, "start");
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::recording; }));
    ASSERT_TRUE(h.playAll());
    click(*view, "stop");
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::done; }));
    pump();
    const QWidget *scoreRow = find(*view, "scoreRow");
    ASSERT_NE(scoreRow, nullptr);
    // 结构 84.5 → 85 in the good colour; 表达 -20 → 0; 覆盖度 150 → 100.
    EXPECT_EQ(texts(scoreRow, "figure").mid(0, 3), (QStringList{"85", "0", "100"}));
    const auto figures = scoreRow->findChildren<InkLabel *>("figure");
    // The tones follow the clamped order of the row: 85 is good, 0 is poor and 100 is excellent.
    EXPECT_EQ(figures[0]->ink().tone, Tone::good);
    EXPECT_EQ(figures[1]->ink().tone, Tone::poor);
    EXPECT_EQ(figures[2]->ink().tone, Tone::excellent);
    auto *total = find<CountUpLabel>(*view, "total");
    ASSERT_NE(total, nullptr);
    EXPECT_GE(total->target(), 0.0);
    EXPECT_LE(total->target(), 100.0);

    // Outside text is never read as markup.
    QWidget host;
    auto *column = DiaryResult::column(t("题目"), t("<b>不是标记</b>"), false, false, std::nullopt, &host);
    EXPECT_EQ(texts(column, "columnBody"), QStringList{t("<b>不是标记</b>")});
    // A QLabel in its default format would detect the tags and render them. text() returns the raw
    // string in either case, so the format needs a check of its own.
    EXPECT_EQ(column->findChild<QLabel *>("columnBody")->textFormat(), Qt::PlainText);
}

TEST_F(DiaryViewTest, TopicsComeFromTheSiteAndAStalledServerEndsWithAMessage)
{
    StaticSiteServer site;
    site.put("/topics/collections.json", R"({"collections":["a.json"]})");
    site.put(
        "/topics/a.json",
        R"({"name":"甲","items":[{"category":"生活","title":"周末计划"},{"category":"生活","title":"我的一天"}]})");
    AppConfig c = config();
    c.topicIndexURL = site.url(QStringLiteral("/topics/collections.json"));
    h.makeApp(c);
    auto session = makeSession();
    // The mode is set before the view is built, so the page opens on the topics and begins to load
    // them without a click.
    session->setMode(SpeakMode::topic);
    auto view = makeView(session);
    // Shortens the idle limit to 300 ms, so that the stalled refresh further down gives up soon.
    view->topics().setLimits(URLImportLimits{.idleTimeoutMs = 300});
    // Waits for both conditions: the set has arrived and the refresh has ended, so the refresh
    // button can be used again later.
    ASSERT_TRUE(waitUntil([&] { return view->topics().onlineSets().size() == 1 && !view->topics().isRefreshing(); }));
    pump();
    const auto cards = view->findChildren<QAbstractButton *>("categoryCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->accessibleName(), DiaryTopics::builtInTitle);
    EXPECT_EQ(cards[1]->accessibleName(), t("生活"));
    EXPECT_EQ(texts(cards[0], "categoryCount"), QStringList{t("50 题")});
    EXPECT_EQ(texts(cards[1], "categoryCount"), QStringList{t("1 题")}); // 我的一天 is built in

    // Opening the built-in list; a selected row is the topic and starts nothing.
    QTest::mouseClick(cards[0], Qt::LeftButton);
    pump();
    auto *list = find<QListWidget>(*view, "topicList");
    ASSERT_EQ(list->count(), 50);
    // Rows are numbered from 1 while list positions start at 0, so the item selected next, at
    // position 2, is the third topic.
    EXPECT_EQ(list->item(0)->text(), t("1. ") + SpeakTopics::all().first());
    list->item(2)->setSelected(true);
    EXPECT_EQ(session->topic(), SpeakTopics::all().at(2));
    EXPECT_EQ(session->phase(), Phase::writing);
    // The label in the accent colour, the topic in the text colour.
    auto *current = find<StyledRunsView>(*view, "currentTopic");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isVisible());
    EXPECT_EQ(current->plainText(), t("当前题目：") + SpeakTopics::all().at(2));
    ASSERT_EQ(current->styledRuns().size(), 2);
    EXPECT_EQ(current->styledRuns().at(0).foreground, ScorePalette::accent.ink());
    // Having no colour of its own, the second run takes the normal text colour.
    EXPECT_EQ(current->styledRuns().at(1).foreground, std::nullopt);
    EXPECT_TRUE(find<QPushButton>(*view, "start")->isEnabled());

    // Random never repeats the current topic.
    for (int i = 0; i < 20; ++i) {
        // Read anew in each round, because every click makes the drawn topic the current one that
        // the next draw must avoid.
        const QString before = session->topic();
        click(*view, "randomTopic");
        EXPECT_NE(session->topic(), before);
        EXPECT_TRUE(SpeakTopics::all().contains(session->topic())); // from the open list
    }

    // A stalled server: the refresh ends with a message and keeps the sets.
    site.setStall(QStringLiteral("/topics/collections.json"));
    click(*view, "refreshTopics");
    // Checked while the server is still silent: the button is off so that no second refresh can
    // begin, and the spinner shows that one is running.
    EXPECT_FALSE(find<QPushButton>(*view, "refreshTopics")->isEnabled());
    EXPECT_TRUE(find(*view, "refreshSpinner")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !view->topics().isRefreshing(); }));
    pump();
    EXPECT_TRUE(find<QPushButton>(*view, "refreshTopics")->isEnabled());
    EXPECT_FALSE(texts(view.get(), "topicError").value(0).isEmpty());
    EXPECT_TRUE(find(*view, "topicError")->isVisible());
    // The failed refresh must not throw away the set loaded before it.
    EXPECT_EQ(view->topics().onlineSets().size(), 1);

    // A custom topic starts the take at once and clears the field.
    auto *custom = find<QLineEdit>(*view, "customTopic");
    EXPECT_FALSE(find<QPushButton>(*view, "startCustom")->isEnabled());
    custom->setFocus();
    // Blanks alone do not count as a topic, so the button stays off.
    typeText(custom, t("  "));
    EXPECT_FALSE(find<QPushButton>(*view, "startCustom")->isEnabled());
    // This is added after the two blanks, so the field holds them in front of 我的家乡; the topic
    // checked below has them trimmed off.
    typeText(custom, t("我的家乡"));
    // Has to come before the Return key, because that key starts the recording straight away.
    h.capture.playTo(0);
    QTest::keyClick(custom, Qt::Key_Return);
    EXPECT_EQ(session->topic(), t("我的家乡"));
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::recording; }))
        << session->message().value_or(QString()).toStdString();
    pump();
    EXPECT_TRUE(view->topics().newTopic().isEmpty());
    EXPECT_EQ(texts(find(*view, "notesPanel"), "topic"), QStringList{t("我的家乡")});
    EXPECT_EQ(view->navigationTitle(), t("口述练习 - 命题：我的家乡"));
    click(*view, "cancel");
    // Cancelling takes effect later, so the test waits for it and leaves no take running when the
    // page is destroyed.
    ASSERT_TRUE(waitUntil([&] { return session->phase() == Phase::writing; }));
}

TEST_F(DiaryViewTest, RecordingPanelKeepsTheMaterialOfEachModeInView)
{
    makeApp();
    auto session = makeSession();
    struct Case {
        SpeakMode mode;
        const char *work;
        const char *heading; // empty: no notes panel
    };
    // Only the diary drops its notes panel, and only when the notes are blank; white space counts
    // as blank. The other modes show their heading even with no notes at all.
    const Case cases[] = {
        {SpeakMode::diary, " \n ", ""},      {SpeakMode::diary, "- 上午：例会", "今天的内容"},
        {SpeakMode::topic, "", "题目"},      {SpeakMode::intro, "", "自我介绍要点"},
        {SpeakMode::report, "", "汇报要点"},
    };
    for (const Case &c : cases) {
        session->setMode(c.mode);
        session->setWork(t(c.work));
        // Built directly on the session without starting a take, and anew in each round after the
        // mode and notes are set, so it shows just that case.
        DiaryRecordingPanel panel(h.app(), *session);
        panel.resize(1000, 600);
        panel.show();
        pump();
        const QWidget *notes = find(panel, "notesPanel");
        // The first character of the heading tells whether one is expected: an empty string begins
        // with its terminator, 0.
        EXPECT_EQ(notes != nullptr, *c.heading != 0) << c.heading;
        if (notes) {
            EXPECT_EQ(notes->findChildren<QLabel *>().value(0)->text(), t(c.heading));
            // A topic lies across the top at nearly the full 1000 px, whereas notes form a side
            // column whose width follows the font size.
            if (c.mode == SpeakMode::topic)
                EXPECT_GT(notes->width(), 900); // across the page
            else
                EXPECT_EQ(notes->width(), DiaryRecordingPanel::notesWidth(h.app().config().fontSize));
        }
        // Before the first words: the placeholder, not the transcript.
        EXPECT_TRUE(find(panel, "livePlaceholder")->isVisible());
        EXPECT_FALSE(find(panel, "liveTranscript")->isVisible());
    }
}
