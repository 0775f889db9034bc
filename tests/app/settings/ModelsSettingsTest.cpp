/*
 * Exercises the models settings page: its catalogue filter, download rows, installed rows,
 * deletion, folder choice and mirror fields. Most tests call open() to build a page over a folder
 * of their own, put fake models there with makeModel() and then call app().rescanModels(), after
 * which the open page must follow. Clicks go to the real buttons, questions and file dialogs are
 * answered by the test presenter, and downloads are served by a local file server. Folder sizes
 * and downloads finish later, so those tests wait for them.
 */
#include "SettingsFixture.h"

#include "models/ModelDownloader.h"
#include "settings/CatalogModelRow.h"
#include "settings/InstalledModelRow.h"
#include "settings/ModelsSettings.h"
#include "settings/PathRow.h"
#include "settings/TappableHeader.h"
#include "state/ModelFolderSizes.h"
#include "state/SpeechModelDownloads.h"
#include "support/EventWait.h"
#include "support/FileTestServer.h"
#include "util/ByteSize.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace lark::test {
namespace {

using Category = ModelsSettings::ModelCategory;

// A folder the scan takes for a streaming CTC model, of a known size.
void makeModel(const QString &dir)
{
    QDir().mkpath(dir);
    // These two files are the whole layout. The installed-row test expects the scan to report it
    // as zipformer2Ctc.
    QFile onnx(dir + QStringLiteral("/model.int8.onnx"));
    ASSERT_TRUE(onnx.open(QIODevice::WriteOnly));
    // 2500 bytes here and 100 in tokens.txt make the 2600 bytes that the installed-row test
    // expects as the folder size.
    onnx.write(QByteArray(2500, 'm'));
    QFile tokens(dir + QStringLiteral("/tokens.txt"));
    ASSERT_TRUE(tokens.open(QIODevice::WriteOnly));
    tokens.write(QByteArray(100, 't'));
}

QString name(const QList<CatalogModel> &list, int i)
{
    return list.at(i).name;
}

class ModelsSettingsTest : public SettingsTest {
protected:
    std::unique_ptr<ModelsSettings> page;
    QStringList revealed;

    // A page over a models folder of the test's own.
    ModelsSettings &open(const QString &modelsFolder)
    {
        AppConfig config = fx.configFor(WindowFixture::Start::oneUser);
        config.storageDirectory.reset();
        config.modelsDirectory = modelsFolder;
        // The folder exists before the application is made, but it is still empty unless a test
        // filled it earlier. Models added after open() need a rescan to appear.
        QDir().mkpath(modelsFolder);
        AppState &state = fx.makeApp(config);
        page = std::make_unique<ModelsSettings>(state, presenter);
        page->setRevealer([this](const QString &path) { revealed.append(path); });
        // Tall enough that every row can be clicked where it is.
        page->resize(640, 2600);
        return *page;
    }
    // Joins the path below the fixture's root and creates nothing; open() and makeModel() create
    // the directories.
    QString folder(const QString &relative) const { return QDir(fx.root()).filePath(relative); }

    // Keeps the order of the given rows, so a comparison with the catalogue also checks their
    // order.
    static QStringList names(const QList<CatalogModelRow *> &rows)
    {
        QStringList out;
        for (CatalogModelRow *r : rows)
            out.append(r->model().name);
        return out;
    }
    // Walks the catalogue, so it tells which rows are visible but not in what order the page lists
    // them. isVisibleTo() also counts hidden parents up to the page, so the downloadable section
    // must be open.
    static QStringList visibleNames(ModelsSettings &p)
    {
        QStringList out;
        for (const CatalogModel &m : ModelCatalog::recommended())
            if (p.catalogueRow(m.name)->isVisibleTo(&p))
                out.append(m.name);
        return out;
    }
    // The picker's buttons are addressed by position, so this relies on them following the order
    // of categories().
    static QAbstractButton *segment(ModelsSettings &p, Category c)
    {
        return p.categoryPicker()->button(int(ModelsSettings::categories().indexOf(c)));
    }

    // The page works on a state that belongs to fx, so it must go first. Member order would see to
    // that as well, but the explicit reset also places its destruction before settle().
    ~ModelsSettingsTest() override
    {
        page.reset();
        settle();
    }
};

// Uses static functions and so needs neither a page nor an application. The 11 streaming and 3
// offline entries make up the 14 in all, while the one CTC entry is counted among the offline ones
// too.
TEST(ModelCategories, LabelsAndTheEntriesEachLists)
{
    struct Case {
        Category category;
        const char *label;
        int count;
    };
    const Case cases[] = {
        {Category::all, "全部", 14},
        {Category::streaming, "流式", 11},
        {Category::offline, "离线", 3},
        {Category::ctc, "CTC 打分", 1},
    };
    ASSERT_EQ(ModelsSettings::categories().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(ModelsSettings::categories().at(i), c.category);
        EXPECT_EQ(ModelsSettings::label(c.category), QString::fromUtf8(c.label));
        // Label and category must convert both ways without loss.
        EXPECT_EQ(ModelsSettings::categoryFromLabel(QString::fromUtf8(c.label)), c.category);
        EXPECT_EQ(ModelsSettings::catalogue(c.category).size(), c.count) << c.label;
    }
    // Near misses: nothing, a trailing space, lower case, part of a label and an English word.
    // Only an exact label may give a category.
    for (const char *other : {"", "全部 ", "ctc 打分", "CTC", "all"})
        EXPECT_FALSE(ModelsSettings::categoryFromLabel(QString::fromUtf8(other))) << other;

    // "全部" keeps the catalogue's order; the kinds decide the rest.
    const QList<CatalogModel> all = ModelsSettings::catalogue(Category::all);
    EXPECT_EQ(all, ModelCatalog::recommended());
    for (const CatalogModel &m : ModelsSettings::catalogue(Category::streaming))
        EXPECT_TRUE(m.kind == ASRModelKind::paraformer || m.kind == ASRModelKind::zipformerTransducer
                    || m.kind == ASRModelKind::zipformer2Ctc)
            << m.name.toStdString();
    const QList<CatalogModel> offline = ModelsSettings::catalogue(Category::offline);
    EXPECT_EQ(offline.at(0).kind, ASRModelKind::fireRedAsr);
    EXPECT_EQ(offline.at(1).kind, ASRModelKind::fireRedAsrCtc);
    EXPECT_EQ(offline.at(2).kind, ASRModelKind::qwen3Asr);
    const QList<CatalogModel> ctc = ModelsSettings::catalogue(Category::ctc);
    // The CTC list repeats the second offline entry and adds none of its own.
    EXPECT_EQ(name(ctc, 0), name(offline, 1));
    // The small streaming CTC model is not the one CTC scoring needs.
    for (const CatalogModel &m : ModelsSettings::catalogue(Category::streaming))
        EXPECT_NE(m.kind, ASRModelKind::fireRedAsrCtc);
}

TEST_F(ModelsSettingsTest, SectionsStartClosedAndAnEmptyFolderSaysSo)
{
    ModelsSettings &p = open(folder(QStringLiteral("no-models")));
    // isVisible() needs the page itself to be shown, unlike the isHidden() and isVisibleTo()
    // checks used elsewhere.
    p.show();
    EXPECT_EQ(p.installedHeader()->text(), QStringLiteral("已安装（0）"));
    EXPECT_EQ(p.downloadableHeader()->text(), QStringLiteral("可下载"));
    EXPECT_FALSE(p.installedSection()->isVisible());
    EXPECT_FALSE(p.downloadableSection()->isVisible());

    // The header works as a toggle: this click opens the section and the same click further down
    // closes it.
    QTest::mouseClick(p.installedHeader(), Qt::LeftButton);
    EXPECT_TRUE(p.installedSection()->isVisible());
    EXPECT_TRUE(p.installedEmptyText()->isVisible());
    EXPECT_EQ(p.installedEmptyText()->text(), QStringLiteral("还没有安装模型，从下面下载一个。"));
    EXPECT_TRUE(p.installedRows().isEmpty());
    QTest::mouseClick(p.installedHeader(), Qt::LeftButton);
    EXPECT_FALSE(p.installedSection()->isVisible());

    // A model appears: the count follows, the empty text goes.
    makeModel(folder(QStringLiteral("no-models/fresh")));
    app().rescanModels();
    EXPECT_EQ(p.installedHeader()->text(), QStringLiteral("已安装（1）"));
    // The section is closed again here, so isVisible() would be false in any case. isHidden()
    // proves that the text itself was switched off.
    EXPECT_TRUE(p.installedEmptyText()->isHidden());
    ASSERT_EQ(p.installedRows().size(), 1);
    EXPECT_EQ(p.installedRows().front()->model().name, QStringLiteral("fresh"));
}

TEST_F(ModelsSettingsTest, ThePickerFiltersTheCatalogueInItsOrder)
{
    ModelsSettings &p = open(folder(QStringLiteral("test-models")));
    p.show();
    // Rows in a closed section do not count as visible, so the section is opened before the filter
    // is checked.
    QTest::mouseClick(p.downloadableHeader(), Qt::LeftButton);
    ASSERT_TRUE(p.downloadableSection()->isVisible());
    EXPECT_EQ(p.category(), Category::all);
    for (Category c : ModelsSettings::categories()) {
        QTest::mouseClick(segment(p, c), Qt::LeftButton);
        EXPECT_EQ(p.category(), c);
        QStringList expected;
        for (const CatalogModel &m : ModelsSettings::catalogue(c))
            expected.append(m.name);
        // Two views of one filter: the first reads the visibility of the row widgets, the second
        // the page's own list with its order. For the offline category both must give the same
        // three names.
        EXPECT_EQ(visibleNames(p), expected) << ModelsSettings::label(c).toStdString();
        EXPECT_EQ(names(p.shownCatalogueRows()), expected);
    }
    // Row texts: kind · MB · note.
    const CatalogModel &first = ModelCatalog::recommended().front();
    EXPECT_EQ(p.catalogueRow(first.name)->detailText(),
              asrModelKind::displayName(first.kind) + QStringLiteral(" · 126 MB · ") + first.note);
}

TEST_F(ModelsSettingsTest, RowStatesWhileADownloadRunsAndAfterItsCancel)
{
    FileTestServer server;
    const CatalogModel &running = ModelCatalog::recommended().at(0);
    const CatalogModel &installed = ModelCatalog::recommended().at(11); // the small streaming CTC model
    const CatalogModel &other = ModelCatalog::recommended().at(12);
    ModelsSettings &p = open(folder(QStringLiteral("test-models")));
    // The folder carries the catalogue entry's name, and that is what makes its row count as
    // installed.
    makeModel(folder(QStringLiteral("test-models/")) + installed.name);
    app().rescanModels();
    // The mirror is a prefix put before the full address, so the server sees "/" followed by the
    // original URL. The archive path below is built the same way.
    app().updateConfig([&](AppConfig &c) { c.downloadMirror = server.baseUrl() + QStringLiteral("/"); });
    // The archive sends a little, then stays quiet until cancelled.
    const std::string archive = ("/" + running.url().toString()).toStdString();
    server.addFile(archive, QByteArray(200000, 'a'));
    // 20000 of 200000 bytes arrive, a tenth of the archive, so the bar can leave 0 while the
    // download cannot finish.
    server.queue(archive, {.cutAfter = 20000, .held = true});
    // Should the download try again, the wait is long enough that no second attempt disturbs the
    // states checked below.
    p.downloads().downloader().setRetryWait([](double) { return 600000; });
    p.show();
    QTest::mouseClick(p.downloadableHeader(), Qt::LeftButton);

    EXPECT_EQ(p.catalogueRow(installed.name)->state(), CatalogModelRow::State::installed);
    EXPECT_TRUE(p.catalogueRow(installed.name)->installedLabel()->isVisible());
    EXPECT_EQ(p.catalogueRow(installed.name)->installedLabel()->text(), QStringLiteral("已安装"));
    ASSERT_TRUE(p.catalogueRow(running.name)->downloadButton()->isEnabled());

    QTest::mouseClick(p.catalogueRow(running.name)->downloadButton(), Qt::LeftButton);
    CatalogModelRow *row = p.catalogueRow(running.name);
    // If the start failed, the message shows the application's last error in place of a bare
    // mismatch.
    ASSERT_EQ(p.downloads().downloading(), running.name) << app().lastError().value_or(QString()).toStdString();
    EXPECT_EQ(row->state(), CatalogModelRow::State::downloading);
    EXPECT_TRUE(row->progressBar()->isVisible());
    EXPECT_EQ(row->progressBar()->width(), 80);
    EXPECT_TRUE(row->cancelButton()->isVisible());
    EXPECT_EQ(row->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_FALSE(row->downloadButton()->isVisible());
    // One download at a time: while it runs, other entries keep their button but cannot start.
    EXPECT_FALSE(p.catalogueRow(other.name)->downloadButton()->isEnabled());
    EXPECT_EQ(p.catalogueRow(installed.name)->state(), CatalogModelRow::State::installed);
    // The bytes arrive through the event loop, so the bar's value has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return row->progressBar()->value() > 0; }));

    // Hidden by the filter and shown again, the row still shows the download.
    QTest::mouseClick(segment(p, Category::offline), Qt::LeftButton);
    EXPECT_FALSE(row->isVisibleTo(&p));
    QTest::mouseClick(segment(p, Category::all), Qt::LeftButton);
    EXPECT_TRUE(row->progressBar()->isVisible());

    QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !p.downloads().downloading(); }));
    // After the cancel the entry is offered again as before, other entries are released, and no
    // error is recorded.
    EXPECT_EQ(row->state(), CatalogModelRow::State::download);
    EXPECT_TRUE(row->downloadButton()->isVisible());
    EXPECT_TRUE(row->downloadButton()->isEnabled());
    EXPECT_TRUE(p.catalogueRow(other.name)->downloadButton()->isEnabled());
    EXPECT_FALSE(row->progressBar()->isVisible());
    EXPECT_FALSE(app().lastError());
}

TEST_F(ModelsSettingsTest, TheRetryNoteShowsUnderItsEntryWhileTheBarRuns)
{
    FileTestServer server;
    const CatalogModel &entry = ModelCatalog::recommended().at(0);
    ModelsSettings &p = open(folder(QStringLiteral("test-models")));
    app().updateConfig([&](AppConfig &c) { c.downloadMirror = server.baseUrl() + QStringLiteral("/"); });
    const std::string archive = ("/" + entry.url().toString()).toStdString();
    // Two refusals in a row lead to a second retry, the one whose note is checked.
    server.queue(archive, {.status = 503});
    server.queue(archive, {.status = 503});
    // A wait below 3 seconds is cut to 1 and a longer one becomes very long. The first retry thus
    // comes at once while the second stays pending, which keeps its note on screen for the layout
    // checks. This relies on the second wait being at least 3 seconds.
    p.downloads().downloader().setRetryWait([](double seconds) { return seconds < 3 ? 1 : 600000; });
    p.show();
    QTest::mouseClick(p.downloadableHeader(), Qt::LeftButton);
    p.downloads().download(entry);
    CatalogModelRow *row = p.catalogueRow(entry.name);
    // The note of the first retry may appear before this one, so the condition also waits for the
    // 2.
    ASSERT_TRUE(waitUntil([&] { return row->noteLabel()->isVisible() && row->noteLabel()->text().contains(u'2'); }));
    EXPECT_EQ(row->noteLabel()->text(), QStringLiteral("网络中断，重试 2/5…"));
    // At the settings window's width the note takes no room from the name
    // and the description: under them, the name is whole and the
    // description keeps the width of its column.
    p.resize(640 - 2 * 20, 600);
    auto *name = row->findChild<QWidget *>(QStringLiteral("catalogName"));
    auto *detail = row->findChild<QLabel *>(QStringLiteral("catalogDetail"));
    ASSERT_TRUE(name && detail);
    // The new size reaches the row through later layout passes, so the width is polled until the
    // whole name fits.
    ASSERT_TRUE(waitUntil([&] { return name->width() >= name->fontMetrics().horizontalAdvance(entry.name); }));
    EXPECT_EQ(detail->width(), name->width());
    EXPECT_EQ(row->noteLabel()->x(), detail->x());
    EXPECT_GT(row->noteLabel()->y(), detail->y());
    // The bar's corner is converted to the row's coordinates, since the two widgets may have
    // different parents. The note must end to the left of it.
    EXPECT_LT(row->noteLabel()->geometry().right(), row->progressBar()->mapTo(row, QPoint(0, 0)).x());
    QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !p.downloads().downloading(); }));
    EXPECT_FALSE(row->noteLabel()->isVisible());
    EXPECT_FALSE(app().lastError());
}

TEST_F(ModelsSettingsTest, InstalledRowsShowKindSizeAndRevealTheirFolder)
{
    ModelsSettings &p = open(folder(QStringLiteral("test-models")));
    makeModel(folder(QStringLiteral("test-models/alpha")));
    makeModel(folder(QStringLiteral("test-models/beta")));
    app().rescanModels();
    ASSERT_EQ(p.installedRows().size(), 2);
    // The folders were created as alpha and beta, and the page is expected to list them in that
    // order.
    InstalledModelRow *alpha = p.installedRows().at(0);
    EXPECT_EQ(alpha->model().name, QStringLiteral("alpha"));
    // Sizes are worked out after the rows appear, so the detail text is complete only once loading
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !p.folderSizes().isLoading(); }));
    EXPECT_EQ(alpha->detailText(),
              asrModelKind::displayName(ASRModelKind::zipformer2Ctc) + QStringLiteral(" · ") + byteSize::text(2600));
    EXPECT_EQ(alpha->revealButton()->toolTip(), QStringLiteral("在文件管理器中显示"));
    EXPECT_EQ(alpha->revealButton()->accessibleName(), QStringLiteral("在文件管理器中显示 alpha"));
    EXPECT_EQ(alpha->trashButton()->toolTip(), QStringLiteral("删除"));
    EXPECT_EQ(alpha->trashButton()->accessibleName(), QStringLiteral("删除 alpha"));
    QTest::mouseClick(alpha->revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList{alpha->model().directory});
}

TEST_F(ModelsSettingsTest, TrashIsOffForTheModelsFolderItselfAndWhilePractising)
{
    const QString root = folder(QStringLiteral("test-models"));
    ModelsSettings &p = open(root);
    // Puts model files directly into the models folder, so the folder is a model itself and
    // contains another one. Deleting it would take inner along.
    makeModel(root);
    makeModel(root + QStringLiteral("/inner"));
    app().rescanModels();
    ASSERT_EQ(p.installedRows().size(), 2);
    InstalledModelRow *inner = nullptr, *self = nullptr;
    // The conditional picks which of the two pointers is assigned, so the test does not depend on
    // the order of the rows.
    for (InstalledModelRow *row : p.installedRows())
        (row->model().name == QStringLiteral("inner") ? inner : self) = row;
    ASSERT_TRUE(inner && self);
    EXPECT_FALSE(self->trashButton()->isEnabled());
    EXPECT_TRUE(inner->trashButton()->isEnabled());

    bool busy = true;
    // While the predicate returns true deletion is off for both rows, but showing a folder stays
    // possible.
    app().setIsBusy([&] { return busy; });
    EXPECT_FALSE(inner->trashButton()->isEnabled());
    EXPECT_FALSE(self->trashButton()->isEnabled());
    EXPECT_TRUE(inner->revealButton()->isEnabled());
    EXPECT_TRUE(self->revealButton()->isEnabled());
    busy = false;
    // Changing the variable tells the page nothing. Setting the predicate again is the step after
    // which the buttons must match; the models folder's own row stays locked even then.
    app().setIsBusy([&] { return busy; });
    EXPECT_TRUE(inner->trashButton()->isEnabled());
    EXPECT_FALSE(self->trashButton()->isEnabled());
}

TEST_F(ModelsSettingsTest, DeletingAsksFirstAndOnlyTheDestructiveAnswerDeletes)
{
    const QString root = folder(QStringLiteral("test-models"));
    ModelsSettings &p = open(root);
    makeModel(root + QStringLiteral("/gamma"));
    app().rescanModels();
    ASSERT_EQ(p.installedRows().size(), 1);
    // Held questions stay open until answerPending() is called, so the state between click and
    // answer can be checked.
    presenter.hold = true;
    QTest::mouseClick(p.installedRows().front()->trashButton(), Qt::LeftButton);
    ASSERT_EQ(presenter.questions.size(), 1);
    // q refers into the presenter's list. It is read before the next question is added, because
    // adding one may move the elements.
    const PresenterQuestion &q = presenter.questions.front();
    EXPECT_EQ(q.message, QStringLiteral("删除模型「gamma」？"));
    EXPECT_EQ(q.informativeText, QStringLiteral("会删除这个模型的文件夹，需要时可以重新下载。"));
    ASSERT_EQ(q.buttons.size(), 2);
    EXPECT_EQ(q.buttons.at(0).text, QStringLiteral("删除"));
    EXPECT_EQ(q.buttons.at(0).role, PresenterButton::Role::destructive);
    EXPECT_EQ(q.buttons.at(1).role, PresenterButton::Role::cancel);
    // The page remembers which model the open question is about and forgets it with any answer.
    ASSERT_TRUE(p.pendingDelete());
    EXPECT_EQ(p.pendingDelete()->name, QStringLiteral("gamma"));

    // Dismissed: nothing happens.
    presenter.answerPending(-1);
    EXPECT_FALSE(p.pendingDelete());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/gamma")).isDir());
    EXPECT_EQ(p.installedRows().size(), 1);

    // The row is fetched anew, not kept from before the first question.
    QTest::mouseClick(p.installedRows().front()->trashButton(), Qt::LeftButton);
    // Index 0 is the destructive button. Folder, row and count must all be updated when the call
    // returns.
    presenter.answerPending(0);
    EXPECT_FALSE(p.pendingDelete());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/gamma")));
    EXPECT_TRUE(p.installedRows().isEmpty());
    EXPECT_EQ(p.installedHeader()->text(), QStringLiteral("已安装（0）"));
    EXPECT_FALSE(app().lastError());
}

TEST_F(ModelsSettingsTest, EachDeleteQuestionDeletesTheModelItNamed)
{
    const QString root = folder(QStringLiteral("test-models"));
    ModelsSettings &p = open(root);
    makeModel(root + QStringLiteral("/alpha"));
    makeModel(root + QStringLiteral("/beta"));
    app().rescanModels();
    ASSERT_EQ(p.installedRows().size(), 2);
    presenter.hold = true;
    // Two questions up at once (one from each row), answered oldest first.
    QTest::mouseClick(p.installedRows().at(0)->trashButton(), Qt::LeftButton);
    QTest::mouseClick(p.installedRows().at(1)->trashButton(), Qt::LeftButton);
    ASSERT_EQ(presenter.pending.size(), 2u);
    EXPECT_EQ(presenter.questions.at(0).message, QStringLiteral("删除模型「alpha」？"));
    EXPECT_EQ(presenter.questions.at(1).message, QStringLiteral("删除模型「beta」？"));

    // Confirms the older question, about alpha, although beta was clicked last.
    presenter.answerPending(0);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/alpha")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/beta")).isDir());
    // Answering the older question must not clear what the newer one is still about.
    ASSERT_TRUE(p.pendingDelete());
    EXPECT_EQ(p.pendingDelete()->name, QStringLiteral("beta"));

    // The 1 is the index of the cancel button and not of the second question, which is now the
    // oldest one open. So beta stays.
    presenter.answerPending(1);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/beta")).isDir());
    EXPECT_FALSE(p.pendingDelete());
    ASSERT_EQ(p.installedRows().size(), 1);
    EXPECT_EQ(p.installedRows().front()->model().name, QStringLiteral("beta"));
}

TEST_F(ModelsSettingsTest, ChoosingTheFolderAndRestoringTheDefaultRescanWithoutMoving)
{
    const QString custom = folder(QStringLiteral("test-models"));
    ModelsSettings &p = open(custom);
    makeModel(custom + QStringLiteral("/old-one"));
    app().rescanModels();
    const QString chosen = folder(QStringLiteral("chosen"));
    makeModel(chosen + QStringLiteral("/new-one"));
    // Asking the store with a default AppConfig gives the folder that is used when none is
    // configured, which is where the reset must lead.
    const QString defaultFolder = app().configStore().modelsDirectory(AppConfig());
    makeModel(defaultFolder + QStringLiteral("/default-one"));
    // The reset button is offered while a folder of the user's own is set and goes away once the
    // default is back.
    EXPECT_TRUE(p.folderRow()->resetButton()->isVisibleTo(&p));

    presenter.paths.push_back(chosen);
    QTest::mouseClick(p.folderRow()->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(app().config().modelsDirectory, chosen);
    ASSERT_EQ(p.installedRows().size(), 1);
    EXPECT_EQ(p.installedRows().front()->model().name, QStringLiteral("new-one"));
    // The old model is still in the old folder: changing the setting moves no files. The check
    // after the reset does the same for the chosen folder.
    EXPECT_TRUE(QFileInfo(custom + QStringLiteral("/old-one/tokens.txt")).isFile());
    EXPECT_EQ(p.folderRow()->findChild<QLabel *>(QStringLiteral("pathText"))->toolTip(), chosen);

    QTest::mouseClick(p.folderRow()->resetButton(), Qt::LeftButton);
    // The reset empties the optional and does not store the default path, so the setting keeps
    // following the default.
    EXPECT_FALSE(app().config().modelsDirectory);
    ASSERT_EQ(p.installedRows().size(), 1);
    EXPECT_EQ(p.installedRows().front()->model().name, QStringLiteral("default-one"));
    EXPECT_FALSE(p.folderRow()->resetButton()->isVisibleTo(&p));
    EXPECT_TRUE(QFileInfo(chosen + QStringLiteral("/new-one/tokens.txt")).isFile());
}

TEST_F(ModelsSettingsTest, MirrorEditsAreSavedAsTypedAndFollowOtherChanges)
{
    ModelsSettings &p = open(folder(QStringLiteral("test-models")));
    p.show();
    p.mirrorField()->setFocus();
    // The spaces at both ends must survive: the field stores the text as typed, without trimming.
    QTest::keyClicks(p.mirrorField(), QStringLiteral(" https://proxy.example/ "));
    EXPECT_EQ(app().config().downloadMirror, QStringLiteral(" https://proxy.example/ "));
    // Loads the configuration through the store again, so this checks what was saved and not just
    // the state in memory.
    EXPECT_EQ(app().configStore().load().downloadMirror, QStringLiteral(" https://proxy.example/ "));
    QTest::keyClicks(p.hfMirrorField(), QStringLiteral("hf.example"));
    EXPECT_EQ(app().config().hfMirror, QStringLiteral("hf.example"));
    // Set elsewhere (the setup screen): the unfocused field follows.
    p.mirrorField()->clearFocus();
    p.hfMirrorField()->clearFocus();
    app().updateConfig([](AppConfig &c) { c.hfMirror = QStringLiteral("https://mirror.example"); });
    EXPECT_EQ(p.hfMirrorField()->text(), QStringLiteral("https://mirror.example"));
}

TEST_F(ModelsSettingsTest, TheLocalModelSectionSitsBetweenTheMirrorsAndTheInstalledModels)
{
    AppConfig config = fx.configFor(WindowFixture::Start::oneUser);
    AppState &state = fx.makeApp(config);
    // Created without a parent. It has to become a descendant of the page, since mapTo() below
    // requires that.
    auto *local = new QLabel(QStringLiteral("本地模型内容"));
    ModelsSettings p(state, presenter, local);
    p.resize(640, 900);
    p.show();
    ASSERT_TRUE(local->isVisible());
    // The widgets can have different parents, so their tops are compared in the page's
    // coordinates.
    const int localTop = local->mapTo(&p, QPoint(0, 0)).y();
    EXPECT_GT(localTop, p.hfMirrorField()->mapTo(&p, QPoint(0, 0)).y());
    EXPECT_LT(localTop, p.installedHeader()->mapTo(&p, QPoint(0, 0)).y());
    bool titled = false;
    for (QLabel *label : p.findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("本地 LLM（离线）");
    EXPECT_TRUE(titled);
}

} // namespace
} // namespace lark::test
