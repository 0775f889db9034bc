/*
 * Checks how a change of the data root runs: it is refused or accepted, the user may be asked,
 * files may move, and the configuration takes the new root only if that succeeds. The tests use
 * real files in the fixture's folders and compare both roots with the state's configuration,
 * history revision, last error and notices. The presenter answers at once from its queue or holds
 * a question, so that a test can alter something before the answer. The stage of a running change
 * sits in AppActivity, shared by the pages over one state. Moves finish off the GUI thread, so
 * their results are read after a wait.
 */
#include "SettingsFixture.h"
#include "state/AppActivity.h"

#include "settings/GeneralSettings.h"
#include "settings/PathRow.h"
#include "settings/StorageChange.h"
#include "storage/StorageMove.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace lark::test {
namespace {

// Offers two ways to wait. settled() watches the shared stage and works even when the object that
// started the move is gone; waitFor() follows one StorageChange, which must stay alive meanwhile.
class StorageChangeTest : public SettingsTest {
protected:
    // Gives the path of a bank of the fixture's user: bank(newRoot(), "a.json") is
    // "users/<userName>/banks/a.json" below the "moved" folder.
    QString bank(const QString &root, const QString &name) const
    {
        return root + "/users/" + WindowFixture::userName + "/banks/" + name;
    }
    // The content does not matter to these tests, which look at whether a file exists and where. A
    // failed open is recorded as a failure but leaves just this helper, so the calling test goes
    // on.
    static void write(const QString &file)
    {
        // Opening a file for writing does not create its missing parent folders.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    QString oldRoot() const { return fx.storageDirectory(); }
    QString newRoot() const { return fx.root() + "/moved"; }
    // Five bank entries in the old root.
    void fillOld()
    {
        for (const char *name : {"a.json", "b.json", "c.json", "d.json", "e.json"})
            write(bank(oldRoot(), name));
    }
    // Waits until no change of the data root runs, whoever started it.
    bool settled(AppState &state)
    {
        // Gives false after 20 seconds instead of failing by itself, so callers wrap it in
        // ASSERT_TRUE.
        return waitUntil([&] { return AppActivity::of(state).storageStage() == AppActivity::StorageStage::idle; },
                         20000);
    }
    // Waits for a move started off the GUI thread to be taken in.
    static void waitFor(StorageChange &change)
    {
        // The spy is connected before the check so that a finish arriving during the wait is
        // caught. A change that was refused, or has already ended, is not waited for: its signal
        // would not come again and the wait would time out.
        QSignalSpy finished(&change, &StorageChange::finished);
        if (change.isMigrating()) {
            ASSERT_TRUE(finished.wait(20000));
        }
    }
};

TEST_F(StorageChangeTest, WithoutDataOrToTheSameFolderSwitchesWithoutAsking)
{
    AppState &state = start();
    StorageChange change(state, presenter);
    const qint64 revision = state.historyRevision();
    // The first argument is the folder to use, the second the choice to store; std::nullopt there
    // clears the choice. The old root is still empty here, so there is nothing to ask about.
    change.change(newRoot(), newRoot());
    EXPECT_TRUE(presenter.questions.isEmpty());
    EXPECT_EQ(state.config().storageDirectory, newRoot());
    EXPECT_EQ(state.historyRevision(), revision + 1);

    // The folder that already is the root, with data in it: stored as custom.
    write(bank(newRoot(), "x.json"));
    // The trailing slash spells the current root differently; it must still count as the same
    // folder, or the bank in it would bring up the question.
    change.change(newRoot() + "/", newRoot() + "/");
    EXPECT_TRUE(presenter.questions.isEmpty());
    EXPECT_TRUE(state.config().storageDirectory.has_value());
    // Choosing the current folder again still raises the revision, from +1 to +2.
    EXPECT_EQ(state.historyRevision(), revision + 2);
}

TEST_F(StorageChangeTest, CancelAndSwitchOnlyMoveNothing)
{
    AppState &state = start();
    fillOld();
    StorageChange change(state, presenter);
    const qint64 revision = state.historyRevision();

    // Answers are button indexes: 0 moves the data, 1 switches without moving, 2 cancels.
    presenter.answers = {2};
    change.change(newRoot(), newRoot());
    ASSERT_EQ(presenter.questions.size(), 1);
    // This reference is used just until the next change(), since another question added to the
    // list could move its elements.
    const PresenterQuestion &q = presenter.questions[0];
    EXPECT_EQ(q.message, "迁移现有数据？");
    ASSERT_EQ(q.buttons.size(), 3);
    EXPECT_EQ(q.buttons[0].text, "迁移");
    EXPECT_TRUE(q.buttons[0].isDefault);
    EXPECT_EQ(q.buttons[1].text, "只切换");
    EXPECT_EQ(q.buttons[2].text, "取消");
    // Cancelling leaves the choice unset, not set to the old path.
    EXPECT_FALSE(state.config().storageDirectory);
    EXPECT_EQ(state.historyRevision(), revision);

    presenter.answers = {1};
    change.change(newRoot(), newRoot());
    EXPECT_EQ(state.config().storageDirectory, newRoot());
    EXPECT_EQ(state.historyRevision(), revision + 1);
    // Switching alone leaves the banks behind: a.json stays in the old root and is not copied to
    // the new one.
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "a.json")));
    EXPECT_FALSE(QFile::exists(bank(newRoot(), "a.json")));
}

TEST_F(StorageChangeTest, MigrateMovesReportsConflictsAndRefusesANestedTarget)
{
    AppState &state = start();
    fillOld();
    // Two of the five names already exist in the target, so the move below meets two conflicts.
    write(bank(newRoot(), "a.json"));
    write(bank(newRoot(), "b.json"));
    StorageChange change(state, presenter);
    const qint64 revision = state.historyRevision();

    // Into a folder inside the old root: refused, nothing changes.
    presenter.answers = {0};
    const QString nested = oldRoot() + "/inner";
    change.change(nested, nested);
    // Returns at once if the refusal came before a move began.
    waitFor(change);
    EXPECT_EQ(state.lastError(), "迁移失败：新目录不能与旧目录相同，也不能在旧目录里面");
    EXPECT_FALSE(state.config().storageDirectory);
    EXPECT_EQ(state.historyRevision(), revision);

    // Clears the refusal's message, so that the check after the next move sees that move's error
    // alone.
    state.setLastError(std::nullopt);
    presenter.answers = {0};
    change.change(newRoot(), newRoot());
    waitFor(change);
    // A partly done move is no failure: its count comes as a notice under
    // its own title, not in the error alert.
    EXPECT_FALSE(state.lastError());
    ASSERT_EQ(state.notices().size(), 1);
    EXPECT_EQ(state.notices().first().title, QStringLiteral("迁移完成"));
    // Of a.json to e.json, a and b are already there: 5 - 2 = 3 moved, and 2 stay in the old root
    // rather than overwrite the target's files.
    EXPECT_EQ(state.notices().first().text, "已迁移 3 项，2 项在新目录里已存在，保留在旧目录");
    EXPECT_EQ(state.config().storageDirectory, newRoot());
    // The refused move did not raise the revision, so this successful one makes it +1.
    EXPECT_EQ(state.historyRevision(), revision + 1);
    EXPECT_TRUE(QFile::exists(bank(newRoot(), "e.json")));
    EXPECT_FALSE(QFile::exists(bank(oldRoot(), "e.json")));
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "a.json")));

    // Back to the default with no conflicts: no message, choice cleared.
    state.setLastError(std::nullopt);
    // The two files left behind would conflict with a.json and b.json on their way back, and the
    // notice would return.
    QFile::remove(bank(oldRoot(), "a.json"));
    QFile::remove(bank(oldRoot(), "b.json"));
    presenter.answers = {0};
    // The path still says where the data goes, while std::nullopt makes the configuration follow
    // the default again.
    change.change(oldRoot(), std::nullopt);
    waitFor(change);
    EXPECT_FALSE(state.lastError());
    EXPECT_FALSE(state.config().storageDirectory);
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "e.json")));
}

TEST_F(StorageChangeTest, RefusedWhileAPracticeSessionIsBusy)
{
    AppState &state = start();
    fillOld();
    bool busy = true;
    // The state asks this predicate for the current value, and the reference to the local lets the
    // test flip it later.
    state.setIsBusy([&busy] { return busy; });
    GeneralSettings page(state, presenter);
    page.show();
    EXPECT_FALSE(page.storageRow()->chooseButton()->isEnabled());
    EXPECT_FALSE(page.storageRow()->resetButton()->isEnabled());
    EXPECT_FALSE(page.findChild<QLabel *>("storageBusyNote")->isHidden());

    // Calls change() directly, past the disabled buttons, to show that the refusal does not depend
    // on them.
    page.storageChange()->change(newRoot(), newRoot());
    EXPECT_EQ(state.lastError(), StorageChange::busyMessage);
    EXPECT_TRUE(presenter.questions.isEmpty());
    EXPECT_FALSE(state.config().storageDirectory);

    // A session that starts while the question is up stops the move too.
    busy = false;
    // Flipping the variable tells nobody; setting the predicate again lets the page refresh its
    // buttons and note.
    state.setIsBusy([&busy] { return busy; });
    EXPECT_TRUE(page.storageRow()->chooseButton()->isEnabled());
    EXPECT_TRUE(page.findChild<QLabel *>("storageBusyNote")->isHidden());
    presenter.hold = true;
    page.storageChange()->change(newRoot(), newRoot());
    // This time nothing announces the flip, so the move is stopped only if the predicate is asked
    // again when the answer arrives.
    busy = true;
    ASSERT_EQ(presenter.pending.size(), 1u);
    presenter.answerPending(0);
    EXPECT_FALSE(state.config().storageDirectory);
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "a.json")));
    // The state belongs to the fixture and outlives this function, so the predicate must go before
    // the local it refers to does.
    state.setIsBusy({});
}

TEST_F(StorageChangeTest, RefusedWhileABankImportWritesIntoTheRoot)
{
    AppState &state = start();
    fillOld();
    GeneralSettings page(state, presenter);
    page.show();
    auto *note = page.findChild<QLabel *>("storageBusyNote");
    // The import counts as running for as long as this claim is held; resetting the pointer
    // releases it.
    std::shared_ptr<void> import = AppActivity::of(state).claimBankImport();
    EXPECT_FALSE(page.storageRow()->chooseButton()->isEnabled());
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QStringLiteral("导入")));

    page.storageChange()->change(newRoot(), newRoot());
    EXPECT_EQ(state.lastError(), AppActivity::bankImportRunningMessage);
    EXPECT_TRUE(presenter.questions.isEmpty());
    import.reset();
    // The release may reach the page a little later, so the button is waited for, whereas the
    // claim above shows at once.
    ASSERT_TRUE(waitUntil([&] { return page.storageRow()->chooseButton()->isEnabled(); }, 5000));
    EXPECT_TRUE(note->isHidden());

    // An import that starts while the question is up stops the move too.
    state.setLastError(std::nullopt);
    // Holding the question leaves a gap between the first check, which passes, and the answer, by
    // which time the import has begun.
    presenter.hold = true;
    page.storageChange()->change(newRoot(), newRoot());
    ASSERT_EQ(presenter.pending.size(), 1u);
    import = AppActivity::of(state).claimBankImport();
    presenter.answerPending(0);
    EXPECT_EQ(state.lastError(), AppActivity::bankImportRunningMessage);
    EXPECT_FALSE(state.config().storageDirectory);
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "a.json")));
    // The refusal comes before anything is created in the target, so not even an empty folder is
    // left.
    EXPECT_FALSE(QDir(newRoot()).exists());
}

TEST_F(StorageChangeTest, ASecondChangeWhileTheQuestionIsOpenIsRefusedEvenFromAnotherPage)
{
    AppState &state = start();
    fillOld();
    // Each page has its own StorageChange, so one can know of the other's question only through
    // the stage in AppActivity.
    GeneralSettings first(state, presenter);
    GeneralSettings second(state, presenter);
    first.show();
    second.show();
    const QString a = fx.root() + "/a";
    const QString b = fx.root() + "/b";
    presenter.hold = true;
    first.storageChange()->change(a, a);
    ASSERT_EQ(presenter.pending.size(), 1u);
    EXPECT_EQ(AppActivity::of(state).storageStage(), AppActivity::StorageStage::asking);
    // No page offers a second change while the question is up ...
    EXPECT_FALSE(second.storageRow()->chooseButton()->isEnabled());
    EXPECT_FALSE(second.storageRow()->resetButton()->isEnabled());
    // ... and one asked for anyway is refused with a message, not asked.
    second.storageChange()->change(b, b);
    // The object that asked may not replace its own question either: both requests for b are
    // refused and one question stays pending.
    first.storageChange()->change(b, b);
    EXPECT_EQ(presenter.pending.size(), 1u);
    EXPECT_EQ(state.lastError(), AppActivity::storageChangeRunningMessage);

    state.setLastError(std::nullopt);
    presenter.answerPending(0);
    ASSERT_TRUE(settled(state));
    EXPECT_FALSE(state.lastError());
    // The answer belongs to the first request, so the data goes to a, and b is never created.
    EXPECT_EQ(state.config().storageDirectory, a);
    EXPECT_TRUE(QFile::exists(bank(a, "a.json")));
    EXPECT_FALSE(QDir(b).exists());
    EXPECT_TRUE(second.storageRow()->chooseButton()->isEnabled());
}

TEST_F(StorageChangeTest, TheAnswerMovesTheDataOfTheRootInForceWhenItIsGiven)
{
    AppState &state = start();
    fillOld();
    const QString other = fx.root() + "/other";
    // Three roots are in play: the old one holds a.json to e.json, this one holds z.json, and the
    // target is still empty.
    write(bank(other, "z.json"));
    StorageChange change(state, presenter);
    presenter.hold = true;
    change.change(newRoot(), newRoot());
    ASSERT_EQ(presenter.pending.size(), 1u);
    // The root changes while the question is up.
    AppConfig config = state.config();
    config.storageDirectory = other;
    // Sets the configuration directly, not through a StorageChange, so the open question does not
    // hold it back.
    state.setConfig(config);

    presenter.answerPending(0);
    ASSERT_TRUE(settled(state));
    // The target is fixed when the question is asked, but the source is read when it is answered.
    EXPECT_EQ(state.config().storageDirectory, newRoot());
    // What moved is the data of the root in force at the answer ...
    EXPECT_TRUE(QFile::exists(bank(newRoot(), "z.json")));
    EXPECT_FALSE(QFile::exists(bank(other, "z.json")));
    // ... not of the root the question was asked about.
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "a.json")));
    EXPECT_FALSE(QFile::exists(bank(newRoot(), "a.json")));
}

TEST_F(StorageChangeTest, AMoveOutlivesThePageThatStartedItAndAnOpenQuestionDoesNotBlockTheNext)
{
    AppState &state = start();
    fillOld();
    // Collects the stage after each change, so that the order can be compared at the end,
    // including stages too short to catch by looking.
    QList<AppActivity::StorageStage> stages;
    observe(&AppActivity::of(state), &AppActivity::of(state), [&](AppActivity::Field field) {
        if (field == AppActivity::Field::StorageStage)
            stages.append(AppActivity::of(state).storageStage());
    });

    // A page closed while its question is up leaves no change running.
    presenter.hold = true;
    // Allocated with new so that the test can delete it halfway, as closing a page would.
    auto *asking = new StorageChange(state, presenter);
    asking->change(newRoot(), newRoot());
    EXPECT_EQ(AppActivity::of(state).storageStage(), AppActivity::StorageStage::asking);
    delete asking;
    // Deleting the asker has to give the stage back, or later changes would be refused as if one
    // were still running.
    EXPECT_EQ(AppActivity::of(state).storageStage(), AppActivity::StorageStage::idle);
    presenter.answerPending(0); // answered after the page has gone: nothing happens
    EXPECT_FALSE(state.config().storageDirectory);

    // A page closed while the data moves: the move is still stored.
    presenter.hold = false;
    presenter.answers = {0};
    auto *moving = new StorageChange(state, presenter);
    moving->change(newRoot(), newRoot());
    // The queued answer is taken inside change(), which returns with the move still under way.
    EXPECT_EQ(AppActivity::of(state).storageStage(), AppActivity::StorageStage::moving);
    delete moving;
    // Needs settled() and not waitFor(), because the object that would signal the end has been
    // deleted.
    ASSERT_TRUE(settled(state));
    EXPECT_EQ(state.config().storageDirectory, newRoot());
    EXPECT_TRUE(QFile::exists(bank(newRoot(), "a.json")));
    EXPECT_FALSE(QFile::exists(bank(oldRoot(), "a.json")));
    using Stage = AppActivity::StorageStage;
    // The first asking and idle pair is the deleted question. The second change passes through
    // idle between its answer and the move, so its part reads asking, idle, moving, idle.
    EXPECT_EQ(stages,
              (QList<Stage>{Stage::asking, Stage::idle, Stage::asking, Stage::idle, Stage::moving, Stage::idle}));
}

TEST_F(StorageChangeTest, PageShowsProgressWhileMovingAndPicksThroughTheDialog)
{
    AppState &state = start();
    fillOld();
    GeneralSettings page(state, presenter);
    page.show();
    // The folder dialog takes its result from this queue, and the question after it takes its
    // answer from the next one.
    presenter.paths = {newRoot()};
    presenter.answers = {0};
    auto *progress = page.findChild<QProgressBar *>("migrationProgress");
    // Connected before the click, since the change to migrating can be signalled while the click
    // is still being handled.
    QSignalSpy migrating(page.storageChange(), &StorageChange::migratingChanged);
    QTest::mouseClick(page.storageRow()->chooseButton(), Qt::LeftButton);
    ASSERT_GE(migrating.count(), 1);
    EXPECT_TRUE(migrating[0][0].toBool());
    waitFor(*page.storageChange());
    EXPECT_TRUE(progress->isHidden());
    EXPECT_EQ(state.config().storageDirectory, newRoot());
    // The reset button has a use once a custom root is stored, so it must be showing now.
    EXPECT_FALSE(page.storageRow()->resetButton()->isHidden());
    EXPECT_TRUE(page.storageRow()->chooseButton()->isEnabled());
    // The bar counted the entries: all five handled.
    EXPECT_TRUE(waitUntil([&] { return AppActivity::of(state).moveProgress() == AppActivity::MoveProgress{5, 5}; }));
    // The maximum is the number of entries from fillOld(), and it stays readable although the bar
    // is hidden by now.
    EXPECT_EQ(progress->maximum(), 5);
}

TEST_F(StorageChangeTest, AFailedMoveGoesBackSoTheRootInForceStillHoldsEverything)
{
    AppState &state = start();
    fillOld();
    // The root's own bank moves first; the user's banks cannot, since a
    // file stands where their folder would go.
    write(oldRoot() + "/banks/root.json");
    // Creates a plain file named "banks" in the target, so the folder of that name cannot be made
    // and the move fails halfway.
    write(newRoot() + "/users/" + WindowFixture::userName + "/banks");
    StorageChange change(state, presenter);
    const qint64 revision = state.historyRevision();
    presenter.answers = {0};
    change.change(newRoot(), newRoot());
    ASSERT_TRUE(settled(state));
    ASSERT_TRUE(state.lastError());
    EXPECT_TRUE(state.lastError()->startsWith(QStringLiteral("迁移失败：")));
    // The count is 1 because root.json alone had moved before the failure; the user's five banks
    // never left the old root.
    EXPECT_TRUE(state.lastError()->endsWith(QStringLiteral("。已迁移的 1 项已移回原目录")))
        << qPrintable(*state.lastError());
    EXPECT_FALSE(state.config().storageDirectory);
    EXPECT_EQ(state.historyRevision(), revision);
    EXPECT_TRUE(QFile::exists(oldRoot() + "/banks/root.json"));
    EXPECT_FALSE(QFile::exists(newRoot() + "/banks/root.json"));
    EXPECT_TRUE(QFile::exists(bank(oldRoot(), "a.json")));
    // The journal has to be gone after the files are back, since one left on disk blocks later
    // changes, as the next test shows.
    EXPECT_FALSE(StorageMoveJournal(state.configStore().directory()).exists());
}

TEST_F(StorageChangeTest, NoOtherChangeWhileThePlanOfAnUnfinishedMoveIsOnDisk)
{
    AppState &state = start();
    fillOld();
    // The journal sits in the configuration's folder, outside both data roots, and outlives this
    // temporary object, so the StorageChange below finds an unfinished plan.
    StorageMoveJournal(state.configStore().directory()).begin({oldRoot(), newRoot(), newRoot()});
    StorageChange change(state, presenter);
    // Not even "只切换": the next start would put the old plan's root back.
    change.change(fx.root() + "/elsewhere", fx.root() + "/elsewhere");
    EXPECT_EQ(state.lastError(), StorageChange::unfinishedMessage);
    // The old root has data that would normally bring up the question, so an empty list shows that
    // the journal is checked first.
    EXPECT_TRUE(presenter.questions.isEmpty());
    EXPECT_FALSE(state.config().storageDirectory);
}

} // namespace
} // namespace lark::test
