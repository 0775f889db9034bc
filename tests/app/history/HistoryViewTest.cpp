// The history page on a generated history: scanning off the GUI thread,
// filters and sections, taking over a pending record, selection across
// reloads and filter changes, and deletion with one reload.
#include "history/HistoryView.h"
#include "app/records/HistoryFixture.h"
#include "history/HistoryDetail.h"
#include "history/HistoryListModel.h"
#include "util/ThreadPools.h"
#include "widgets/EmptyState.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTest>

using namespace lark;
using namespace lark::test;

namespace {

// Fixture that runs the whole history page against records on disk. A test adds its records, opens
// the page and waits until a background scan has been applied; just then do the rows, labels and
// detail reflect the disk. Later changes reach the page through a raised history revision, a
// reload or a new showing, and the test waits for the next scan before it looks again.
class HistoryViewTest : public HistoryFixture {
protected:
    // Held by pointer so that a test can replace the page with a new one halfway through.
    std::unique_ptr<HistoryView> view;

    // Records the first scan should find must be added before this. The zone is set before show(),
    // so the day headers do not depend on the machine's zone.
    void open()
    {
        view = std::make_unique<HistoryView>(*app, presenter);
        view->setTimeZone(zone);
        view->resize(1100, 700);
        view->show();
        waitForScans();
    }

    // `applied` is the total since the page was made, not the number of further scans: open()
    // waits for 1, the first reload after it is 2, the next 3. A new page counts from the start
    // again.
    void waitForScans(int applied = 1)
    {
        ASSERT_TRUE(waitUntil([&] { return view->scansApplied() >= applied; }));
        // Lets events queued while the scan was applied run before the test looks at the widgets.
        QCoreApplication::processEvents();
    }

    // The label must exist, as the result of the search is used unchecked.
    QString label(const char *name) const { return view->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    // isVisible() is true only if the parents are visible too, so this and the next helper need a
    // page that is shown.
    bool emptyShown() const { return view->findChild<QLabel *>(QStringLiteral("emptyList"))->isVisible(); }
    bool placeholderShown() const { return view->findChild<EmptyState *>()->isVisible(); }

    // Flattens the list for comparison: a header becomes "# 2025-03-10", a record its id.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const auto &r = view->model()->rowAt(i);
            out << (r.header ? QStringLiteral("# ") + r.text : r.id);
        }
        return out;
    }

    // A real click on a segment. In these tests 0 stands for all modules, 1 for reading aloud and
    // 2 for retelling.
    void clickFilter(int index)
    {
        auto *picker = view->findChild<SegmentedPicker *>(QStringLiteral("moduleFilter"));
        QTest::mouseClick(picker->button(index), Qt::LeftButton);
    }

    // visualRect is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list. The record must be in the filtered list, since rowOf gives -1 for one that is not.
    void clickRow(const QString &id)
    {
        const QModelIndex index = view->model()->index(view->model()->rowOf(id));
        const QRect r = view->list()->visualRect(index);
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace

TEST_F(HistoryViewTest, EmptyHistoryShowsNoRecordsZeroCountAndThePlaceholder)
{
    open();
    EXPECT_TRUE(emptyShown());
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("loadingList"))->isVisible());
    EXPECT_EQ(label("countLine"), "共 0 条");
    EXPECT_TRUE(placeholderShown());
    EXPECT_EQ(view->findChild<EmptyState *>()->title(), "选择一条记录");
    EXPECT_EQ(view->detail(), nullptr);
}

TEST_F(HistoryViewTest, ALongHistoryShowsLoadingAndNeverEmptyUntilItsRecordsArrive)
{
    const QDateTime start = at("2024-01-01T02:00:00Z");
    // 300 records, seven hours apart and taking the modules in turn, give the scan enough to read
    // for the loading state to be seen.
    for (int i = 0; i < 300; ++i)
        store().create(moduleKind::allCases()[i % 3], start.addSecs(qint64(i) * 7 * 3600));
    // The page is set up by hand because open() would wait for the scan and so miss the state
    // under test.
    view = std::make_unique<HistoryView>(*app, presenter);
    view->setTimeZone(zone);
    view->resize(1100, 700);
    view->show();
    const auto loadingShown = [&] { return view->findChild<QLabel *>(QStringLiteral("loadingList"))->isVisible(); };
    // Until the read ends nothing is known: the list says it is loading,
    // never that there are no records.
    int turns = 0;
    // The expectations sit inside the condition, so they are checked on each turn of the wait for
    // as long as no scan has been applied.
    ASSERT_TRUE(waitUntil([&] {
        if (view->scansApplied() > 0)
            return true;
        ++turns;
        EXPECT_TRUE(loadingShown());
        EXPECT_FALSE(emptyShown());
        EXPECT_EQ(label("countLine"), "正在加载…");
        EXPECT_FALSE(view->isLoaded());
        return false;
    }));
    // Without at least one such turn the expectations above would not have run and the test would
    // pass without checking anything.
    EXPECT_GT(turns, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(loadingShown());
    EXPECT_FALSE(emptyShown());
    EXPECT_EQ(label("countLine"), "共 300 条");
}

TEST_F(HistoryViewTest, ListsEveryModuleOfTheCurrentUserOnlyBySectionAndFilters)
{
    const auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 84.9);
    const auto b = add(ModuleKind::retell, "2025-03-10T01:00:00Z", 85.0);
    const auto c = add(ModuleKind::diary, "2025-03-10T03:00:00Z");
    const auto d = add(ModuleKind::retell, "2025-03-08T03:00:00Z", 54.99);
    // Another user's attempt never shows.
    add(ModuleKind::retell, "2025-03-10T04:00:00Z", 70, {}, dataRoot() + QStringLiteral("/someone"));
    open();
    // c is above b because 03:00Z is later than 01:00Z on the same day.
    EXPECT_EQ(rows(), (QStringList{"# 2025-03-10", c.meta.id, b.meta.id, "# 2025-03-09", a.meta.id, "# 2025-03-08",
                                   d.meta.id}));
    EXPECT_EQ(label("countLine"), "共 4 条");
    EXPECT_FALSE(emptyShown());
    // Reads the score through the model, as a view would. The list truncates: 84.9 shows 84 and
    // 54.99 shows 54.
    const auto score = [&](const RecordEntry &e) {
        return view->model()->index(view->model()->rowOf(e.meta.id)).data(HistoryListModel::ScoreRole);
    };
    EXPECT_EQ(score(a).toString(), "84");
    EXPECT_EQ(score(b).toString(), "85");
    EXPECT_EQ(score(d).toString(), "54");
    // No score gives an invalid value rather than an empty or zero text, so it cannot be mistaken
    // for a result of 0.
    EXPECT_FALSE(score(c).isValid());

    clickFilter(2); // 复述
    EXPECT_EQ(view->filter(), ModuleKind::retell);
    // The header of 9 March goes together with its one record, which is of another module.
    EXPECT_EQ(rows(), (QStringList{"# 2025-03-10", b.meta.id, "# 2025-03-08", d.meta.id}));
    EXPECT_EQ(label("countLine"), "共 2 条");
    clickFilter(0);
    EXPECT_EQ(view->filter(), std::nullopt);
    EXPECT_EQ(label("countLine"), "共 4 条");
}

TEST_F(HistoryViewTest, PendingRecordIsSelectedWithAllModulesAndCleared)
{
    add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    const auto r = add(ModuleKind::retell, "2025-03-10T01:00:00Z", 90);
    // Set before the page exists: the page has to pick the request up when its records arrive.
    app->setPendingHistoryID(r.meta.id);
    open();
    EXPECT_EQ(view->selectedID(), r.meta.id);
    EXPECT_EQ(view->filter(), std::nullopt);
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->entry().meta.id, r.meta.id);
    // The row in the list must be marked as well, not just the detail opened.
    EXPECT_TRUE(view->list()->selectionModel()->isRowSelected(view->model()->rowOf(r.meta.id), {}));
    // Taken over once and then cleared, so that it does not select the record again later.
    EXPECT_EQ(app->pendingHistoryID(), std::nullopt);
}

TEST_F(HistoryViewTest, UnknownPendingRecordIsClearedAndNothingSelected)
{
    add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    app->setPendingHistoryID(QStringLiteral("gone"));
    open();
    // Cleared even though no record matches; otherwise the request would stay behind.
    EXPECT_EQ(app->pendingHistoryID(), std::nullopt);
    EXPECT_EQ(view->selectedID(), std::nullopt);
    EXPECT_TRUE(placeholderShown());
}

TEST_F(HistoryViewTest, ClickingARowShowsItsDetailAndAFilterHidingItKeepsTheDetail)
{
    const auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    const auto b = add(ModuleKind::retell, "2025-03-10T01:00:00Z", 90);
    open();
    clickRow(a.meta.id);
    EXPECT_EQ(view->selectedID(), a.meta.id);
    // Kept to prove below that it is the same object after the filter has changed, not a new
    // detail of the same record.
    HistoryDetail *detail = view->detail();
    ASSERT_NE(detail, nullptr);
    clickFilter(2);
    EXPECT_EQ(view->detail(), detail);
    // The row is no longer in the list, so nothing is marked there, while the detail stays open.
    EXPECT_TRUE(view->list()->selectionModel()->selectedIndexes().isEmpty());
    clickRow(b.meta.id);
    EXPECT_EQ(view->selectedID(), b.meta.id);
    EXPECT_EQ(view->detail()->entry().meta.id, b.meta.id);
}

TEST_F(HistoryViewTest, RevisionChangeKeepsTheDetailAndAVanishedRecordShowsThePlaceholder)
{
    const auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    open();
    view->select(a.meta.id);
    HistoryDetail *detail = view->detail();
    add(ModuleKind::diary, "2025-03-11T02:00:00Z");
    app->bumpHistoryRevision();
    waitForScans(2);
    EXPECT_EQ(view->entries().size(), 2);
    // The same pointer: a reload that still finds the record must keep its detail instead of
    // building another.
    EXPECT_EQ(view->detail(), detail);

    // Removed straight from the disk, so the page learns of it from the next scan alone.
    ASSERT_TRUE(QDir(a.directory).removeRecursively());
    app->bumpHistoryRevision();
    waitForScans(3);
    EXPECT_EQ(view->detail(), nullptr);
    EXPECT_TRUE(placeholderShown());
    // The id stays selected although its detail has given way to the placeholder. A deletion made
    // in the page, by contrast, clears it.
    EXPECT_EQ(view->selectedID(), a.meta.id);
}

TEST_F(HistoryViewTest, ReloadedMetadataReachesTheKeptDetail)
{
    auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    open();
    view->select(a.meta.id);
    HistoryDetail *detail = view->detail();
    a.meta.totalScore = 95;
    store().save(a.meta, a.directory);
    app->bumpHistoryRevision();
    waitForScans(2);
    EXPECT_EQ(view->detail(), detail);
    // The detail is the same object, so the new score must have been handed to it by the reload.
    EXPECT_EQ(detail->entry().meta.totalScore, 95);
}

TEST_F(HistoryViewTest, DeletingReloadsOnceAndShowsTheListWithoutTheRecord)
{
    const auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    add(ModuleKind::retell, "2025-03-10T01:00:00Z", 90);
    open();
    clickFilter(1);
    view->select(a.meta.id);
    // Revision and scan count are noted beforehand, so the checks below measure what the deletion
    // itself adds.
    const qint64 revision = app->historyRevision();
    const int started = view->scansStarted();
    presenter.answers.push_back(0);
    QTest::mouseClick(view->detail()->findChild<QAbstractButton *>(QStringLiteral("deleteButton")), Qt::LeftButton);
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, "删除这条记录？");
    EXPECT_EQ(presenter.questions[0].informativeText, "录音、转写和评价都会被删除，无法恢复。");
    waitForScans(2);
    EXPECT_EQ(app->historyRevision(), revision + 1);
    // A deletion is announced by the detail's signal and by the raised revision; together they
    // must lead to one scan, not two.
    EXPECT_EQ(view->scansStarted(), started + 1);
    EXPECT_FALSE(QDir(a.directory).exists());
    EXPECT_EQ(view->filter(), ModuleKind::readAloud);
    // The retelling is still stored, but the count follows the filter, which is left on reading
    // aloud.
    EXPECT_EQ(label("countLine"), "共 0 条");
    EXPECT_EQ(view->selectedID(), std::nullopt);
    EXPECT_TRUE(placeholderShown());
}

TEST_F(HistoryViewTest, CancelledDeletionChangesNothing)
{
    const auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    open();
    view->select(a.meta.id);
    // 1 is the button that cancels the deletion.
    presenter.answers.push_back(1);
    view->detail()->requestDelete();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QDir(a.directory).exists());
    EXPECT_EQ(view->selectedID(), a.meta.id);
    EXPECT_EQ(app->historyRevision(), 0);
}

TEST_F(HistoryViewTest, HiddenPageScansOnlyWhenShownAgain)
{
    add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    open();
    view->hide();
    add(ModuleKind::retell, "2025-03-10T02:00:00Z", 80);
    app->bumpHistoryRevision();
    app->bumpHistoryRevision();
    QCoreApplication::processEvents();
    // Two raised revisions on a hidden page start no scan; the 1 is the scan from opening it.
    EXPECT_EQ(view->scansStarted(), 1);
    view->show();
    waitForScans(2);
    // Both changes are caught up by a single scan on showing.
    EXPECT_EQ(view->scansStarted(), 2);
    EXPECT_EQ(view->entries().size(), 2);
}

TEST_F(HistoryViewTest, AnOvertakenScanIsDropped)
{
    add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    open();
    add(ModuleKind::retell, "2025-03-10T02:00:00Z", 80);
    // Two reloads in a row start the second and third scans, so the second is out of date before
    // its result can be used.
    view->reload();
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return view->scansApplied() >= 2; }));
    // Let the first of the two finish too, whatever the order.
    lark::pools::background()->waitForDone();
    // Results still queued for the GUI thread get their chance to be applied here. Without this,
    // an overtaken result might simply not have arrived yet when the counts are compared.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->scansStarted(), 3);
    // Three scans started and two applied: the one from opening and the newest.
    EXPECT_EQ(view->scansApplied(), 2);
    EXPECT_EQ(view->entries().size(), 2);
}

TEST_F(HistoryViewTest, EveryShowingReadsAgainAndKeepsTheOldListUntilTheReadLands)
{
    const auto a = add(ModuleKind::readAloud, "2025-03-09T02:00:00Z", 80);
    open();
    ASSERT_EQ(view->entries().size(), 1);
    view->hide();
    // Written behind the program's back (a restore, a synced folder): the
    // history revision does not move.
    const qint64 revision = app->historyRevision();
    const auto b = add(ModuleKind::retell, "2025-03-10T02:00:00Z", 90);
    EXPECT_EQ(app->historyRevision(), revision);
    view->show();
    // Until the new read lands the page shows the list it had: never empty,
    // never loading.
    const auto loadingShown = [&] { return view->findChild<QLabel *>(QStringLiteral("loadingList"))->isVisible(); };
    // The old list is checked on each turn until the second scan has been applied.
    ASSERT_TRUE(waitUntil([&] {
        if (view->scansApplied() >= 2)
            return true;
        EXPECT_EQ(view->entries().size(), 1);
        EXPECT_FALSE(emptyShown());
        EXPECT_FALSE(loadingShown());
        return false;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->scansStarted(), 2);
    EXPECT_EQ(rows(), (QStringList{"# 2025-03-10", b.meta.id, "# 2025-03-09", a.meta.id}));
    EXPECT_EQ(label("countLine"), "共 2 条");

    // A page made anew (the sidebar makes one each time) shows the shared
    // read at once, then reads again and finds what changed meanwhile.
    ASSERT_TRUE(QDir(b.directory).removeRecursively());
    // The new page is built before the assignment destroys the old one.
    view = std::make_unique<HistoryView>(*app, presenter);
    view->setTimeZone(zone);
    view->resize(1100, 700);
    view->show();
    EXPECT_TRUE(view->isLoaded()) << "the shared read is at hand";
    // Still two, although b is gone from the disk: this is the shared earlier read, which the
    // page's own scan then corrects to one.
    EXPECT_EQ(view->entries().size(), 2);
    EXPECT_FALSE(loadingShown());
    waitForScans(1);
    EXPECT_EQ(view->entries().size(), 1);
    EXPECT_EQ(label("countLine"), "共 1 条");
}
