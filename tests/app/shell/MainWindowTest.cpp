// The main window's stages, the session host's sessions and busy test, the
// sidebar, the collapse while recording, the breathing border, the error
// alert and the menus.
#include "ShellFixture.h"

#include "sessions/DiarySession.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "shell/BreathingBorder.h"
#include "shell/Sidebar.h"
#include "shell/WelcomeView.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/HistoryCache.h"
#include "state/RetellSource.h"
#include "storage/UserDirectory.h"
#include "util/Json.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

using namespace lark;
using namespace lark::test;
using Stage = StageView::Stage;

namespace {

// Drives a real main window over an application state and checks that the two keep in step: the
// state is changed and the widgets are read back, or a widget is used and the state is read back.
// start() yields a state with its window; tests that need a special configuration, or must look
// before the window is shown, build both by hand. Where a stage, a user or a session host is
// replaced, settle() runs before the result is read. The recording tests derive from this fixture
// and drive a take through the diary session of the current host. The alert tests set
// presenter.hold, so that a question stays open until answer() ends it.
class MainWindowTest : public ShellTest {};

TEST_F(MainWindowTest, StagesGoFromSetupToWelcomeToTheMainView)
{
    AppState &app = start(WindowFixture::Start::firstRun);
    EXPECT_EQ(root().stage(), Stage::setup);
    EXPECT_FALSE(app.isBusy()); // no host yet

    // The first-run configuration has no user, so finishing setup leads to the welcome view; only
    // the first addUser() opens the pages.
    app.completeSetup(std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(root().stage(), Stage::welcome);
    EXPECT_NE(qobject_cast<WelcomeView *>(root().content()), nullptr);

    app.addUser(QStringLiteral("阿明"));
    settle();
    ASSERT_EQ(root().stage(), Stage::main);
    ASSERT_NE(pagesView(), nullptr);
    EXPECT_EQ(app.selection(), SidebarItem::module(ModuleKind::readAloud));
    // The row is looked up through rowOf() because headers take rows too: 训练 is row 0 and 每日朗诵 row
    // 1, so a module's number is not its row.
    EXPECT_EQ(pagesView()->sidebar()->list()->currentRow(),
              pagesView()->sidebar()->rowOf(SidebarItem::module(ModuleKind::readAloud)));

    // Deleting the last user brings the welcome view back.
    app.deleteUser(QStringLiteral("阿明"));
    settle();
    EXPECT_EQ(root().stage(), Stage::welcome);
}

TEST_F(MainWindowTest, UsersWithoutCompletedSetupStillShowSetup)
{
    // The user exists and only the flag is taken back, which shows that an unfinished setup
    // outranks a filled user list when the stage is chosen.
    AppConfig c = fx.configFor(WindowFixture::Start::oneUser);
    c.setupCompleted = false;
    AppState &app = fx.makeApp(c);
    // Neither show() nor settle() is called, so the stage has to be right as soon as the
    // constructor returns. In the setup stage host() is null, and callers must expect that.
    window = std::make_unique<MainWindow>(app);
    EXPECT_EQ(root().stage(), Stage::setup);
    EXPECT_EQ(host(), nullptr);
}

TEST_F(MainWindowTest, SwitchingOrRenamingTheCurrentUserReplacesTheSessions)
{
    AppState &app = start();
    app.addUser(QStringLiteral("阿明")); // becomes current
    settle();
    ASSERT_NE(host(), nullptr);
    // Weak pointers watch the sessions without owning them. A shared_ptr kept here would hold each
    // session alive, and expired() could not turn true when the old host lets go.
    std::weak_ptr<ReadAloudSession> first = host()->readAloud();
    std::weak_ptr<RetellSession> firstRetell = host()->retell();
    std::weak_ptr<DiarySession> firstDiary = host()->diary();

    app.switchUser(SessionEnvironment::userName);
    settle();
    ASSERT_NE(host(), nullptr);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstRetell.expired());
    EXPECT_TRUE(firstDiary.expired());
    std::weak_ptr<ReadAloudSession> second = host()->readAloud();

    // A change that keeps the current user keeps its sessions.
    app.updateConfig([](AppConfig &c) { c.recordingGlow = !c.recordingGlow; });
    // After the switch above 阿明 is in the list but no longer current, which is why this rename
    // must leave the running sessions alone.
    app.renameUser(QStringLiteral("阿明"), QStringLiteral("阿亮"));
    settle();
    EXPECT_FALSE(second.expired());

    // Renaming the current user counts as a change of user: currentUser takes the new name and the
    // sessions are replaced just as on a switch.
    app.renameUser(SessionEnvironment::userName, QStringLiteral("小禾禾"));
    settle();
    EXPECT_TRUE(second.expired());
    ASSERT_NE(host(), nullptr);
    EXPECT_EQ(app.config().currentUser, QStringLiteral("小禾禾"));
}

TEST_F(MainWindowTest, TheHistoryIsReadAheadAsTheMainPagesAreBuiltAndForAnotherUser)
{
    // The records are added before the state and the window are made, so the very first read can
    // find them.
    fx.addRecords(3);
    AppState &app = fx.makeApp(WindowFixture::Start::oneUser);
    // Built by hand and not through start(), because the number of reads has to be looked at
    // between construction and show().
    window = std::make_unique<MainWindow>(app, presenter);
    HistoryCache &index = HistoryCache::of(app);
    // Begun while the window is built, before it is shown.
    EXPECT_EQ(index.readsStarted(), 1);
    window->show();
    // No page of the history is shown, yet its read comes in.
    ASSERT_EVENTUALLY(index.isCurrent());
    EXPECT_EQ(index.entries().size(), 3);
    // Still one read: showing the window and receiving the result must not set off another.
    EXPECT_EQ(index.readsStarted(), 1);

    app.addUser(QStringLiteral("阿明")); // becomes current, with no records
    settle();
    ASSERT_EVENTUALLY(index.isCurrent());
    // The same cache object serves one user after another. When the current user changes it has to
    // read again, 1 read becoming 2, or the three records of the former user would be shown to the
    // new one.
    EXPECT_TRUE(index.entries().isEmpty());
    EXPECT_EQ(index.readsStarted(), 2);
}

TEST_F(MainWindowTest, SidebarListsThePagesInMenuOrderAndSelects)
{
    AppState &app = start();
    QListWidget *list = pagesView()->sidebar()->list();
    // The texts are gathered with the headers included, so the comparison fixes the order and the
    // grouping at once: ten rows, of which 训练, 回顾 and 素材 at 0, 4 and 7 head the seven pages.
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"训练", "每日朗诵", "复述练习", "口述练习", "回顾", "练习日历", "历史记录", "素材",
                                 "题库管理", "在线题库"}));
    // Headers cannot be chosen.
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);

    // Selection is checked in both directions: a row set in the list reaches the state, then a
    // selection set in the state moves the row. There is no settle() between the steps, so each
    // must take effect within its call.
    list->setCurrentRow(pagesView()->sidebar()->rowOf(SidebarItem::history()));
    EXPECT_EQ(app.selection(), SidebarItem::history());
    QWidget *historyPage = pagesView()->page();
    ASSERT_NE(historyPage, nullptr);
    EXPECT_TRUE(historyPage->isVisible());

    app.setSelection(SidebarItem::bank());
    EXPECT_EQ(list->currentRow(), pagesView()->sidebar()->rowOf(SidebarItem::bank()));
    // From here historyPage serves only as an address to compare with. The page it pointed to has
    // been replaced and must not be used any more.
    EXPECT_NE(pagesView()->page(), historyPage); // made afresh
    EXPECT_GE(pagesView()->sidebar()->width(), Sidebar::minimumWidth);
    EXPECT_LE(pagesView()->sidebar()->width(), Sidebar::maximumWidth);
}

TEST_F(MainWindowTest, APageAsksThroughThePresenterOfItsWindow)
{
    // The presenter is handed down at construction: a page made long after
    // the window still asks through it.
    AppState &app = start();
    ASSERT_EQ(&window->presenter(), &presenter);
    app.setSelection(SidebarItem::bank());
    // The button is found by its object name, so a change of that name in the page fails here at
    // run time and not when compiling.
    auto *import = pagesView()->page()->findChild<QPushButton *>(QStringLiteral("importButton"));
    ASSERT_NE(import, nullptr);
    import->click();
    // The test presenter records the request and opens no dialog, so the request can be read
    // directly after the click.
    ASSERT_EQ(presenter.fileRequests.size(), 1);
    EXPECT_EQ(presenter.fileRequests[0].mode, FileRequest::Mode::openFiles);
}

TEST_F(MainWindowTest, GoMenuJumpsToEveryEntryWithCtrlDigits)
{
    AppState &app = start();
    // The table is in menu order. Its index is the position in the menu and one less than the
    // digit of the shortcut: entry 0 goes with Ctrl+1, entry 6 with Ctrl+7.
    const struct {
        int key;
        const char *label;
        SidebarItem item;
    } expected[] = {
        {Qt::Key_1, "每日朗诵", SidebarItem::module(ModuleKind::readAloud)},
        {Qt::Key_2, "复述练习", SidebarItem::module(ModuleKind::retell)},
        {Qt::Key_3, "口述练习", SidebarItem::module(ModuleKind::diary)},
        {Qt::Key_4, "练习日历", SidebarItem::dashboard()},
        {Qt::Key_5, "历史记录", SidebarItem::history()},
        {Qt::Key_6, "题库管理", SidebarItem::bank()},
        {Qt::Key_7, "在线题库", SidebarItem::onlineBank()},
    };
    auto *go = window->menuBar()->findChild<QMenu *>(QStringLiteral("goMenu"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->title(), QStringLiteral("前往"));
    // This has to stop the test on a mismatch, since at(i) in the loop would run out of range with
    // fewer than seven actions.
    ASSERT_EQ(go->actions().size(), 7);
    // Runs backwards so that each trigger has to change the selection. The main view opens on
    // read-aloud, the first entry; going forwards, a first action that did nothing would pass
    // unnoticed.
    for (int i = 6; i >= 0; --i) {
        QAction *action = go->actions().at(i);
        EXPECT_EQ(action->text(), QString::fromUtf8(expected[i].label));
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | expected[i].key));
        action->trigger();
        EXPECT_EQ(app.selection(), expected[i].item) << i;
    }
    // No New item anywhere; the 禾声 menu holds about and settings.
    auto *appMenu = window->menuBar()->findChild<QMenu *>(QStringLiteral("appMenu"));
    ASSERT_NE(appMenu, nullptr);
    EXPECT_EQ(appMenu->title(), QStringLiteral("禾声"));
    QStringList texts;
    for (QAction *a : window->menuBar()->actions())
        texts << a->text();
    // The whole menu bar is compared, so an added menu fails the test just as a missing one does.
    EXPECT_EQ(texts, (QStringList{"禾声", "视图", "前往"}));
    auto *settings = window->findChild<QAction *>(QStringLiteral("settingsAction"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->text(), QStringLiteral("设置…"));
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(window->findChild<QAction *>(QStringLiteral("aboutAction"))->text(), QStringLiteral("关于 禾声"));
}

TEST_F(MainWindowTest, WindowOpensAtItsDefaultSizeAndNoSmallerThanTheMinimum)
{
    start(WindowFixture::Start::firstRun);
    EXPECT_EQ(window->size(), MainWindow::defaultSize);
    // Qt limits resize() to the widget's minimum. As the result equals minimumSize in both
    // directions, neither 500 nor 300 can be above the minimum.
    window->resize(500, 300);
    EXPECT_EQ(window->size(), MainWindow::minimumSize);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("禾声"));
}

TEST_F(MainWindowTest, TheWindowTitleFollowsThePage)
{
    AppState &app = start(WindowFixture::Start::firstRun);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("禾声")); // setup
    app.completeSetup(std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("禾声")); // welcome
    app.addUser(QStringLiteral("阿明"));
    settle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("每日朗诵")); // the chooser

    // The order matters at the end: the retell page comes last because the steps after the loop
    // begin a retell passage and expect that page to be open.
    const struct {
        SidebarItem item;
        const char *title;
    } pages[] = {
        {SidebarItem::dashboard(), "练习日历"},
        {SidebarItem::history(), "历史记录"},
        {SidebarItem::bank(), "题库管理"},
        {SidebarItem::onlineBank(), "在线题库"},
        {SidebarItem::module(ModuleKind::diary), "口述练习"},
        {SidebarItem::module(ModuleKind::retell), "复述练习"},
    };
    for (const auto &page : pages) {
        app.setSelection(page.item);
        settle();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(page.title));
    }

    // The page's own changes follow: a chosen passage is named by the page's
    // back item, and the window falls back to the application's name.
    auto retell = host()->retell();
    // Stops here when the passage is refused; otherwise the page would stay on its chooser and the
    // failure would look like a wrong title.
    ASSERT_TRUE(retell->begin(RetellSource{
        std::nullopt, NewsSource(QStringLiteral("周末"), QString(), QStringLiteral("周末我们去公园散步。"))}));
    settle();
    EXPECT_EQ(pagesView()->pageTitle(), QString());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("禾声"));
    retell->backToChoosing();
    settle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("复述练习"));

    // A new user's host keeps the window in step.
    app.addUser(QStringLiteral("小红"));
    settle();
    ASSERT_EQ(app.config().currentUser, QStringLiteral("小红"));
    // The title is compared with the page's own and not with a fixed text. It must be known to be
    // non-empty first, because for an empty page title the window shows the application's name and
    // the comparison below would not hold.
    EXPECT_FALSE(pagesView()->pageTitle().isEmpty());
    EXPECT_EQ(window->windowTitle(), pagesView()->pageTitle());
    app.setSelection(SidebarItem::dashboard());
    settle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("练习日历"));
}

// Adds a spoken take to the window tests. Both helpers run the session's task to its end and then
// check the phase, so the code between startTake() and cancelTake() works on a running recording.
class RecordingTest : public MainWindowTest {
protected:
    // Asked of the host at each call, because a change of user replaces the host and its sessions.
    // A pointer stored in the fixture would keep an old session alive and drive the wrong one.
    std::shared_ptr<DiarySession> diary() { return host()->diary(); }
    void startTake()
    {
        fx.capture.playTo(0);
        runTask(diary()->start());
        // An ASSERT may only stand in a function that returns void, and it leaves just that
        // function; the calling test goes on with the failure recorded.
        ASSERT_EQ(diary()->phase(), DiarySession::Phase::recording);
    }
    void cancelTake()
    {
        // Ends the take through cancel(), because stop() would carry on into scoring.
        runTask(diary()->cancel());
        ASSERT_NE(diary()->phase(), DiarySession::Phase::recording);
    }
};

TEST_F(RecordingTest, RecordingCollapsesTheSidebarAndRestoresTheEarlierLayout)
{
    AppState &app = start();
    PagesView *view = pagesView();
    view->splitter()->setSizes({230, 870});
    // The sizes are read back after being set, since a splitter fits requested sizes to the space
    // and limits it has. Comparing with 230 and 870 themselves could fail although the layout was
    // restored properly.
    const QList<int> before = view->splitter()->sizes();
    EXPECT_FALSE(app.isBusy());

    startTake();
    EXPECT_TRUE(view->isRecording());
    EXPECT_FALSE(view->isSidebarVisible());
    // The spoken-practice session does not count recording as busy; the host does.
    EXPECT_FALSE(diary()->isBusy());
    EXPECT_TRUE(app.isBusy());
    // A new user becomes current at once, which would replace the sessions and lose the take, so
    // adding one is refused while the application is busy.
    EXPECT_THROW(app.addUser(QStringLiteral("阿明")), std::exception);

    // Reopened by hand during the take: the layout from before still returns.
    view->setSidebarVisible(true);
    // Differs from the first layout on purpose. If the layout were remembered when the take ends
    // and not when it starts, 170 and 930 would come back and the comparison with the earlier
    // sizes would fail.
    view->splitter()->setSizes({170, 930});
    cancelTake();
    EXPECT_TRUE(view->isSidebarVisible());
    EXPECT_EQ(view->splitter()->sizes(), before);
    EXPECT_FALSE(app.isBusy());
}

TEST_F(RecordingTest, FromItsStartToItsGradingASpokenTakeKeepsTheUserAndItsFolderInPlace)
{
    AppConfig c = fx.configFor(WindowFixture::Start::oneUser);
    // The second user has to be there from the start: addUser() throws during a take, and
    // switchUser() needs somebody to switch to.
    c.users.append(QStringLiteral("阿明"));
    AppState &app = fx.makeApp(c);
    window = std::make_unique<MainWindow>(app, presenter);
    window->show();
    // Counts how often the busy flag is announced: once when the take begins and once when grading
    // is over. A flag that dropped for a moment between recording and scoring would push the count
    // above 2.
    int announced = 0;
    observe(&app, &app, [&](AppState::Field field) {
        if (field == AppState::Field::IsBusy)
            ++announced;
    });
    const QString me = WindowFixture::userName;
    const QString other = QStringLiteral("阿明");
    // Tries the ways a user could be taken from under the session: switching, renaming and
    // deleting. Each must throw, and the configuration is compared afterwards because a refusal
    // must not leave a half-made change behind. The phase's name goes into the message to tell the
    // calls apart.
    const auto expectKept = [&](const char *phase) {
        EXPECT_TRUE(app.isBusy()) << phase;
        EXPECT_THROW(app.switchUser(other), UserNameError) << phase;
        EXPECT_THROW(app.renameUser(me, QStringLiteral("新名")), UserNameError) << phase;
        EXPECT_THROW(app.deleteUser(me), UserNameError) << phase;
        EXPECT_EQ(app.config().currentUser, me) << phase;
        EXPECT_EQ(app.config().users, (QStringList{me, other})) << phase;
    };

    // Each phase is checked the moment it begins: how long the recorder
    // takes to start is not for the test to decide.
    std::vector<DiarySession::Phase> seen;
    // The checks run inside the notification, so the guard has to be up already when a phase is
    // announced, not some time after it.
    observe(diary().get(), diary().get(), [&](DiarySession::Field field) {
        if (field != DiarySession::Field::Phase)
            return;
        const DiarySession::Phase phase = diary()->phase();
        seen.push_back(phase);
        if (phase == DiarySession::Phase::preparing)
            expectKept("preparing"); // a new host now would lose the take
        else if (phase == DiarySession::Phase::recording)
            expectKept("recording");
        else if (phase == DiarySession::Phase::scoring)
            expectKept("scoring"); // saving and grading write into the user's folder
    });

    fx.capture.playTo(0);
    runTask(diary()->start());
    ASSERT_EQ(diary()->phase(), DiarySession::Phase::recording);
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(fx.capture.waitPlayed(0));
    runTask(diary()->stop());
    const std::vector<DiarySession::Phase> kept{DiarySession::Phase::preparing, DiarySession::Phase::recording,
                                                DiarySession::Phase::scoring};
    // std::equal() is given no end for the second range, so a shorter list must be ruled out
    // first. Only the beginning is compared: with four phases seen, the fourth may be anything.
    ASSERT_GE(seen.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), seen.begin()));
    EXPECT_FALSE(app.isBusy());
    EXPECT_EQ(announced, 2);
    // The very call that threw in each phase goes through now, so the refusal ends together with
    // the busy state.
    EXPECT_NO_THROW(app.switchUser(other));
}

TEST_F(RecordingTest, AHiddenSidebarStaysHiddenAfterRecording)
{
    start();
    PagesView *view = pagesView();
    // Hidden before the take starts, so the state to restore is a hidden sidebar. If the end of a
    // take simply showed the sidebar, the last check would fail.
    view->setSidebarVisible(false);
    startTake();
    EXPECT_FALSE(view->isSidebarVisible());
    cancelTake();
    EXPECT_FALSE(view->isSidebarVisible());
}

TEST_F(RecordingTest, TheViewMenuHidesAndShowsTheSidebarAroundATake)
{
    start();
    PagesView *view = pagesView();
    // The check mark follows the sidebar whoever moves it: the action itself, the start of a take
    // or its end. That is why the two are read together after each step below.
    QAction *toggle = window->sidebarAction();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("显示侧边栏"));
    EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());

    // Hidden by the learner before the take: it stays hidden after it.
    toggle->trigger();
    EXPECT_FALSE(view->isSidebarVisible());
    EXPECT_FALSE(toggle->isChecked());
    startTake();
    cancelTake();
    EXPECT_FALSE(view->isSidebarVisible());
    EXPECT_FALSE(toggle->isChecked());

    // Shown again; the take hides it and the menu says so.
    toggle->trigger();
    EXPECT_TRUE(view->isSidebarVisible());
    startTake();
    EXPECT_FALSE(view->isSidebarVisible());
    EXPECT_FALSE(toggle->isChecked());
    // Brought back during the take, then hidden again by hand: the layout
    // from before the take returns when it ends.
    toggle->trigger();
    EXPECT_TRUE(view->isSidebarVisible());
    EXPECT_TRUE(toggle->isChecked());
    toggle->trigger();
    EXPECT_FALSE(view->isSidebarVisible());
    cancelTake();
    EXPECT_TRUE(view->isSidebarVisible());
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(RecordingTest, BorderShowsOnlyWithTheGlowOnAndNeverTakesClicks)
{
    AppState &app = start();
    // The glow is off before the take starts, so switching it on later has to wake the border in
    // the middle of a recording, without a new phase to trigger it.
    app.updateConfig([](AppConfig &c) { c.recordingGlow = false; });
    BreathingBorder *border = pagesView()->border();
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
    startTake();
    EXPECT_FALSE(border->isActive());
    EXPECT_FALSE(border->isVisible());

    app.updateConfig([](AppConfig &c) { c.recordingGlow = true; }); // on during the take
    EXPECT_TRUE(border->isActive());
    EXPECT_TRUE(border->isVisible());
    EXPECT_TRUE(border->isAnimating());
    EXPECT_EQ(border->geometry(), pagesView()->rect());
    // A click where the border lies reaches the widget underneath.
    const QPoint edge(pagesView()->width() / 2, 4);
    EXPECT_NE(pagesView()->childAt(edge), border);

    cancelTake();
    // isActive() turns false at once, while the border may stay visible for the length of its
    // fade. The two are separate questions.
    EXPECT_FALSE(border->isActive());
    // It fades out over 0.6 s, then stops drawing.
    double t = 1000;
    // The border takes its time from this clock, so the fade needs no real waiting. It is switched
    // on and off at 1000, the clock jumps ahead by fadeSeconds, and a single tick() then finds the
    // fade finished and hides the border.
    border->setClock([&t] { return t; });
    border->setActive(true);
    border->setActive(false);
    t += BreathingBorder::fadeSeconds;
    border->tick();
    EXPECT_FALSE(border->isVisible());
    EXPECT_FALSE(border->isAnimating());
}

TEST(BreathingBorderTest, PulsesOverTenSecondsBetweenItsLimits)
{
    // The middle rows are halfway between the limits: at pulse 0.5 the width is 10 + 0.5 × 10 = 15
    // and the opacity 0.18 + 0.5 × 0.30 = 0.33. The rows for 10 and 12.5 seconds repeat those for
    // 0 and 2.5, which fixes the period.
    const struct {
        double seconds, pulse, width, opacity;
    } cases[] = {
        {0, 0, 10, 0.18}, {2.5, 0.5, 15, 0.33}, {5, 1, 20, 0.48}, {10, 0, 10, 0.18}, {12.5, 0.5, 15, 0.33},
    };
    for (const auto &c : cases) {
        const double p = BreathingBorder::pulse(c.seconds);
        EXPECT_NEAR(p, c.pulse, 1e-9) << c.seconds;
        EXPECT_NEAR(BreathingBorder::strokeWidth(p), c.width, 1e-9);
        EXPECT_NEAR(BreathingBorder::opacity(p), c.opacity, 1e-9);
    }
}

TEST_F(MainWindowTest, LastErrorIsShownAndClearedWhenTheAlertGoes)
{
    AppState &app = start();
    // Keeps the alert open, so the error can be looked at while it is up and the test decides how
    // it ends.
    presenter.hold = true;
    app.setLastError(QStringLiteral("保存记录失败：磁盘已满"));
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, QStringLiteral("出错了"));
    EXPECT_EQ(presenter.questions[0].informativeText, QStringLiteral("保存记录失败：磁盘已满"));
    ASSERT_EQ(presenter.questions[0].buttons.size(), 1);
    EXPECT_EQ(presenter.questions[0].buttons[0].text, QStringLiteral("好"));
    answer(0);
    EXPECT_FALSE(app.lastError().has_value());

    // A later error opens it again with the new text; dismissing clears it too.
    app.setLastError(QStringLiteral("另一个错误"));
    ASSERT_EQ(presenter.questions.size(), 2);
    EXPECT_EQ(presenter.questions[1].informativeText, QStringLiteral("另一个错误"));
    // The answer -1 means that the alert went away without a button being clicked.
    answer(-1);
    EXPECT_FALSE(app.lastError().has_value());
}

} // namespace

namespace {

TEST_F(MainWindowTest, AnOldKeyTheKeyringRefusesIsToldOnceWhenTheWindowAppears)
{
    // A "config.json" of an older version with the key in it, and no keyring.
    AppConfig c = fx.configFor(WindowFixture::Start::oneUser);
    // Prepended, so the old profile is at index 0 both in the file and in memory; profiles.at(0)
    // and llmProfiles.first() below depend on it.
    c.llmProfiles.prepend(LLMProfile(QStringLiteral("old"), QStringLiteral("旧档案"),
                                     QStringLiteral("https://api.example/v1"), QString(), QStringLiteral("m")));
    fx.writeConfig(c);
    const QString file = fx.configDirectory() + QStringLiteral("/config.json");
    QJsonObject raw = json::readObjectFile(file);
    QJsonArray profiles = raw.value(QStringLiteral("llmProfiles")).toArray();
    QJsonObject old = profiles.at(0).toObject();
    old.insert(QStringLiteral("apiKey"), QStringLiteral("sk-old"));
    // Qt's JSON values are copies, so each changed level has to be put back into the one above:
    // the object into the array, the array into the root, and the root into the file.
    profiles[0] = old;
    raw.insert(QStringLiteral("llmProfiles"), profiles);
    json::writeFile(file, raw);
    // Set before the state is created, so that the keyring already refuses when the state loads
    // the file.
    fx.keys->unavailable = true;

    QDir().mkpath(fx.userDirectory());
    fx.app = std::make_unique<AppState>(fx.services());
    window = std::make_unique<MainWindow>(*fx.app, presenter);
    presenter.hold = true;
    // Construction alone must ask nothing; the message waits until the window is shown.
    EXPECT_TRUE(presenter.questions.empty());
    window->show();
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_TRUE(presenter.questions[0].informativeText.contains(QStringLiteral("旧档案")))
        << presenter.questions[0].informativeText.toStdString();
    answer(0);

    // Typing into a settings field saves at every keystroke: no notice
    // takes the keyboard in the middle of a word.
    for (const char *name : {"旧", "旧档", "旧档案 2"})
        fx.app->updateConfig([name](AppConfig &config) { config.llmProfiles.first().name = QString::fromUtf8(name); });
    // Each pass changed the very profile the notice was about, the change most likely to bring it
    // back. The count still has to be one.
    EXPECT_EQ(presenter.questions.size(), 1);
    EXPECT_FALSE(fx.app->lastError().has_value());
}

TEST_F(MainWindowTest, ErrorsShowInEveryStageAndANewerOneIsNotLost)
{
    // With setup done and no user the window is in the welcome stage, so the alert cannot depend
    // on the pages or on a session host.
    AppState &app = start(WindowFixture::Start::noUser);
    presenter.hold = true;
    app.setLastError(QStringLiteral("第一个"));
    app.setLastError(QStringLiteral("第二个")); // while the first is up
    ASSERT_EQ(presenter.questions.size(), 1);
    // By now lastError() holds the second text, so ending the first alert must not clear it. The
    // newer error opens an alert of its own, and only the answer to that one empties the state.
    answer(0);
    ASSERT_EQ(presenter.questions.size(), 2);
    EXPECT_EQ(presenter.questions[1].informativeText, QStringLiteral("第二个"));
    EXPECT_EQ(app.lastError(), QStringLiteral("第二个"));
    answer(0);
    EXPECT_FALSE(app.lastError().has_value());
}

} // namespace

namespace {

TEST_F(MainWindowTest, NoticesShowUnderTheirOwnTitleAfterAnyError)
{
    AppState &app = start();
    presenter.hold = true;
    app.setLastError(QStringLiteral("保存记录失败：磁盘已满"));
    // Posted while the error's alert is still up. One question is shown at a time, so the notice
    // has to wait in the state until the error has been answered.
    app.postNotice({QStringLiteral("迁移完成"), QStringLiteral("已迁移 3 项，2 项在新目录里已存在，保留在旧目录")});
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, QStringLiteral("出错了"));
    answer(0);
    ASSERT_EQ(presenter.questions.size(), 2);
    EXPECT_EQ(presenter.questions[1].message, QStringLiteral("迁移完成"));
    EXPECT_EQ(presenter.questions[1].informativeText,
              QStringLiteral("已迁移 3 项，2 项在新目录里已存在，保留在旧目录"));
    answer(0);
    // An answered notice leaves the queue, or it would come up again as a third question.
    EXPECT_TRUE(app.notices().isEmpty());
    EXPECT_EQ(presenter.questions.size(), 2);
}

TEST_F(MainWindowTest, QuittingWhileTheDataMovesWaitsWithTheMovesProgressThenQuits)
{
    AppState &app = start();
    AppActivity &activity = AppActivity::of(app);
    // The flag is shared with the activity, which gets an empty future: no real move runs, and the
    // test plays the worker by setting the stage and the progress itself.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    activity.setMoveWorker(QFuture<void>(), stop);
    activity.setStorageStage(AppActivity::StorageStage::moving);
    activity.setMoveProgress({3, 10});
    QSignalSpy closed(window.get(), &MainWindow::closed);

    // Ctrl+Q (the menu's "退出") and closing the window both wait.
    auto *quit = window->findChild<QAction *>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    // The second request to quit, after the menu's. close() returns false because the window
    // refuses the close event while data is moving.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWaitingToQuit());
    EXPECT_EQ(closed.count(), 0);
    auto *text = window->findChild<QLabel *>(QStringLiteral("quitWaitText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->text().contains(QStringLiteral("3 / 10"))) << qPrintable(text->text());
    activity.setMoveProgress({7, 10});
    // The waiting text follows the progress while it is up; it is not a copy made when quitting
    // was asked for.
    EXPECT_TRUE(text->text().contains(QStringLiteral("7 / 10"))) << qPrintable(text->text());
    // Asked a second time: the move is asked to stop (its plan stays).
    EXPECT_TRUE(stop->load());

    // The move ends: the window closes, and the application with it.
    activity.setStorageStage(AppActivity::StorageStage::idle);
    // Returning to idle lets the waiting quit through. It happens once, although quitting was
    // asked for twice.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ASignalFromTheSessionStopsTheMoveAtOnceAndQuitsWhenItHasStopped)
{
    AppState &app = start();
    AppActivity &activity = AppActivity::of(app);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    activity.setMoveWorker(QFuture<void>(), stop);
    activity.setStorageStage(AppActivity::StorageStage::moving);
    QSignalSpy closed(window.get(), &MainWindow::closed);
    // With true the move is told to stop at the first request, where an ordinary quit does so at
    // the second. The window still waits for the idle stage, so the worker can come to its own
    // end.
    window->requestQuit(true);
    EXPECT_TRUE(stop->load());
    EXPECT_EQ(closed.count(), 0);
    activity.setStorageStage(AppActivity::StorageStage::idle);
    EXPECT_EQ(closed.count(), 1);

    // Without a move, quitting is immediate.
    window->show();
    // The stage is idle again, so there is nothing to wait for; the count goes from the 1 above to
    // 2 within the call.
    window->requestQuit(false);
    EXPECT_EQ(closed.count(), 2);
}

} // namespace
