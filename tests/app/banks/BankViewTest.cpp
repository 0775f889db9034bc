/*
 * Drives the bank management page against a real BankStore in the fixture's user folder, with a
 * fake presenter that hands out prepared answers and file paths. A test saves its banks, builds a
 * BankView, acts through its calls or its child widgets, and compares the page's state, the
 * widgets and what the store reads back. Imports and reads of large banks run on workers, so those
 * tests wait for a signal or poll a condition before checking. Widgets are found by object name,
 * which makes those names part of what the page must keep.
 */
#include "banks/BankView.h"
#include "content/PassageCandidate.h"
#include "pickers/BankBreadcrumb.h"
#include "pickers/LibraryCardList.h"
#include "pickers/SortMenu.h"
#include "sessions/ReadAloudSession.h"
#include "sessions/RetellSession.h"
#include "state/AppActivity.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakePresenter.h"
#include "support/HostileFiles.h"
#include "support/SessionHarness.h"
#include "util/RegularFile.h"
#include "util/ThreadPools.h"
#include "widgets/EmptyState.h"
#include "widgets/InkLabel.h"
#include "widgets/ReadingView.h"
#include "widgets/SamplePlayer.h"

#include "app/pickers/BankTestData.h"

#include "support/EventWait.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>

using namespace lark;
using namespace lark::test;

namespace {

// The views are locals of the tests, so they are destroyed before the application state and the
// presenter they refer to.
class BankViewTest : public AppStateFixture {
protected:
    std::unique_ptr<AppState> app = makeState();
    FakePresenter presenter;

    // Makes a new store on each call over the folder the page uses, so a check compares the page
    // with what was saved and not with the page's own copy.
    BankStore store() const { return BankStore(app->userURL()); }

    // Writes the file into an import folder apart from the saved banks and returns its full path.
    // The local QFile closes on return, which flushes the bytes before a caller can use the path.
    // Files of one test lie side by side, so one can refer to another by name.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString dir = path(QStringLiteral("import"));
        QDir().mkpath(dir);
        QFile f(dir + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Imports on the page's worker and waits for the outcome on screen.
    static void importAndWait(BankView &view, const QStringList &paths)
    {
        QSignalSpy finished(&view, &BankView::importFinished);
        view.importFiles(paths);
        // The count is looked at before waiting because QSignalSpy::wait notices only signals that
        // come after it is called. An import that had already finished would otherwise run into
        // the 20-second limit and fail.
        EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
    }

    // Looks a child up by type and object name. A widget renamed in the page fails here, with the
    // missing name in the message.
    template <class T>
    static T *child(QWidget &view, const char *name)
    {
        T *w = view.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

} // namespace

TEST_F(BankViewTest, EmptyLibraryShowsThePlaceholderAndFormatHelp)
{
    BankView view(*app, presenter);
    EXPECT_EQ(view.windowTitle(), "题库管理");
    auto *empty = view.findChild<EmptyState *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), "还没有题库");
    EXPECT_TRUE(child<QLabel>(view, "formatExample")->text().contains("{\"name\": \"题库名\""));
    // With no bank there is nothing to mark, so the button into selection mode stays off.
    EXPECT_FALSE(child<QPushButton>(view, "select")->isEnabled());
    child<QPushButton>(view, "toOnlineBank")->click();
    EXPECT_EQ(app->selection(), SidebarItem::onlineBank());
}

TEST_F(BankViewTest, ImportsFilesAndPackagesWithErrorsAndNotes)
{
    // This bank has the same id and texts as the shared.json written below; that is what lets the
    // package's child be recognised as already there.
    store().save(makeBank("shared", "共用", 2));
    BankView view(*app, presenter);

    const QString bank =
        writeFile("古诗.json", R"({"name": "古诗", "items": [{"title": "静夜思", "text": "床前明月光"}]})");
    const QString broken = writeFile("坏.json", "{not json");
    // A package by content (children, no items) that reuses the stored bank.
    const QString sharedFile = writeFile("shared.json", QJsonDocument(makeBank("shared", "共用", 2).toJson()).toJson());
    // The path is not passed to the import, but the file has to exist: the package names its child
    // "shared.json", which is found beside the package file.
    Q_UNUSED(sharedFile);
    const QString package =
        writeFile("包.json", R"({"name": "入门包", "children": [{"id": "n1", "collection": "shared.json"}]})");
    importAndWait(view, {bank, broken, package});

    // The broken file stands between two good ones, and both of those must still come in. Its
    // error goes to the message, while the reused bank is no error and goes to the notice.
    EXPECT_EQ(view.message(), "坏.json：不是有效的 JSON 文件");
    EXPECT_EQ(view.notice(), "「入门包」里有 1 个题库与已有的相同，已直接沿用，没有重复导入");
    ASSERT_EQ(view.library().packages.size(), 1);
    // Packages and banks share one set of ids in the page, and the "pkg:" prefix tells a package
    // from a bank. The newly imported package is unfolded.
    EXPECT_TRUE(view.expanded().contains("pkg:" + view.library().packages[0].id));
    // One bank was stored before and one came from 古诗.json. The package's child was reused, so it
    // adds none and the total is 2.
    EXPECT_EQ(view.library().collections.size(), 2);
    EXPECT_FALSE(view.openID());
    EXPECT_EQ(child<InkLabel>(view, "libraryMessage")->fullText(), "坏.json：不是有效的 JSON 文件");

    // Through the presenter's file dialog, several files at once, in the
    // dialog's order; a clean import clears the message.
    presenter.pathLists.push_back(
        {writeFile("散文.json", R"(["第一段", "第二段"])"), writeFile("新闻.json", R"(["今天", "明天"])")});
    QSignalSpy finished(&view, &BankView::importFinished);
    child<QPushButton>(view, "importButton")->click();
    ASSERT_EQ(presenter.fileRequests.size(), 1);
    EXPECT_EQ(presenter.fileRequests[0].mode, FileRequest::Mode::openFiles);
    EXPECT_EQ(presenter.fileRequests[0].nameFilters, QStringList{"JSON (*.json)"});
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_EQ(view.notice(), std::nullopt);
    // The 2 banks from before and the 2 files chosen in the dialog. The names are then checked as
    // a set, so the library's order does not matter here.
    EXPECT_EQ(view.library().collections.size(), 4);
    QStringList names;
    for (const BankSummary &bank : view.library().collections)
        names << bank.name;
    EXPECT_TRUE(names.contains("散文") && names.contains("新闻")) << names.join(u',').toStdString();

    // A cancelled dialog imports nothing.
    child<QPushButton>(view, "importButton")->click();
    // The one prepared path list has been used up, so this second request comes back without
    // files. The page must not go into its importing state for it.
    EXPECT_EQ(presenter.fileRequests.size(), 2);
    EXPECT_FALSE(view.isImporting());

    // A package that reused nothing gives no note at all, not a note with a count of 0.
    EXPECT_EQ(BankView::reuseNote(PackageImport{makePackage("p", "空", {}), {}}), std::nullopt);
}

TEST_F(BankViewTest, ImportRefusesWhatIsNoSmallRegularFileWithoutHoldingUpTheWindow)
{
    BankView view(*app, presenter);
    const QString folder = path(QStringLiteral("hostile"));
    QStringList chosen;
    QStringList expected;
    // Each kind of file gets its own expected error line. They are gathered in the order the files
    // are chosen, because the page's message is compared as one text with the lines joined in that
    // order.
    for (const HostileFile &hostile : hostileFiles()) {
        const QString file = folder + u'/' + QString::fromUtf8(hostile.name) + QStringLiteral(".json");
        // The size given is 16 times the limit for bank files, so the oversized kind is well past
        // it. The expected text gives this kind its own reason; the others are refused as not
        // being regular files.
        makeHostileFile(file, hostile.kind, files::kBankFileLimit * 16);
        chosen << file;
        expected << QString::fromUtf8(hostile.name) + QStringLiteral(".json：无法读取文件 ") + file
                        + QStringLiteral("：")
                        + (hostile.kind == HostileFile::Kind::oversized ? QStringLiteral("文件太大（超过 64 MB）")
                                                                        : QStringLiteral("不是普通文件"));
    }
    // The one good file comes last, so it is imported only if each refusal before it lets the
    // worker go on.
    chosen << writeFile("好.json", R"(["一段"])");

    QSignalSpy finished(&view, &BankView::importFinished);
    view.importFiles(chosen);
    // The call returns at once; the page waits for the worker with its
    // import buttons off, and a second import meanwhile is ignored.
    EXPECT_TRUE(view.isImporting());
    EXPECT_FALSE(child<QPushButton>(view, "importButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(view, "emptyImport")->isEnabled());
    view.importFiles({writeFile("另一个.json", R"(["二段"])")});
    ASSERT_TRUE(finished.wait(20000));
    // Two calls but one signal, and below one bank named 好: the second call was dropped and not
    // queued behind the first.
    EXPECT_EQ(finished.count(), 1);

    EXPECT_EQ(view.message(), expected.join(u'\n'));
    ASSERT_EQ(view.library().collections.size(), 1);
    EXPECT_EQ(view.library().collections[0].name, "好");
    EXPECT_FALSE(view.isImporting());
    EXPECT_TRUE(child<QPushButton>(view, "importButton")->isEnabled());
}

TEST_F(BankViewTest, DeleteTitlesCountsAndPackageDeletion)
{
    store().save(makeBank("a", "古诗", 3));
    store().save(makeBank("b", "散文", 2));
    store().save(makeBank("c", "新闻", 4));
    // p1 refers to a with 3 texts and b with 2, and p2 refers to b as well. Deleting p1 therefore
    // announces 2 banks and 5 texts, yet only a can go with it, since p2 still needs b.
    store().savePackage(makePackage("p1", "入门包", {bankNode("n1", "a"), bankNode("n2", "b")}));
    store().savePackage(makePackage("p2", "进阶包", {bankNode("m1", "b")}));
    BankView view(*app, presenter);

    view.setSelecting(true);
    view.setSelectedIDs({"pkg:p1"});
    EXPECT_EQ(view.deleteTitle(), "删除题库包「入门包」及它引用的 2 个题库？");
    // The shared bank's texts are counted although the store will keep it.
    EXPECT_EQ(view.deleteMessage(), "共 5 条内容会一起删除，已有的练习记录不受影响。");
    view.setSelectedIDs({"c"});
    EXPECT_EQ(view.deleteTitle(), "删除整个题库「新闻」？");
    // The id "gone" matches nothing in the library. The title counts the 2 ids that can be found,
    // while the button counts all 3 that are selected.
    view.setSelectedIDs({"pkg:p1", "a", "gone"});
    EXPECT_EQ(view.deleteTitle(), "删除所选的 2 项？");
    EXPECT_EQ(child<QPushButton>(view, "deleteSelected")->text(), "删除 3 项");

    // Answers are choices by position: 0 confirms the deletion here, and the 1 pushed further down
    // cancels. They must be pushed before the click, because the question is answered during it.
    presenter.answers.push_back(0);
    child<QPushButton>(view, "deleteSelected")->click();
    ASSERT_EQ(presenter.questions.size(), 1);
    EXPECT_EQ(presenter.questions[0].message, "删除所选的 2 项？");
    // p1 and its bank "a" are gone; "b" stays for p2; the stale id is dropped.
    QSet<QString> left;
    for (const BankSummary &bank : view.library().collections)
        left << bank.id;
    EXPECT_EQ(left, (QSet<QString>{"c", "b"}));
    EXPECT_EQ(view.library().packages.size(), 1);
    EXPECT_TRUE(view.selectedIDs().isEmpty());
    // Deleting empties the selection but stays in selection mode, so the learner can go on
    // marking. Only the "done" button below leaves the mode.
    EXPECT_TRUE(view.isSelecting());
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_FALSE(child<QPushButton>(view, "deleteSelected")->isEnabled());
    EXPECT_EQ(child<QPushButton>(view, "deleteSelected")->text(), "删除");

    view.selectAll();
    // Selecting all takes packages as well as banks, each package under its prefixed id.
    EXPECT_EQ(view.selectedIDs(), (QSet<QString>{"b", "c", "pkg:p2"}));
    child<QPushButton>(view, "done")->click();
    EXPECT_FALSE(view.isSelecting());
    EXPECT_TRUE(view.selectedIDs().isEmpty());

    // A row's own delete: cancelled changes nothing.
    presenter.answers.push_back(1);
    // The last row is bank c, as the question's text below confirms. The menu's first action is
    // the row's own delete, and it works outside selection mode.
    const LibraryRow row = view.libraryList()->rows().last();
    std::unique_ptr<QMenu> menu(view.libraryList()->contextMenu(row, &view));
    menu->actions()[0]->trigger();
    EXPECT_EQ(presenter.questions.last().message, "删除整个题库「新闻」？");
    EXPECT_EQ(view.library().collections.size(), 2);
}

TEST_F(BankViewTest, NothingIsImportedOrDeletedWhileTheDataRootMoves)
{
    store().save(makeBank("a", "古诗", 3));
    BankView view(*app, presenter);
    const QString file = writeFile("散文.json", R"(["第一段", "第二段"])");
    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::moving);

    view.importFiles({file});
    EXPECT_EQ(view.message(), AppActivity::dataMovingMessage);
    // The import is refused before any worker starts, so the store can be checked straight away
    // without waiting for a signal.
    EXPECT_EQ(store().list().size(), 1);

    view.setSelecting(true);
    view.setSelectedIDs({"a"});
    // The answer that would confirm the deletion is ready. If the bank survives, it is because the
    // page refused, not because a question was cancelled.
    presenter.answers.push_back(0);
    child<QPushButton>(view, "deleteSelected")->click();
    EXPECT_EQ(view.message(), AppActivity::dataMovingMessage);
    EXPECT_EQ(store().list().size(), 1);

    AppActivity::of(*app).setStorageStage(AppActivity::StorageStage::idle);
    // The refusal leaves the page with the move.
    EXPECT_EQ(view.message(), std::nullopt);
    QSignalSpy imported(&view, &BankView::importFinished);
    // The same file as before, now let through. The store goes from 1 bank to 2, which shows that
    // the refusal left nothing behind that blocks a later import.
    view.importFiles({file});
    ASSERT_TRUE(imported.wait(10000));
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_EQ(store().list().size(), 2);
}

TEST_F(BankViewTest, AnImportHoldsTheDataRootUntilItsWorkerEndsEvenWithoutItsPage)
{
    AppActivity &activity = AppActivity::of(*app);
    // Held by a pointer so that the test can destroy the page in the middle of its import.
    auto view = std::make_unique<BankView>(*app, presenter);
    view->importFiles({writeFile("散文.json", R"(["第一段", "第二段"])")});
    // From the start of the import, not from when the page hears of it.
    EXPECT_TRUE(activity.isImportingBanks());
    EXPECT_EQ(activity.dataWriteRefusal(), AppActivity::bankImportRunningMessage);
    // Renaming the user is refused by the application state itself, not by the page. The worker is
    // writing under that user's folder, so the folder must stay as it is until the import ends.
    EXPECT_THROW(app->renameUser(*app->config().currentUser, QStringLiteral("新名")), std::exception);

    // The page goes away; the worker still writes the bank, and the claim
    // ends only with it.
    view.reset();
    // The claim on the data outlives the page. Waiting for it to end, and not for a signal of the
    // page, is the only way to know that the worker is done.
    ASSERT_TRUE(waitUntil([&] { return !activity.isImportingBanks(); }, 20000));
    EXPECT_EQ(store().list().size(), 1);
    EXPECT_EQ(activity.dataWriteRefusal(), std::nullopt);
}

TEST_F(BankViewTest, OpenBankRenameAndDeleteTexts)
{
    BankCollection bank = makeBank("a", "古诗", 3);
    // Only the second text has audio, so a sample player in the detail further down can come from
    // this text alone.
    bank.items[1].audio = QStringLiteral("https://example.org/1.mp3");
    store().save(bank);
    BankView view(*app, presenter);
    view.open(bank);
    ASSERT_TRUE(view.opened());
    EXPECT_EQ(view.breadcrumb()->countLabel()->text(), "3 条");
    EXPECT_EQ(child<QLabel>(view, "countLine")->text(), "3 条内容 · 可用于「每日朗诵」和「复述练习」");
    auto *name = child<QLineEdit>(view, "nameField");
    auto *save = child<QPushButton>(view, "saveName");
    EXPECT_FALSE(save->isEnabled());

    // Spaces only: disabled, Return changes nothing.
    name->setText(QStringLiteral("  \t "));
    // setText does not emit textEdited, which Qt keeps for edits made by the user. Emitting it by
    // hand is what tells the page that the name was typed.
    emit name->textEdited(name->text());
    EXPECT_FALSE(save->isEnabled());
    // Return does not go through the save button, so the disabled button does not cover it. The
    // rename itself has to turn down a name of spaces only.
    emit name->returnPressed();
    EXPECT_EQ(store().list()[0].name, "古诗");
    // Spaces around are trimmed on save; the field shows the stored name.
    name->setText(QStringLiteral("\u3000唐诗 "));
    emit name->textEdited(name->text());
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(store().list()[0].name, "唐诗");
    EXPECT_EQ(name->text(), "唐诗");

    // Detail of one text, then of several.
    view.setSelectedItemIDs({bank.items[1].id});
    EXPECT_EQ(child<QLabel>(view, "detailTitle")->text(), bank.items[1].title);
    EXPECT_NE(view.findChild<SamplePlayer *>(), nullptr);
    child<QPushButton>(view, "selectAllItems")->click();
    EXPECT_EQ(child<QLabel>(view, "detailHint")->text(), "已选 3 条内容");
    EXPECT_EQ(child<QPushButton>(view, "deleteItems")->text(), "删除所选（3）");

    presenter.answers.push_back(0);
    child<QPushButton>(view, "deleteItems")->click();
    EXPECT_EQ(presenter.questions.last().message, "删除所选的 3 条内容？");
    // Deleting all texts leaves an empty bank that stays stored and open. The counts drop to 0 and
    // there is nothing left to select.
    EXPECT_TRUE(store().list()[0].items.isEmpty());
    EXPECT_TRUE(view.opened());
    EXPECT_EQ(child<QLabel>(view, "countLine")->text(), "0 条内容 · 可用于「每日朗诵」和「复述练习」");
    EXPECT_EQ(view.breadcrumb()->countLabel()->text(), "0 条");
    EXPECT_FALSE(child<QPushButton>(view, "selectAllItems")->isEnabled());

    // The delete key without a selection asks nothing.
    const qsizetype asked = presenter.questions.size();
    QTest::keyClick(child<QListView>(view, "itemList"), Qt::Key_Delete);
    EXPECT_EQ(presenter.questions.size(), asked);

    view.breadcrumb()->rootButton()->click();
    EXPECT_FALSE(view.openID());
    // The library lists the banks' summaries, which followed the rename and
    // the deletion, as does a page made afresh.
    ASSERT_EQ(view.library().collections.size(), 1);
    EXPECT_EQ(view.library().collections[0].name, "唐诗");
    EXPECT_EQ(view.library().collections[0].count, 0);
    EXPECT_EQ(view.libraryList()->rows()[0].subtitle, "0 条");
    // A page made afresh builds its library from the disk. It must agree with the page that did
    // the renaming and deleting.
    BankView fresh(*app, presenter);
    EXPECT_EQ(fresh.library().collections, view.library().collections);
    // The listed summary is compared with one worked out from the full bank, so a summary that had
    // fallen behind the bank's file would show here.
    EXPECT_EQ(fresh.library().collections[0], BankSummary(store().list()[0]));
}

// The detail holds the hand-over buttons of the one text it shows and
// nothing else: switching texts, selecting several or deleting them all
// leaves no button behind that could still send a text away.
TEST_F(BankViewTest, TheDetailKeepsOnlyTheShownTextsButtons)
{
    BankCollection bank = makeBank("a", "古诗", 3);
    store().save(bank);
    FakeMediaPlayerFactory players;
    auto readAloud = ReadAloudSession::create(*app, players.factory());
    auto retell = RetellSession::create(*app, players.factory());
    BankView view(*app, presenter, readAloud, retell);
    view.resize(1000, 700);
    view.show();
    view.open(bank);
    // Counts child buttons whether visible or not, so a button that was merely hidden and not
    // removed is found as well.
    auto buttons = [&view](const char *name) {
        return view.findChildren<QPushButton *>(QString::fromLatin1(name)).size();
    };
    EXPECT_EQ(child<QLabel>(view, "detailHint")->text(), "选择左侧一条内容查看（Ctrl / Shift 可多选）");
    EXPECT_EQ(buttons("toReadAloud"), 0);

    auto *list = child<QListView>(view, "itemList");
    QAbstractItemModel *model = list->model();
    // The last step goes back to row 1, so a text shown before is shown again, and its buttons
    // must not pile up.
    for (int row : {0, 1, 2, 1}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(model->index(row, 0)).center());
        ASSERT_EQ(view.selectedItemIDs(), QSet<QString>{view.listedItems().at(row).id});
        EXPECT_EQ(buttons("toReadAloud"), 1) << row;
        EXPECT_EQ(buttons("toRetell"), 1) << row;
        EXPECT_EQ(view.findChildren<QLabel *>(QStringLiteral("detailTitle")).size(), 1);
        EXPECT_EQ(child<QLabel>(view, "detailTitle")->text(), view.listedItems().at(row).title);
    }

    child<QPushButton>(view, "selectAllItems")->click();
    EXPECT_EQ(child<QLabel>(view, "detailHint")->text(), "已选 3 条内容");
    EXPECT_EQ(buttons("toReadAloud"), 0);
    EXPECT_EQ(buttons("toRetell"), 0);

    presenter.answers.push_back(0);
    child<QPushButton>(view, "deleteItems")->click();
    ASSERT_TRUE(store().list()[0].items.isEmpty());
    EXPECT_EQ(buttons("toReadAloud"), 0);
    EXPECT_EQ(buttons("toRetell"), 0);
    EXPECT_EQ(view.findChildren<QLabel *>(QStringLiteral("detailTitle")).size(), 0);
    // No button was pressed, so neither session may have received a text from the row clicks, the
    // selection of all or the deletion.
    EXPECT_FALSE(readAloud->selected());
    EXPECT_FALSE(retell->source().has_value());
}

// "全选" lets the deletion skip looking every id up; a selection changed
// after it, or a bank changed under it, is looked up again.
TEST_F(BankViewTest, DeletingAfterSelectAllKeepsWhatWasDeselected)
{
    const BankCollection bank = makeBank("a", "古诗", 5);
    store().save(bank);
    BankView view(*app, presenter);
    view.open(bank);
    auto *selectAll = child<QPushButton>(view, "selectAllItems");
    auto *remove = child<QPushButton>(view, "deleteItems");

    selectAll->click();
    EXPECT_EQ(view.selectedItemIDs().size(), 5);
    EXPECT_EQ(child<QListView>(view, "itemList")->selectionModel()->selectedRows().size(), 5);
    // Text 2 is taken out of the full selection. If the deletion still went by "all", it would
    // remove 5 texts; it must remove 4 and leave this one.
    QSet<QString> most = view.selectedItemIDs();
    most.remove(bank.items[2].id);
    view.setSelectedItemIDs(most);
    presenter.answers.push_back(0);
    remove->click();
    ASSERT_EQ(store().list()[0].items.size(), 1);
    EXPECT_EQ(store().list()[0].items[0].id, bank.items[2].id);
    EXPECT_EQ(view.listedItems().size(), 1);

    // Selected whole and renamed, then one text chosen: the choice counts.
    selectAll->click();
    auto *name = child<QLineEdit>(view, "nameField");
    name->setText(QStringLiteral("唐诗"));
    emit name->textEdited(name->text());
    child<QPushButton>(view, "saveName")->click();
    EXPECT_EQ(store().list()[0].name, "唐诗");
    // By now the bank holds this one text, and it is chosen by id after the rename. Deleting it
    // must empty the stored bank, the page's list and the count in the library alike.
    view.setSelectedItemIDs({bank.items[2].id});
    presenter.answers.push_back(0);
    remove->click();
    EXPECT_TRUE(store().list()[0].items.isEmpty());
    EXPECT_TRUE(view.listedItems().isEmpty());
    EXPECT_EQ(view.library().collections[0].count, 0);
}

TEST_F(BankViewTest, SavingFailureShowsMessageAndDropsSelection)
{
    BankCollection bank = makeBank("a", "古诗", 2);
    store().save(bank);
    BankView view(*app, presenter);
    view.open(bank);
    view.setSelectedItemIDs({bank.items[0].id});
    // A bank whose id cannot name a file fails to save.
    BankCollection broken = bank;
    broken.id = QStringLiteral("../x");
    // persist is called directly because the page's own controls keep the id of the bank they
    // opened and could not bring in one like this.
    view.persist(broken);
    ASSERT_TRUE(view.message());
    EXPECT_TRUE(view.message()->startsWith("保存失败："));
    // The view is never shown, so isVisible would be false for every child. isVisibleTo asks
    // whether the label would be seen if the view were.
    EXPECT_TRUE(child<QLabel>(view, "itemsMessage")->isVisibleTo(&view));
}

TEST_F(BankViewTest, SortKeysOrderTheTextsAndKeepTheDetail)
{
    BankCollection bank = makeBank("a", "古诗", 3);
    // 50 characters make the first text the longest of the three, so sorting by length has to move
    // it from the first place to the last.
    bank.items[0].text = QStringLiteral("长").repeated(50);
    store().save(bank);
    BankView view(*app, presenter);
    view.open(bank);
    view.setSelectedItemIDs({bank.items[0].id});
    view.breadcrumb()->sortMenu()->entries()->actions()[2]->trigger(); // 字数
    EXPECT_EQ(view.listedItems().last().id, bank.items[0].id);
    // The selection goes by id and not by row, so the detail still shows the same text after that
    // text has moved to row 2.
    EXPECT_EQ(child<QLabel>(view, "detailTitle")->text(), bank.items[0].title);
    auto *list = child<QListView>(view, "itemList");
    // The list widget's model is checked as well, since it has to follow the same order as
    // listedItems for a click to reach the right text.
    EXPECT_EQ(list->model()->index(2, 0).data(Qt::UserRole).toString(), bank.items[0].id);
}

TEST_F(BankViewTest, HandsTextsToPracticeUnlessBusy)
{
    BankCollection bank = makeBank("a", "古诗", 2);
    store().save(bank);
    FakeMediaPlayerFactory players;
    auto readAloud = ReadAloudSession::create(*app, players.factory());
    auto retell = RetellSession::create(*app, players.factory());
    BankView view(*app, presenter, readAloud, retell);
    view.open(bank);
    // The hand-over puts the text into the session and then moves the sidebar to that practice.
    // The link "bank:a/" followed by the text's id is how the practice later knows where the text
    // came from.
    view.startReadAloud(bank.items[0], bank);
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::readAloud));
    ASSERT_TRUE(readAloud->selected());
    EXPECT_EQ(readAloud->selected()->item.link, "bank:a/" + bank.items[0].id);
    EXPECT_EQ(view.message(), std::nullopt);

    view.startRetell(bank.items[1], bank);
    EXPECT_EQ(app->selection(), SidebarItem::module(ModuleKind::retell));

    // Without sessions the retell hand-over waits in the application state.
    BankView plain(*app, presenter);
    plain.open(bank);
    plain.startRetell(bank.items[0], bank);
    ASSERT_TRUE(app->pendingRetell());
    EXPECT_EQ(app->pendingRetell()->source.link, bank.articleLink(bank.items[0]));
    EXPECT_EQ(app->pendingRetell()->source.passage, bank.items[0].text);
}

TEST_F(BankViewTest, TheTextListSelectsLargeBanksInOneRangeAndFollowsTheUser)
{
    constexpr int count = 5000;
    BankCollection bank = makeBank("big", "大题库", count);
    // One row has a title that looks like markup and the only audio in the bank, so the row checks
    // below can tell it from its neighbours.
    bank.items[3].title = QStringLiteral("<b>粗体</b>");
    bank.items[3].audio = QStringLiteral("https://example.org/3.mp3");
    store().save(bank);
    BankView view(*app, presenter);
    view.resize(1000, 700);
    view.show();
    view.open(bank);
    // A bank this large is read on a worker.
    ASSERT_TRUE(waitUntil([&] { return view.opened() != nullptr; }));
    auto *list = child<QListView>(view, "itemList");
    QAbstractItemModel *model = list->model();
    ASSERT_EQ(model->rowCount(), count);

    // What a row shows, and a title that looks like markup shown as written.
    const QModelIndex third = model->index(3, 0);
    // The model gives the title as display text, the id under UserRole, the character count one
    // above it and whether there is audio two above it. The other tests rely on the id role too.
    EXPECT_EQ(third.data(Qt::DisplayRole).toString(), "<b>粗体</b>");
    EXPECT_EQ(third.data(Qt::UserRole).toString(), bank.items[3].id);
    EXPECT_EQ(third.data(Qt::UserRole + 1).toString(), QStringLiteral("%1 字").arg(characterCount(bank.items[3].text)));
    EXPECT_TRUE(third.data(Qt::UserRole + 2).toBool());
    EXPECT_FALSE(model->index(0, 0).data(Qt::UserRole + 2).toBool());
    EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), bank.items[0].title);
    // Qt shows a tooltip that looks like markup as rich text, so there the title has to be
    // escaped, while the row itself shows it as written.
    const QString tip = third.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("&lt;b&gt;粗体&lt;/b&gt;")) << tip.toStdString();

    // "全选" is one range over the whole list.
    child<QPushButton>(view, "selectAllItems")->click();
    EXPECT_EQ(view.selectedItemIDs().size(), count);
    // One range from row 0 to row 4999 keeps the selection cheap. 5000 ranges of one row each
    // would make every later look at the selection walk through all of them.
    const QItemSelection all = list->selectionModel()->selection();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].top(), 0);
    EXPECT_EQ(all[0].bottom(), count - 1);
    EXPECT_EQ(child<QLabel>(view, "detailHint")->text(), QStringLiteral("已选 %1 条内容").arg(count));
    EXPECT_EQ(child<QPushButton>(view, "deleteItems")->text(), QStringLiteral("删除所选（%1）").arg(count));

    // Scattered ids become one range per run of rows.
    view.setSelectedItemIDs({bank.items[1].id, bank.items[2].id, bank.items[7].id});
    const QItemSelection runs = list->selectionModel()->selection();
    // Rows 1 and 2 touch and become one range, and row 7 stands alone: 3 ids, 2 ranges, in row
    // order.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].top(), 1);
    EXPECT_EQ(runs[0].bottom(), 2);
    EXPECT_EQ(runs[1].top(), 7);

    // A click selects one text and shows it; Ctrl-click adds another.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(model->index(4, 0)).center());
    EXPECT_EQ(view.selectedItemIDs(), QSet<QString>{bank.items[4].id});
    EXPECT_EQ(child<QLabel>(view, "detailTitle")->text(), bank.items[4].title);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(model->index(5, 0)).center());
    EXPECT_EQ(view.selectedItemIDs(), (QSet<QString>{bank.items[4].id, bank.items[5].id}));
    EXPECT_EQ(child<QLabel>(view, "detailHint")->text(), "已选 2 条内容");
    // Select all from the keyboard, through the list itself.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedItemIDs().size(), count);
}

TEST_F(BankViewTest, TheShownTextIsSelectableWithSixPointsBetweenLines)
{
    BankCollection bank = makeBank("a", "古诗", 2);
    bank.items[0].text = QStringLiteral("第一行<i>不是标记</i>\n第二行");
    store().save(bank);
    BankView view(*app, presenter);
    view.open(bank);
    view.setSelectedItemIDs({bank.items[0].id});
    auto *text = child<QTextEdit>(view, "detailText");
    ASSERT_NE(text, nullptr);
    // The text holds tags that must come out as characters. Had it been set as HTML, the plain
    // text would have lost them.
    EXPECT_EQ(text->toPlainText(), bank.items[0].text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(text->font().pixelSize(), 18);
    // Line spacing belongs to each block's format, so every block is looked at. LineDistanceHeight
    // adds the 6 to the line's natural height and does not replace it.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
        EXPECT_EQ(block.blockFormat().lineHeight(), 6);
    }
    // The line break in the text starts a second block, so the loop above really looked at more
    // than one.
    EXPECT_EQ(text->document()->blockCount(), 2);
}

TEST_F(BankViewTest, AOneLineTextOfTwoHundredKilobytesIsLaidOutOncePerWidth)
{
    // An article pasted without line breaks.
    BankCollection bank = makeBank("long", "长行", 2);
    QString line;
    // The length is measured in UTF-8 bytes, where each of these Chinese characters takes 3. The
    // string itself therefore has far fewer than 200,000 characters. It has no line break, so the
    // whole of it is one paragraph to lay out.
    for (int n = 0; line.toUtf8().size() < 200'000; ++n)
        line += QStringLiteral("这是一篇没有换行的长文章，夹着 English 和数字 %1。").arg(n);
    bank.items[1].text = line;
    store().save(bank);
    BankView view(*app, presenter);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.open(bank);
    auto *list = child<QListView>(view, "itemList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    auto *text = view.findChild<ReadingView *>(QStringLiteral("detailText"));
    ASSERT_NE(text, nullptr);
    // The text view grows to the height of its content, so a height above 1000 shows that the long
    // paragraph has been laid out and not only set.
    ASSERT_EVENTUALLY(text->isVisible() && text->height() > 1000);
    deliverPostedEvents();
    // Painting is forced before the layouts are counted, so that a layout put off until painting
    // is counted too.
    text->viewport()->repaint();
    EXPECT_EQ(text->toPlainText(), line);
    // The document must be laid out at exactly the width it is shown in; any other width would
    // mean one more layout still to come.
    EXPECT_EQ(text->document()->textWidth(), text->viewport()->width());
    // Once at its width, and at most once more at the width it had before the
    // detail's scroll bar came.
    EXPECT_LE(text->layoutCount(), 2);

    // The next click shows the short text and lets the long one go.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(child<QLabel>(view, "detailTitle")->text(), bank.items[0].title);
    deliverPostedEvents();
    // The view is looked up again because the earlier pointer may belong to a widget that went
    // away with the long text. It is not touched after the click.
    auto *shown = view.findChild<ReadingView *>(QStringLiteral("detailText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toPlainText(), bank.items[0].text);
}

TEST_F(BankViewTest, AssistiveTechnologySeesTheTextsInViewWithTheirCounts)
{
    constexpr int count = 20'000;
    const BankCollection bank = makeBank("big", "大题库", count);
    store().save(bank);
    BankView view(*app, presenter);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.open(bank);
    // A bank this large is read on a worker first.
    ASSERT_EVENTUALLY(view.opened());
    deliverPostedEvents();
    auto *list = child<QListView>(view, "itemList");
    // Asking for the interface directly works without a screen reader running.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
    // A row without height would make the division below meaningless, so the test stops here in
    // that case.
    ASSERT_GT(rowHeight, 0);
    EXPECT_GT(iface->childCount(), 0);
    // Only rows in view are offered, with one more for a row cut off at the edge. A viewport of
    // 600 pixels with rows of 40 would allow 16 children, not 20,000.
    EXPECT_LE(iface->childCount(), list->viewport()->height() / rowHeight + 1);
    // The child's rectangle is in screen coordinates, while the click below needs a point inside
    // the viewport. That is why the viewport's global origin is subtracted there.
    QAccessibleInterface *first = iface->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), bank.items[0].title);
    EXPECT_EQ(first->text(QAccessible::Description), QStringLiteral("%1 字").arg(characterCount(bank.items[0].text)));
    // A click selects the row it names.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      first->rect().center() - list->viewport()->mapToGlobal(QPoint()));
    EXPECT_EQ(view.selectedItemIDs(), QSet<QString>{bank.items[0].id});
    EXPECT_TRUE(first->state().selected);
}

TEST(BankViewBusyTest, AHandOverWaitsWhileThatPracticeRecords)
{
    SessionHarness h;
    // Recording draws on the loaded sound, so it has to be in place before either session starts.
    h.capture.load(SessionEnvironment::speechWav(QStringLiteral("床前明月光，疑是地上霜。"), 5.0));
    AppState &app = h.makeApp();
    const BankCollection bank = makeBank("a", "古诗", 2);
    BankStore(app.userURL()).save(bank);
    auto readAloud = ReadAloudSession::create(app, h.players.factory());
    auto retell = RetellSession::create(app, h.players.factory());
    FakePresenter presenter;
    BankView view(app, presenter, readAloud, retell);
    view.open(bank);
    // The sidebar is set to the bank page first, so that a refused hand-over can be told from one
    // that moved on to the practice.
    app.setSelection(SidebarItem::bank());

    // Read aloud is recording: its hand-over is refused, the page stays.
    ASSERT_TRUE(readAloud->select(PassageCandidate::fromBank(bank, bank.items[1])));
    runTask(readAloud->start(false));
    ASSERT_TRUE(readAloud->isBusy());
    view.startReadAloud(bank.items[0], bank);
    EXPECT_EQ(view.message(), "每日朗诵正在录音或打分，请先完成");
    EXPECT_EQ(view.findChild<QLabel *>("itemsMessage")->text(), "每日朗诵正在录音或打分，请先完成");
    EXPECT_EQ(app.selection(), SidebarItem::bank());
    // The session holds text 1 while text 0 was offered, so this link shows that the refused
    // hand-over did not replace the text being recorded.
    EXPECT_EQ(readAloud->selected()->item.link, bank.articleLink(bank.items[1]));
    runTask(readAloud->cancel());
    // Read aloud has to be idle again, so that the next refusal can come from the retell session
    // alone.
    ASSERT_FALSE(readAloud->isBusy());

    // Retell is recording: the same for its hand-over.
    ASSERT_TRUE(retell->begin(RetellSource{
        std::nullopt, NewsSource(bank.items[1].title, bank.articleLink(bank.items[1]), bank.items[1].text)}));
    runTask(retell->start());
    ASSERT_TRUE(retell->isBusy());
    view.startRetell(bank.items[0], bank);
    EXPECT_EQ(view.message(), "复述练习正在录音或打分，请先完成");
    EXPECT_EQ(app.selection(), SidebarItem::bank());
    EXPECT_EQ(retell->source()->source.link, bank.articleLink(bank.items[1]));
    runTask(retell->cancel());

    // Idle again: the hand-over goes through and clears the message.
    view.startRetell(bank.items[0], bank);
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_EQ(app.selection(), SidebarItem::module(ModuleKind::retell));
}

// A bank of many texts, or of a few long articles, is read on a worker: the
// click returns at once with the library saying what is being opened, and
// the bank shows once read.
TEST_F(BankViewTest, ALargeBankOpensFromAWorkerWhileTheLibraryShowsItIsOpening)
{
    // With 3 texts this bank is large by size alone. Each text has a sixth of kLargeBankBytes in
    // characters, and at 3 bytes of UTF-8 apiece the three come to one and a half times that
    // constant.
    BankCollection articles = makeBank("articles", "长文", 3, 2);
    for (BankItem &item : articles.items)
        item = BankItem(item.id, item.title, QString(int(BankStore::kLargeBankBytes / 3 / 2), u'文'));
    // The first bank has exactly kLargeBankTexts texts, so the limit itself already counts as
    // large.
    for (const BankCollection &big : {makeBank("big", "大题库", int(BankStore::kLargeBankTexts)), articles}) {
        SCOPED_TRACE(big.name.toStdString());
        store().save(big);
        BankView view(*app, presenter);
        const BankSummary summary = *view.library().collection(big.id);
        // The spy is set up before open, because the read starts inside that call.
        QSignalSpy finished(&view, &BankView::openFinished);
        view.open(summary);
        // Checked without running the event loop in between: the page must be in its opening state
        // by the time open returns, with no bank shown yet.
        ASSERT_TRUE(view.opening());
        EXPECT_EQ(view.opening()->id, big.id);
        EXPECT_FALSE(view.opened());
        // The name and count come from the summary in the library, since the texts themselves have
        // not been read at this point.
        EXPECT_EQ(child<InkLabel>(view, "libraryMessage")->text(),
                  QStringLiteral("正在打开「%1」（%2 条内容）…").arg(big.name).arg(big.items.size()));

        ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
        EXPECT_FALSE(view.opening());
        ASSERT_TRUE(view.opened());
        EXPECT_EQ(*view.opened(), big);
        EXPECT_EQ(view.listedItems().size(), big.items.size());
        EXPECT_EQ(view.breadcrumb()->countLabel()->text(), QStringLiteral("%1 条").arg(big.items.size()));
        EXPECT_EQ(child<InkLabel>(view, "libraryMessage")->text(), QString());
    }
}

// Whatever the learner does while a large bank is read, the read that is no
// longer wanted is dropped: a second bank opened, the bank left, the bank
// deleted, or the page gone.
TEST_F(BankViewTest, AReadOfALargeBankNoLongerWantedIsDropped)
{
    const BankCollection big = makeBank("big", "大题库", int(BankStore::kLargeBankTexts));
    const BankCollection other = makeBank("other", "另一个", int(BankStore::kLargeBankTexts) + 1, 2);
    const BankCollection small = makeBank("small", "小题库", 3, 3);
    // Each case is something the learner does between the start of the read and its answer, with
    // the bank expected to be open afterwards, or none.
    struct Case {
        const char *what;
        std::function<void(BankView &)> meanwhile;
        std::optional<QString> open; // the bank open in the end
    };
    const Case cases[] = {
        {"a small bank opened", [&](BankView &v) { v.open(*v.library().collection("small")); }, "small"},
        {"another large bank opened", [&](BankView &v) { v.open(*v.library().collection("other")); }, "other"},
        {"the same bank clicked again", [&](BankView &v) { v.open(*v.library().collection("big")); }, "big"},
        {"the bank left", [](BankView &v) { v.leaveBank(); }, std::nullopt},
        {"the bank deleted",
         [this](BankView &v) {
             store().remove(QStringLiteral("big"));
             v.reload();
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All three banks are saved anew for each case, so that no case depends on what an earlier
        // one deleted or left.
        for (const BankCollection &b : {big, other, small})
            store().save(b);
        BankView view(*app, presenter);
        QSignalSpy finished(&view, &BankView::openFinished);
        view.open(*view.library().collection(QStringLiteral("big")));
        ASSERT_TRUE(view.opening());
        c.meanwhile(view);
        // Every read started has ended and its answer reached the page.
        pools::background()->waitForDone();
        // waitForDone blocks this thread, so the answers can only be delivered afterwards, while
        // events run. The two rounds of processEvents then let through an event that was posted by
        // another one's handling.
        ASSERT_TRUE(waitUntil([&] { return !view.opening(); }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (c.open) {
            ASSERT_TRUE(view.opened());
            EXPECT_EQ(view.opened()->id, *c.open);
            // The list is compared with the open bank, because an old read coming in late could
            // change one and not the other.
            EXPECT_EQ(view.listedItems().size(), view.opened()->items.size());
        } else {
            EXPECT_FALSE(view.opened());
            EXPECT_FALSE(view.openID());
            EXPECT_EQ(child<InkLabel>(view, "libraryMessage")->text(), QString());
        }
        // Dropping a read is no failure, so nothing is said about it, not even when the bank was
        // deleted under it.
        EXPECT_FALSE(view.message()) << view.message().value_or(QString()).toStdString();
    }

    // The page closed while its read runs: the read ends with nobody to tell.
    store().save(big);
    auto view = std::make_unique<BankView>(*app, presenter);
    view->open(*view->library().collection(QStringLiteral("big")));
    ASSERT_TRUE(view->opening());
    // The page goes first and the worker ends after it. Running the events afterwards lets any
    // answer that was still on its way arrive, which must not touch the page.
    view.reset();
    pools::background()->waitForDone();
    QCoreApplication::processEvents();
}

// A reload of a large open bank (after a failed save, or when a move of the
// data ends) reads it again on a worker: the bank stays as last read until
// then, and a read overtaken by what the learner did is dropped.
TEST_F(BankViewTest, AReloadReadsALargeOpenBankAgainOnAWorker)
{
    const BankCollection big = makeBank("big", "大题库", int(BankStore::kLargeBankTexts));
    // The name and the number of texts both change, so the title field, list and count can each be
    // checked. The new bank is one text short of kLargeBankTexts, yet the reload below still has
    // to go to a worker.
    BankCollection changed = big;
    changed.name = QStringLiteral("改过的大题库");
    changed.items.removeLast();
    // Opens the bank and waits until it is shown, so that each reload below starts from an open
    // bank and not from one still being opened.
    const auto openBig = [&](BankView &view) {
        QSignalSpy finished(&view, &BankView::openFinished);
        view.open(*view.library().collection(QStringLiteral("big")));
        EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
        EXPECT_TRUE(view.opened());
    };

    // Changed on disk behind the page's back: shown once read again.
    store().save(big);
    {
        BankView view(*app, presenter);
        openBig(view);
        store().save(changed);
        QSignalSpy reread(&view, &BankView::rereadFinished);
        view.reload();
        ASSERT_TRUE(view.isRereading());
        ASSERT_TRUE(view.opened());
        // While the file is read again the page keeps the old texts, so the learner never faces an
        // empty bank in between.
        EXPECT_EQ(*view.opened(), big);
        ASSERT_TRUE(reread.count() == 1 || reread.wait(20000));
        EXPECT_FALSE(view.isRereading());
        ASSERT_TRUE(view.opened());
        EXPECT_EQ(*view.opened(), changed);
        EXPECT_EQ(view.listedItems().size(), changed.items.size());
        EXPECT_EQ(child<QLineEdit>(view, "nameField")->text(), changed.name);
        EXPECT_EQ(view.breadcrumb()->countLabel()->text(), QStringLiteral("%1 条").arg(changed.items.size()));
    }

    // Here the bank is told by its name in the end: the old name, the one changed on disk and the
    // one typed by the learner differ, so the name shows which version won.
    struct Case {
        const char *what;
        std::function<void(BankView &)> meanwhile;
        std::optional<QString> name; // the open bank's name in the end
    };
    const Case cases[] = {
        {"the bank left", [](BankView &v) { v.leaveBank(); }, std::nullopt},
        {"the bank renamed and saved",
         [](BankView &v) {
             // The rename comes after the reload began, so its name has to stay. The read that was
             // already running must not bring back the name found on disk.
             v.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("新名字"));
             v.rename();
         },
         QStringLiteral("新名字")},
        {"reloaded again", [](BankView &v) { v.reload(); }, changed.name},
        {"the bank deleted",
         [this](BankView &v) {
             store().remove(QStringLiteral("big"));
             v.reload();
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store().save(big);
        BankView view(*app, presenter);
        openBig(view);
        // The disk differs from what the page shows before the reload starts, so an answer that
        // should have been dropped would show up as the changed name.
        store().save(changed);
        view.reload();
        ASSERT_TRUE(view.isRereading());
        c.meanwhile(view);
        // Every read started has ended and its answer reached the page.
        ASSERT_TRUE(waitUntil([&] { return !view.isRereading(); }, 20000));
        // The page can stop waiting for a read it dropped while the worker is still busy with it.
        // The pool is therefore waited for as well, before the answers are delivered.
        pools::background()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (c.name) {
            ASSERT_TRUE(view.opened());
            EXPECT_EQ(view.opened()->name, *c.name);
            EXPECT_EQ(view.listedItems().size(), view.opened()->items.size());
        } else {
            EXPECT_FALSE(view.opened());
            EXPECT_FALSE(view.openID());
        }
        EXPECT_FALSE(view.message()) << view.message().value_or(QString()).toStdString();
    }

    // A bank file that can no longer be read closes the bank, as it did
    // when the reload read it on the spot.
    store().save(big);
    BankView view(*app, presenter);
    openBig(view);
    {
        QFile file(store().banksFolder() + QStringLiteral("/big.json"));
        // Appending keeps the good document and puts text after it, so the file as a whole is no
        // longer valid JSON. The inner scope closes the file, which flushes the text before the
        // reload reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write("garbage");
    }
    view.reload();
    // The wait is on the page's own state, so the check that the bank is closed runs after the
    // failed read has been answered.
    ASSERT_TRUE(waitUntil([&] { return !view.isRereading(); }, 20000));
    EXPECT_FALSE(view.opened());
    EXPECT_FALSE(view.openID());
}
