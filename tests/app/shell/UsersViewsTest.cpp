// Naming the first user, the user switcher and the users page of the
// settings.
#include "ShellFixture.h"

#include "sessions/DiarySession.h"
#include "settings/SettingsView.h"
#include "settings/UsersSettingsPage.h"
#include "shell/PageFactory.h"
#include "shell/SettingsWindow.h"
#include "shell/Sidebar.h"
#include "shell/UserSwitcher.h"
#include "shell/WelcomeView.h"
#include "state/AppState.h"
#include "state/UiPrefs.h"
#include "storage/StorageMigrator.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace lark;
using namespace lark::test;

namespace {

// Drives the welcome view, the sidebar's user switcher and the users page through their widgets,
// and checks the result in the application's configuration. A test calls start() to get the
// AppState; with Start::noUser the root shows the welcome view, otherwise the pages with their
// sidebar. After a change of user, settle() runs before the rows, the switcher or the stage are
// looked at again. Refusals and confirmations are read from the questions the presenter recorded,
// and with presenter.hold set they stay pending until answer() is called.
class UsersViewsTest : public ShellTest {
protected:
    // The cast gives null when the root shows another view, so tests assert the pointer before
    // they use it.
    WelcomeView *welcome() { return qobject_cast<WelcomeView *>(root().content()); }
    // Null can mean that the user has no row or that the row has no such button. A test that
    // expects a missing button therefore asserts the row first.
    QPushButton *rowButton(UsersSettingsPage &page, const QString &user, const char *name)
    {
        QWidget *row = page.row(user);
        return row ? row->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
};

TEST_F(UsersViewsTest, WelcomeRefusesBlankNamesAndStartsWithATrimmedOne)
{
    AppState &app = start(WindowFixture::Start::noUser);
    WelcomeView *view = welcome();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->existingDataNote()->isVisible());
    EXPECT_FALSE(view->startButton()->isEnabled());
    // The field is named for screen readers, not only by its placeholder.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view->nameField());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("你的名字"));
    QTest::keyClicks(view->nameField(), QStringLiteral(" \t "));
    EXPECT_FALSE(view->startButton()->isEnabled());
    // Return still submits, so the learner reads why nothing happened.
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("名字不能为空"));
    // The refused submit created no user, so the root has not moved on.
    EXPECT_EQ(root().stage(), StageView::Stage::welcome);

    // Outer spaces go and the slash becomes a hyphen, giving "小明-小红". The name also serves as a
    // directory name under users/, where a slash would split it in two.
    view->nameField()->setText(QStringLiteral("  小明/小红  "));
    EXPECT_TRUE(view->startButton()->isEnabled());
    QTest::mouseClick(view->startButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(app.config().currentUser, QStringLiteral("小明-小红"));
    EXPECT_EQ(root().stage(), StageView::Stage::main);
}

TEST_F(UsersViewsTest, NameFieldsTakeSpacesOfEveryWidthAsBlank)
{
    // A Chinese input method types the ideographic space; a pasted name may
    // bring no-break spaces. Neither makes a name the user operation accepts,
    // so neither may enable the button.
    const struct {
        // Held as UTF-8 bytes, because both loops decode it with fromUtf8.
        const char *typed;
        bool enabled;
    } cases[] = {
        {"", false}, {" \t ", false}, {"\u3000", false}, {"\u00a0\u3000\t\u2003", false}, {"\u3000小明\u3000", true},
        {"a", true},
    };
    AppState &app = start(WindowFixture::Start::noUser);
    WelcomeView *view = welcome();
    ASSERT_NE(view, nullptr);
    // setText replaces the whole text, so no case depends on the one before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        view->nameField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(view->startButton()->isEnabled(), c.enabled);
    }
    // Overwrites the "a" left by the last case, so the user created here has a known name.
    view->nameField()->setText(QStringLiteral("阿明"));
    QTest::mouseClick(view->startButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(app.config().currentUser, QStringLiteral("阿明"));

    // Built directly on the state, without the settings window. The same table runs again so that
    // the two name fields cannot drift apart in what they call blank.
    UsersSettingsPage page(app, presenter);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        page.newNameField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(page.addButton()->isEnabled(), c.enabled);
    }
}

TEST_F(UsersViewsTest, WelcomeAnnouncesDataFromBeforeUsers)
{
    // Lies directly under the storage root, with no users/ level above history/. It is written
    // before start(), so the view finds it when it is first built.
    const QString record = fx.storageDirectory() + QStringLiteral("/history/2024-01-02/read-1/meta.json");
    QDir().mkpath(QFileInfo(record).absolutePath());
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    // Closing writes out QFile's buffer, so the content is on disk before the application starts.
    f.close();
    start(WindowFixture::Start::noUser);
    ASSERT_NE(welcome(), nullptr);
    // isVisibleTo asks whether the note would show if the view did, so the answer does not depend
    // on the window being on screen. The note must agree with what the migrator reports for the
    // same directory.
    EXPECT_EQ(welcome()->existingDataNote()->isVisibleTo(welcome()),
              StorageMigrator::hasOwnData(fx.storageDirectory()));
}

TEST_F(UsersViewsTest, WelcomeWorksOutTheExistingDataNoteWhenItIsShown)
{
    start(WindowFixture::Start::noUser);
    WelcomeView *view = welcome();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->existingDataNote()->isVisibleTo(view));
    // A bank file arrives in the data folder while the view exists.
    const QString bank = fx.storageDirectory() + QStringLiteral("/banks/old.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(bank).absolutePath()));
    QFile f(bank);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    // Makes sure that the bank file counts as existing data; otherwise the check of the note below
    // would prove nothing.
    ASSERT_TRUE(StorageMigrator::hasOwnData(fx.storageDirectory()));
    // The view was built while the folder held no data. Hiding and showing it again makes it look
    // once more, without being rebuilt.
    view->hide();
    view->show();
    EXPECT_TRUE(view->existingDataNote()->isVisibleTo(view));
}

TEST_F(UsersViewsTest, SwitcherShowsTheCurrentUserAndSwitches)
{
    AppState &app = start();
    // Adding a user also makes it the current one, so the switcher names 阿明 without any switch.
    app.addUser(QStringLiteral("阿明"));
    settle();
    UserSwitcher *switcher = pagesView()->sidebar()->switcher();
    EXPECT_EQ(switcher->text(), QStringLiteral("阿明"));
    // The menu is never popped up here, so the test has it filled by hand before reading its
    // actions.
    switcher->rebuildMenu();
    QStringList items;
    // Flattens the menu to strings: a separator becomes a dash, and an item with an icon gets a
    // tick. Only the current user's item carries one, hence "阿明✓" beside the plain first user.
    for (QAction *a : switcher->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("—") : a->text() + (a->icon().isNull() ? "" : "✓"));
    EXPECT_EQ(items, (QStringList{SessionEnvironment::userName, QStringLiteral("阿明✓"), QStringLiteral("—"),
                                  QStringLiteral("管理用户…")}));
    // Item 0 is the first user, who is not current at this point, so this is a real switch.
    switcher->menu()->actions().at(0)->trigger();
    settle();
    EXPECT_EQ(app.config().currentUser, SessionEnvironment::userName);
    EXPECT_EQ(pagesView()->sidebar()->switcher()->text(), SessionEnvironment::userName);

    // A refused switch lands in the alert.
    fx.capture.playTo(0);
    // A running diary recording is what makes the next switch refused.
    runTask(host()->diary()->start());
    UserSwitcher *now = pagesView()->sidebar()->switcher();
    now->rebuildMenu();
    // Item 1 is 阿明, who stopped being current with the switch above.
    now->menu()->actions().at(1)->trigger();
    ASSERT_FALSE(presenter.questions.isEmpty());
    EXPECT_EQ(presenter.questions.last().informativeText, QStringLiteral("正在录音或处理中，结束后再切换用户"));
    // Ends the recording, so that no session is still running when the fixture is torn down.
    runTask(host()->diary()->cancel());
}

TEST_F(UsersViewsTest, ManageUsersOpensTheSettingsOnTheUsersTab)
{
    AppState &app = start();
    // Starts from another tab, so the "users" value read below can only come from the menu item.
    app.prefs().setSettingsTab(QStringLiteral("general"));
    UserSwitcher *switcher = pagesView()->sidebar()->switcher();
    switcher->rebuildMenu();
    // The entry for managing users comes last, after the users and the separator.
    switcher->menu()->actions().last()->trigger();
    EXPECT_EQ(app.prefs().settingsTab(), QStringLiteral("users"));
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->view()->currentTag(), QStringLiteral("users"));
    EXPECT_NE(qobject_cast<UsersSettingsPage *>(settings->view()->page(QStringLiteral("users"))), nullptr);
    settings->close();
    settle();
}

TEST_F(UsersViewsTest, UsersPageAddsSwitchesRenamesAndDeletes)
{
    AppState &app = start();
    // The steps below build on each other: Lily is added, collides with "lily", is renamed to LILY
    // and is then deleted.
    UsersSettingsPage page(app, presenter);
    // Rows: the current user has no switch button and is marked.
    ASSERT_NE(page.row(SessionEnvironment::userName), nullptr);
    EXPECT_EQ(rowButton(page, SessionEnvironment::userName, "switchUser"), nullptr);
    EXPECT_NE(page.row(SessionEnvironment::userName)->findChild<QLabel *>(QStringLiteral("currentMark")), nullptr);

    // Adding makes the new user current and clears the field.
    EXPECT_FALSE(page.addButton()->isEnabled());
    page.newNameField()->setText(QStringLiteral("Lily"));
    EXPECT_TRUE(page.addButton()->isEnabled());
    // click() does nothing on a disabled button, which is why the enabled state is checked first.
    page.addButton()->click();
    // The configuration changes within the click, while the rows are read only after settle().
    EXPECT_EQ(app.config().currentUser, QStringLiteral("Lily"));
    EXPECT_TRUE(page.newNameField()->text().isEmpty());
    settle();
    // The first user is no longer current, so its row now offers the switch.
    ASSERT_NE(rowButton(page, SessionEnvironment::userName, "switchUser"), nullptr);

    // A duplicate in another case is refused through the alert, the text kept.
    page.newNameField()->setText(QStringLiteral("lily"));
    page.add();
    ASSERT_FALSE(presenter.questions.isEmpty());
    EXPECT_EQ(presenter.questions.last().informativeText, QStringLiteral("已经有同名的用户了"));
    EXPECT_EQ(page.newNameField()->text(), QStringLiteral("lily"));

    // Rename: a blank name keeps rename mode; a real one leaves it.
    page.beginRename(QStringLiteral("Lily"));
    settle();
    ASSERT_EQ(page.renaming(), QStringLiteral("Lily"));
    auto *field = page.row(QStringLiteral("Lily"))->findChild<QLineEdit *>(QStringLiteral("renameField"));
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("  "));
    // The refusal leaves the row in place, so the same field pointer is used again for the second
    // attempt.
    rowButton(page, QStringLiteral("Lily"), "renameConfirm")->click();
    EXPECT_EQ(presenter.questions.last().informativeText, QStringLiteral("名字不能为空"));
    EXPECT_EQ(page.renaming(), QStringLiteral("Lily"));
    field->clear();
    // Differs from the old name only in case. "lily" was refused as a new user, but a user's own
    // name does not count as a duplicate of itself.
    QTest::keyClicks(field, QStringLiteral("LILY"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(page.renaming().has_value());
    EXPECT_EQ(app.config().currentUser, QStringLiteral("LILY"));

    // Delete asks first; declining deletes nothing.
    presenter.hold = true;
    rowButton(page, QStringLiteral("LILY"), "deleteUser")->click();
    // With hold set the question waits in pending, so its text can be checked before anything is
    // decided.
    ASSERT_EQ(presenter.pending.size(), 1u);
    EXPECT_EQ(presenter.questions.last().message, QStringLiteral("删除用户「LILY」？"));
    EXPECT_EQ(presenter.questions.last().informativeText,
              QStringLiteral("该用户的所有练习记录、录音和题库会被永久删除，无法恢复。"));
    // Button 0 is the one that deletes, so answer(0) below confirms, while answer(-1) picks no
    // button.
    EXPECT_EQ(presenter.questions.last().buttons.at(0).text, QStringLiteral("删除用户和全部数据"));
    answer(-1);
    EXPECT_TRUE(app.config().users.contains(QStringLiteral("LILY")));
    rowButton(page, QStringLiteral("LILY"), "deleteUser")->click();
    answer(0);
    settle();
    EXPECT_EQ(app.config().users, QStringList{SessionEnvironment::userName});
    // The deleted user was the current one, so the remaining user takes its place.
    EXPECT_EQ(app.config().currentUser, SessionEnvironment::userName);
    EXPECT_EQ(page.row(QStringLiteral("LILY")), nullptr);
}

} // namespace
