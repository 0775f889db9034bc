// Adding, switching, renaming and deleting users through the application
// state: names, folders, the busy rule and navigation.
#include "AppStateFixture.h"
#include "state/AppActivity.h"
#include "state/UiPrefs.h"

#include "storage/UserDirectory.h"
#include "support/FieldLog.h"

#include <QDir>
#include <QSignalSpy>

#include <functional>

namespace lark::test {
namespace {

// Works on a real folder tree under the fixture's data root. A second makeState() reads the saved
// configuration again, which is how the tests tell a saved change from one held only in memory.
class UsersTest : public AppStateFixture {
protected:
    // Joined by hand, so expected paths do not depend on userURL(). The name has to be in its
    // cleaned form already.
    QString userDir(const QString &name) const { return dataRoot() + QStringLiteral("/users/") + name; }

    // Expects the call to throw UserNameError with this message.
    template <class F>
    static void expectRefused(F call, UserNameError::Kind kind, const char *what)
    {
        // Only UserNameError is caught; another exception leaves the helper and fails the test. A
        // call that returns normally is a failure too, labelled with what.
        try {
            call();
            ADD_FAILURE() << what << ": no error";
        } catch (const UserNameError &e) {
            EXPECT_EQ(e.kind(), kind) << what;
            EXPECT_EQ(e.message(), UserNameError::messageFor(kind)) << what;
        }
    }

    // Each added user becomes the current one, so the last name is current afterwards: {"A", "B",
    // "C"} leaves C. Adding also raises the history revision, so tests take their starting
    // revision after this call.
    std::unique_ptr<AppState> withUsers(const QStringList &names)
    {
        auto app = makeState();
        for (const QString &n : names)
            app->addUser(n);
        return app;
    }
};

// The texts are spelled out here because expectRefused() compares with messageFor() and would not
// notice changed wording.
TEST_F(UsersTest, MessagesAreTheUsersOwn)
{
    EXPECT_EQ(UserNameError(UserNameError::Kind::empty).message(), QStringLiteral("名字不能为空"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::duplicate).message(), QStringLiteral("已经有同名的用户了"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::reserved).message(), QStringLiteral("这个名字不能用，换一个吧"));
    EXPECT_EQ(UserNameError(UserNameError::Kind::busy).message(), QStringLiteral("正在录音或处理中，结束后再切换用户"));
}

TEST_F(UsersTest, TheFirstUserTakesOverOlderDataAndBecomesCurrent)
{
    // Data lying directly in the data root, as it does before there is a user, for the first one
    // to take over.
    touch(dataRoot() + QStringLiteral("/records/2025-03-05/2025-03-05T10-00-00_readAloud/meta.json"), "{}");
    touch(dataRoot() + QStringLiteral("/banks/mine.json"), "[]");
    const auto app = makeState();
    test::FieldLog<AppState> spy(*app);
    // A pending retell and another page are set first, so that the reset made by adding a user can
    // be seen.
    app->setPendingRetell(RetellSource{std::nullopt, NewsSource(QStringLiteral("t"), {}, QStringLiteral("p"))});
    app->setSelection(SidebarItem::bank());

    // Unusable characters are replaced before the ends are trimmed. Slash, colon and tab each
    // become a dash, and then the outer spaces go, which is why the result ends in two dashes:
    // trimming first would have removed the tab and left one.
    app->addUser(QStringLiteral("  小/明:\t "));
    EXPECT_EQ(app->config().users, QStringList{QStringLiteral("小-明--")});
    EXPECT_EQ(app->config().currentUser, QStringLiteral("小-明--"));
    EXPECT_EQ(app->userURL(), userDir(QStringLiteral("小-明--")));
    EXPECT_TRUE(QFileInfo::exists(userDir(QStringLiteral("小-明--"))
                                  + QStringLiteral("/records/2025-03-05/2025-03-05T10-00-00_readAloud/meta.json")));
    EXPECT_TRUE(QFileInfo::exists(userDir(QStringLiteral("小-明--")) + QStringLiteral("/banks/mine.json")));
    // Moved, not copied: the old place is empty afterwards.
    EXPECT_FALSE(QFileInfo::exists(dataRoot() + QStringLiteral("/banks/mine.json")));
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::readAloud));
    EXPECT_EQ(app->pendingRetell(), std::nullopt);
    // One step for the whole addition, however many files were taken over.
    EXPECT_EQ(app->historyRevision(), 1);
    // The take-over's plan went once the user was saved.
    EXPECT_FALSE(QFileInfo::exists(configDir() + QStringLiteral("/storage-move.json")));

    // A second user takes nothing over.
    touch(dataRoot() + QStringLiteral("/banks/later.json"), "[]");
    app->addUser(QStringLiteral("B"));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("B"));
    EXPECT_TRUE(QFileInfo::exists(dataRoot() + QStringLiteral("/banks/later.json")));
    EXPECT_TRUE(QDir(userDir(QStringLiteral("B"))).isEmpty());

    // Saved at once: a new start sees both.
    const auto again = makeState();
    // The second state is built from what is on disk while the first still exists, so nothing here
    // depends on a save at shutdown.
    EXPECT_EQ(again->config().users, (QStringList{QStringLiteral("小-明--"), QStringLiteral("B")}));
    EXPECT_EQ(again->config().currentUser, QStringLiteral("B"));
}

TEST_F(UsersTest, BadNamesAreRefusedBeforeAnyFolderIsMade)
{
    const auto app = withUsers({QStringLiteral("Anna")});
    struct Case {
        const char *name;
        UserNameError::Kind kind;
    };
    // The duplicates differ from Anna only in case or outer spaces. The reserved names all begin
    // with a dot; "../../etc" is refused outright, although a slash inside an ordinary name is
    // merely replaced by a dash.
    const Case cases[] = {
        {"", UserNameError::Kind::empty},
        {"   ", UserNameError::Kind::empty},
        {".hidden", UserNameError::Kind::reserved},
        {"..", UserNameError::Kind::reserved},
        {"../../etc", UserNameError::Kind::reserved},
        {"ANNA", UserNameError::Kind::duplicate},
        {" anna ", UserNameError::Kind::duplicate},
    };
    // Hidden entries are included, since a folder called ".hidden" would otherwise be missing from
    // both lists and the comparison would pass.
    const QStringList before =
        QDir(dataRoot() + QStringLiteral("/users")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        expectRefused([&] { app->addUser(name); }, c.kind, c.name);
        // Duplicates are left out for renaming: "ANNA" is Anna's own name in another case, and a
        // user may change that.
        if (c.kind != UserNameError::Kind::duplicate)
            expectRefused([&] { app->renameUser(QStringLiteral("Anna"), name); }, c.kind, c.name);
    }
    EXPECT_EQ(
        QDir(dataRoot() + QStringLiteral("/users")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        before);
    // Places above the users folder where "../../etc" or part of it could have ended up if it had
    // been used as a path.
    EXPECT_FALSE(QFileInfo::exists(dataRoot() + QStringLiteral("/etc")));
    EXPECT_FALSE(QFileInfo::exists(documents() + QStringLiteral("/etc")));
    EXPECT_EQ(app->config().users, QStringList{QStringLiteral("Anna")});

    // Names from outside that would leave the users folder touch nothing.
    touch(dataRoot() + QStringLiteral("/keep.txt"));
    // Under the users folder ".." is the data root itself, so deleting it would take everybody's
    // data. These names are not in the list; a listed one is treated differently, as the last test
    // shows.
    expectRefused([&] { app->deleteUser(QStringLiteral("..")); }, UserNameError::Kind::reserved, "delete ..");
    expectRefused([&] { app->deleteUser(QStringLiteral("../..")); }, UserNameError::Kind::reserved, "delete ../..");
    EXPECT_TRUE(QFileInfo::exists(dataRoot() + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(userDir(QStringLiteral("Anna"))));
}

// The rule has two sides: adding, switching, and renaming or deleting the current user are refused
// while busy, but other users may still be renamed and deleted.
TEST_F(UsersTest, BusySessionsBlockOnlyWhatConcernsTheCurrentUser)
{
    // With no current user the busy test is not consulted.
    auto app = makeState();
    app->setIsBusy([] { return true; });
    app->addUser(QStringLiteral("A"));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("A"));
    app->setIsBusy([] { return false; });
    app->addUser(QStringLiteral("B"));
    app->addUser(QStringLiteral("C"));
    // Adding left C current. The cases below need A as the current user and B and C as the others.
    app->switchUser(QStringLiteral("A"));
    const qint64 revision = app->historyRevision();

    bool busy = true;
    // Captured by reference, so the test can end the busy state further down by clearing the flag.
    app->setIsBusy([&busy] { return busy; });
    const auto busyKind = UserNameError::Kind::busy;
    expectRefused([&] { app->addUser(QStringLiteral("D")); }, busyKind, "add");
    expectRefused([&] { app->switchUser(QStringLiteral("B")); }, busyKind, "switch");
    expectRefused([&] { app->renameUser(QStringLiteral("A"), QStringLiteral("A2")); }, busyKind, "rename current");
    expectRefused([&] { app->deleteUser(QStringLiteral("A")); }, busyKind, "delete current");
    EXPECT_EQ(app->config().users, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("A"));
    // A refused call must not raise the revision, as nothing has changed.
    EXPECT_EQ(app->historyRevision(), revision);

    // Unknown names and the current user are no errors, even while busy.
    app->switchUser(QStringLiteral("nobody"));
    app->switchUser(QStringLiteral("A"));
    EXPECT_EQ(app->historyRevision(), revision);

    // Other users can be renamed and deleted.
    app->renameUser(QStringLiteral("B"), QStringLiteral("B2"));
    app->deleteUser(QStringLiteral("C"));
    EXPECT_EQ(app->config().users, (QStringList{"A", "B2"}));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("A"));
    // Renaming B and deleting C count one step each, although the current user stays the same.
    EXPECT_EQ(app->historyRevision(), revision + 2);

    busy = false;
    app->switchUser(QStringLiteral("B2"));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("B2"));
}

// Adding, switching, renaming and deleting are each tried while the data root is moving. All must
// be refused with the same message and leave configuration and folders as they were.
TEST_F(UsersTest, WhileTheDataRootMovesNoUserFolderIsTouched)
{
    const auto app = withUsers({QStringLiteral("甲"), QStringLiteral("乙")});
    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::moving);
    // A full copy, so the comparison below covers every setting and not only the users.
    const AppConfig before = app->config();
    // The second user added is current, so the switch goes to somebody else. A switch to the
    // current user would be no proof, since that may pass without doing anything.
    const struct {
        const char *what;
        std::function<void()> call;
    } cases[] = {
        {"add", [&] { app->addUser(QStringLiteral("丙")); }},
        {"switch", [&] { app->switchUser(QStringLiteral("甲")); }},
        {"rename", [&] { app->renameUser(QStringLiteral("乙"), QStringLiteral("丁")); }},
        {"delete", [&] { app->deleteUser(QStringLiteral("甲")); }},
    };
    for (const auto &c : cases) {
        // Written out instead of using expectRefused(), because this refusal is checked as a
        // LarkError with the activity's message and has no name error kind.
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const LarkError &e) {
            EXPECT_EQ(e.message(), AppActivity::dataMovingMessage) << c.what;
        }
    }
    EXPECT_EQ(app->config(), before);
    EXPECT_TRUE(QDir(userDir(QStringLiteral("甲"))).exists());
    EXPECT_TRUE(QDir(userDir(QStringLiteral("乙"))).exists());
    EXPECT_FALSE(QDir(userDir(QStringLiteral("丙"))).exists());

    // A question about the move is no move: only the move itself blocks.
    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::asking);
    EXPECT_NO_THROW(app->switchUser(QStringLiteral("甲")));
    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::idle);
    EXPECT_NO_THROW(app->renameUser(QStringLiteral("乙"), QStringLiteral("丁")));
}

// Four things are set before the switch. Selection and pending retell are reset, while the pending
// history record and the open bank picker survive.
TEST_F(UsersTest, SwitchingResetsNavigationButKeepsTheHistoryHandOff)
{
    const auto app = withUsers({QStringLiteral("A"), QStringLiteral("B")});
    app->setSelection(SidebarItem::dashboard());
    app->setPendingRetell(RetellSource{QStringLiteral("r"), NewsSource(QStringLiteral("t"), {}, QStringLiteral("p"))});
    app->setPendingHistoryID(QStringLiteral("rec"));
    app->prefs().setBankPickerOpenID(QStringLiteral("bank"));
    const qint64 revision = app->historyRevision();

    // B was added last and is current, so this is a real switch.
    app->switchUser(QStringLiteral("A"));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("A"));
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::readAloud));
    EXPECT_EQ(app->pendingRetell(), std::nullopt);
    EXPECT_EQ(app->pendingHistoryID(), QStringLiteral("rec"));
    EXPECT_EQ(app->prefs().bankPickerOpenID(), QStringLiteral("bank"));
    EXPECT_EQ(app->historyRevision(), revision + 1);
    EXPECT_EQ(app->userURL(), userDir(QStringLiteral("A")));
    // A fresh state reads the saved file: the switch is stored at once.
    EXPECT_EQ(makeState()->config().currentUser, QStringLiteral("A"));
}

TEST_F(UsersTest, RenamingMovesTheFolderAndFollowsTheCurrentUser)
{
    const auto app = withUsers({QStringLiteral("anna"), QStringLiteral("Bob")});
    // Makes the user about to be renamed the current one, so that currentUser has to follow the
    // new name.
    app->switchUser(QStringLiteral("anna"));
    touch(userDir(QStringLiteral("anna")) + QStringLiteral("/banks/b.json"));
    const qint64 revision = app->historyRevision();

    // Letter case only: allowed, and the folder follows.
    app->renameUser(QStringLiteral("anna"), QStringLiteral("Anna"));
    EXPECT_EQ(app->config().users, (QStringList{"Anna", "Bob"}));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("Anna"));
    EXPECT_TRUE(QFileInfo::exists(userDir(QStringLiteral("Anna")) + QStringLiteral("/banks/b.json")));
    // Looks for the exact spelling in the listing. On a file system that ignores case, asking for
    // the old path would still find the renamed folder.
    EXPECT_FALSE(QDir(dataRoot() + QStringLiteral("/users")).entryList().contains(QStringLiteral("anna")));
    EXPECT_EQ(app->historyRevision(), revision + 1);

    // Case is ignored against other users, so "BOB" collides with Bob, whereas Anna's own change
    // of case went through above.
    expectRefused([&] { app->renameUser(QStringLiteral("Anna"), QStringLiteral("BOB")); },
                  UserNameError::Kind::duplicate, "another user's name");

    // The same name, and unknown users, change nothing.
    app->renameUser(QStringLiteral("Anna"), QStringLiteral(" Anna "));
    app->renameUser(QStringLiteral("Zed"), QStringLiteral("Zoe"));
    EXPECT_EQ(app->config().users, (QStringList{"Anna", "Bob"}));
    // Still one step, from the change of case: the trimmed " Anna " equals the present name, and
    // Zed is not in the list.
    EXPECT_EQ(app->historyRevision(), revision + 1);

    // A user who is not current keeps the current one as it is.
    app->renameUser(QStringLiteral("Bob"), QStringLiteral("Rob"));
    // The new name takes the old one's place in the list, so the order of users is kept.
    EXPECT_EQ(app->config().users, (QStringList{"Anna", "Rob"}));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("Anna"));
    EXPECT_TRUE(QFileInfo::exists(userDir(QStringLiteral("Rob"))));
}

// The configuration may change only once the folder has moved. Otherwise the list would name C
// while the files still lay under A.
TEST_F(UsersTest, AFailedFolderRenameLeavesTheConfigurationAlone)
{
    const auto app = withUsers({QStringLiteral("A"), QStringLiteral("B")});
    // A folder of the new name that is not a listed user blocks the move.
    touch(userDir(QStringLiteral("C")) + QStringLiteral("/x"));
    touch(userDir(QStringLiteral("A")) + QStringLiteral("/y"));
    // C is not a listed user, so the name itself passes the duplicate check and the refusal comes
    // from the folder already there.
    EXPECT_THROW(app->renameUser(QStringLiteral("A"), QStringLiteral("C")), LarkError);
    EXPECT_EQ(app->config().users, (QStringList{"A", "B"}));
    EXPECT_TRUE(QFileInfo::exists(userDir(QStringLiteral("A")) + QStringLiteral("/y")));
}

TEST_F(UsersTest, AFolderThatCannotBeMadeLeavesTheUserOut)
{
    const auto app = makeState();
    // With a plain file in that place no user folder can be created below it, so adding fails at
    // the disk and not at the name.
    touch(dataRoot() + QStringLiteral("/users")); // a file where the folder belongs
    EXPECT_THROW(app->addUser(QStringLiteral("A")), LarkError);
    EXPECT_TRUE(app->config().users.isEmpty());
    EXPECT_EQ(app->config().currentUser, std::nullopt);
    // The failed addition leaves no trace in the revision either.
    EXPECT_EQ(app->historyRevision(), 0);
}

// Users are deleted in three situations: the current one with others left, one who is not current,
// and the last one. The current user and the navigation react differently in each.
TEST_F(UsersTest, DeletingTheCurrentUserMovesOnAndTheLastReturnsToWelcome)
{
    const auto app = withUsers({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    touch(userDir(QStringLiteral("C")) + QStringLiteral("/records/x"));
    app->setSelection(SidebarItem::history());
    // Taken after three additions, so the check below measures the deletion alone.
    const qint64 revision = app->historyRevision();

    app->deleteUser(QStringLiteral("C"));
    EXPECT_FALSE(QFileInfo::exists(userDir(QStringLiteral("C"))));
    // C was current as the last one added. The successor is the first name left in the list, not
    // C's neighbour B.
    EXPECT_EQ(app->config().currentUser, QStringLiteral("A")) << "the first remaining user";
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::readAloud));
    EXPECT_EQ(app->historyRevision(), revision + 1);

    app->setSelection(SidebarItem::history());
    app->deleteUser(QStringLiteral("B"));
    EXPECT_EQ(app->config().currentUser, QStringLiteral("A"));
    EXPECT_EQ(app->selection(), SidebarItem::history()) << "a user who is not current leaves navigation alone";

    app->deleteUser(QStringLiteral("A"));
    EXPECT_TRUE(app->config().users.isEmpty());
    EXPECT_EQ(app->config().currentUser, std::nullopt);
    EXPECT_TRUE(app->config().setupCompleted == makeState()->config().setupCompleted);
    EXPECT_EQ(makeState()->config().currentUser, std::nullopt) << "saved: the next start shows the welcome stage";
    // With no current user the path points to a placeholder folder name, so callers still get a
    // path inside the users folder.
    EXPECT_EQ(app->userURL(), userDir(QStringLiteral("_")));
}

// Such a name can come only from the configuration file, so deleting has to cope with it: the
// entry leaves the list, and no path is built from it to remove.
TEST_F(UsersTest, AListedNameThatIsNoFolderNameLeavesOnlyTheList)
{
    // A hand-edited configuration lists a name no user could type.
    {
        const auto app = makeState();
        // Writes the list directly and so passes by the checks that addUser() makes.
        app->updateConfig([](AppConfig &c) {
            c.users = QStringList{QStringLiteral("../.."), QStringLiteral("ok")};
            c.currentUser = QStringLiteral("../..");
        });
    }
    touch(documents() + QStringLiteral("/precious.txt"));
    const auto app = makeState(); // the start-up migration skips the name
    // The configured current user is "../..", yet the path falls back to the placeholder instead
    // of leading out of the users folder.
    EXPECT_EQ(app->userURL(), userDir(QStringLiteral("_")));
    // The same call threw a reserved-name error in the earlier test, where the name was not
    // listed. Being listed turns it into a cleanup of the list, without an error.
    app->deleteUser(QStringLiteral("../.."));
    EXPECT_EQ(app->config().users, QStringList{QStringLiteral("ok")});
    // The removed entry was the current user, so the first remaining name takes over as in an
    // ordinary deletion.
    EXPECT_EQ(app->config().currentUser, QStringLiteral("ok"));
    EXPECT_TRUE(QFileInfo::exists(documents() + QStringLiteral("/precious.txt")));
}

} // namespace
} // namespace lark::test
