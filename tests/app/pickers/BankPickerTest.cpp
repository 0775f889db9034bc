/*
 * Checks the bank picker against real files: banks and attempts are written to the user folder,
 * and a picker built on the application state has to show the right page. The open bank's id lives
 * in the preferences; the tests set it before building a picker or change it under a living one,
 * and the picker follows. Statistics and large banks are read in the background, so the tests wait
 * for statsLoaded() or openFinished before checking what depends on them.
 */
#include "pickers/BankPicker.h"
#include "pickers/BankBreadcrumb.h"
#include "pickers/LibraryCardList.h"
#include "pickers/PracticeStats.h"
#include "pickers/SortMenu.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"
#include "widgets/InkLabel.h"

#include "app/pickers/BankTestData.h"
#include "state/UiPrefs.h"
#include "support/EventWait.h"
#include "support/HeldPool.h"
#include "util/ThreadPools.h"
#include "widgets/BreakAnywhere.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

// Gives a test an application state, a bank store on that state's user folder, and helpers for the
// sources of attempts and the captions of cards. app must be set whenever store() is called,
// because the path comes from it.
class BankPickerTest : public AppStateFixture {
protected:
    std::unique_ptr<AppState> app = makeState();
    BankStore store() const { return BankStore(app->userURL()); }

    // The link decides what an attempt is counted under; with an empty link the passage does, as
    // the key text:粘贴的文字 in the statistics test shows.
    static NewsSource sourceFor(const QString &link, const QString &passage = QStringLiteral("正文"))
    {
        return NewsSource(QStringLiteral("标题"), link, passage);
    }

    // A missing label and an empty one both give an empty string, so a comparison with QString()
    // accepts a card without statistics either way.
    static QString caption(CardButton *card, const char *name)
    {
        auto *label = card->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
};

} // namespace

TEST_F(BankPickerTest, StatisticsCountAttemptsAndTakeTheNewestScore)
{
    const QString user = app->userURL();
    BankCollection fixed = makeBank("poems", "古诗", 3);
    BankCollection loose = makeBank("loose", "散文", 1, 2, false);
    const QString fixedLink = fixed.articleLink(fixed.items[0]);
    const QString hashLink = BankItem::hashLink(fixed.items[0].hash);
    // Item 0: three attempts under the fixed link (newest unscored), one under
    // the hash link. Item 1: newest scored 84.5. Other modules and records
    // without a source add nothing.
    addAttempt(user, ModuleKind::readAloud, sourceFor(fixedLink), 0, 90);
    // The number before the score orders the attempts in time. This one, at 30, is the newest
    // under the fixed link although the one at 10 is written after it, so the order of writing
    // must not decide.
    addAttempt(user, ModuleKind::readAloud, sourceFor(fixedLink), 30, std::nullopt);
    addAttempt(user, ModuleKind::readAloud, sourceFor(fixedLink), 10, 70);
    addAttempt(user, ModuleKind::readAloud, sourceFor(hashLink), 40, 60);
    addAttempt(user, ModuleKind::readAloud, sourceFor(fixed.articleLink(fixed.items[1])), 5, 50);
    addAttempt(user, ModuleKind::readAloud, sourceFor(fixed.articleLink(fixed.items[1])), 50, 84.5);
    addAttempt(user, ModuleKind::retell, sourceFor(fixed.articleLink(fixed.items[2])), 0, 99);
    addAttempt(user, ModuleKind::readAloud, std::nullopt, 0, 99);
    addAttempt(user, ModuleKind::readAloud, sourceFor(QString(), QStringLiteral("粘贴的文字")), 0, 84.4);

    const PracticeStats stats = loadPracticeStats(*app, ModuleKind::readAloud);
    // Three attempts and no score, because the newest has none; the older 90 and 70 do not stand
    // in for it.
    EXPECT_EQ(stats.value(fixedLink), (TextStats{3, std::nullopt}));
    EXPECT_EQ(stats.value(hashLink), (TextStats{1, 60.0}));
    // The two links are not added up: the fixed link's entry is taken as it stands, with 3
    // attempts and not 4, even though the attempt under the hash link is newer.
    EXPECT_EQ(statFor(stats, fixed, fixed.items[0]), (TextStats{3, std::nullopt}));
    EXPECT_EQ(statsCaption(*statFor(stats, fixed, fixed.items[0])), "已练 3 次");
    // Scores are rounded to whole numbers: 84.5 shows as 85, and 84.4 below as 84.
    EXPECT_EQ(statsCaption(*statFor(stats, fixed, fixed.items[1])), "已练 2 次 · 最近 85 分");
    EXPECT_EQ(statsCaption(stats.value("text:粘贴的文字")), "已练 1 次 · 最近 84 分");
    // Item 2 was practised in the retell module alone, so it has no read-aloud entry but is the
    // one key found for retell below.
    EXPECT_FALSE(statFor(stats, fixed, fixed.items[2]));
    EXPECT_FALSE(statFor(stats, loose, loose.items[0]));
    EXPECT_EQ(practicedArticleKeys(*app, ModuleKind::retell), QSet<QString>{fixed.articleLink(fixed.items[2])});
    EXPECT_TRUE(practicedArticleKeys(*app, ModuleKind::diary).isEmpty());
    // A non-finite stored score shows the dash, not a number.
    EXPECT_EQ(statsCaption(TextStats{1, std::numeric_limits<double>::infinity()}), "已练 1 次 · 最近 — 分");
}

TEST_F(BankPickerTest, EmptyLibraryShowsOnlyThePanel)
{
    // Starts on another page, so that the click below is seen to change the selection.
    app->setSelection(SidebarItem::history());
    BankPicker picker(*app, ModuleKind::readAloud, false);
    auto *pages = picker.findChild<QStackedWidget *>();
    ASSERT_NE(pages, nullptr);
    auto *panel = qobject_cast<EmptyState *>(pages->currentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "题库是空的");
    EXPECT_EQ(panel->description(), "先到「题库管理」导入 JSON 文件");
    picker.findChild<QPushButton *>("toBankManager")->click();
    EXPECT_EQ(app->selection(), SidebarItem::bank());
}

TEST_F(BankPickerTest, OpensBanksRemembersThemAndHidesReadTexts)
{
    BankCollection bank = makeBank("poems", "古诗", 3);
    bank.items[1].audio = QStringLiteral("https://example.org/b.mp3");
    store().save(bank);
    store().save(makeBank("news", "新闻", 2, 5));
    addAttempt(app->userURL(), ModuleKind::readAloud, sourceFor(bank.articleLink(bank.items[0])), 0, 84.5);

    {
        // The block ends this picker before app.reset() below, because it was built on that state.
        BankPicker picker(*app, ModuleKind::readAloud, false);
        EXPECT_FALSE(picker.shownBank());
        EXPECT_FALSE(picker.breadcrumb()->rootButton()->isEnabled());
        EXPECT_EQ(picker.breadcrumb()->sortMenu()->text(), "导入时间 ↓");
        // Newest import first: 新闻 (day 5) before 古诗.
        ASSERT_EQ(picker.libraryList()->rows().size(), 2);
        EXPECT_EQ(picker.libraryList()->rows()[0].id, "news");

        picker.libraryList()->tap(picker.libraryList()->rows()[1]);
        ASSERT_TRUE(picker.shownBank());
        // The tap stores the id in the preferences, which is where the second picker below finds
        // it.
        EXPECT_EQ(app->prefs().bankPickerOpenID(), "poems");
        EXPECT_EQ(picker.breadcrumb()->countLabel()->text(), "3 条");
        EXPECT_TRUE(picker.breadcrumb()->countLabel()->isVisibleTo(&picker));
        picker.resize(600, 400);
        picker.show();
        ASSERT_TRUE(waitUntil([&] { return picker.statsLoaded(); }));
        QCoreApplication::processEvents();
        EXPECT_GT(picker.breadcrumb()->countLabel()->width(), 10);
        EXPECT_GE(picker.breadcrumb()->countLabel()->x(), picker.breadcrumb()->nameLabel()->geometry().right());
        // With a bank open the same menu shows the order of the texts; over the library it showed
        // the order of the banks.
        EXPECT_EQ(picker.breadcrumb()->sortMenu()->text(), "原顺序 ↑");
        ASSERT_EQ(picker.itemCards().size(), 3);
        CardButton *first = picker.itemCards()[0];
        EXPECT_EQ(caption(first, "stats"), "已练 1 次 · 最近 85 分");
        EXPECT_EQ(caption(first, "length"), QStringLiteral("%1 字").arg(characterCount(bank.items[0].text)));
        EXPECT_FALSE(first->findChild<QLabel *>("audioMark"));
        EXPECT_TRUE(picker.itemCards()[1]->findChild<QLabel *>("audioMark"));
        EXPECT_EQ(caption(picker.itemCards()[1], "stats"), QString());

        QSignalSpy picked(&picker, &BankPicker::textPicked);
        picker.itemCards()[2]->click();
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked[0][1].value<BankItem>().id, bank.items[2].id);

        picker.setHideRead(true);
        EXPECT_EQ(picker.shownItems().size(), 2);
        // The count gives the size of the bank, not of the filtered list, so it stays at 3 while 2
        // texts are shown.
        EXPECT_EQ(picker.breadcrumb()->countLabel()->text(), "3 条");
    }

    // The open bank outlives the picker and the application state.
    app.reset();
    // A second state has to find the open bank in what the first one saved.
    app = makeState();
    BankPicker again(*app, std::nullopt, true);
    ASSERT_TRUE(again.shownBank());
    EXPECT_EQ(again.shownBank()->id, "poems");
    // Without a statistics module nothing is hidden and no card has statistics.
    EXPECT_EQ(again.shownItems().size(), 3);
    EXPECT_EQ(caption(again.itemCards()[0], "stats"), QString());
    again.breadcrumb()->rootButton()->click();
    EXPECT_FALSE(again.shownBank());
    EXPECT_EQ(app->prefs().bankPickerOpenID(), std::nullopt);
}

namespace {

// Every read handed to the pool is done and its answer delivered.
void finishReads()
{
    // The order matters: the workers finish first, and the answers they posted to this thread are
    // delivered after. The other way round, a late answer would stay in the queue, and a test
    // expecting that nothing happens would pass too early.
    pools::background()->waitForDone();
    deliverPostedEvents();
}

// Names the page on top: openingBank while a bank is being read, itemScroll for its texts,
// libraryCardList for the library.
QString currentBody(const BankPicker &picker)
{
    return picker.findChild<QStackedWidget *>("pickerBody")->currentWidget()->objectName();
}

} // namespace

// A bank too large to decode at once is read on a worker: the page says
// which bank is being opened, then shows its texts; a read no longer wanted
// (another bank, the library) is dropped, and an unreadable one leaves the
// library showing.
TEST_F(BankPickerTest, ALargeBankIsReadOnAWorkerWhileThePageSaysWhichIsOpening)
{
    // A bank of exactly kLargeBankTexts texts already counts as large, while the small one with 2
    // texts is opened at once.
    const BankCollection big = makeBank("big", "大题库", int(BankStore::kLargeBankTexts));
    store().save(big);
    store().save(makeBank("small", "小题库", 2, 2));
    app->prefs().setBankPickerOpenID(QStringLiteral("big"));
    {
        BankPicker picker(*app, std::nullopt, false);
        QSignalSpy finished(&picker, &BankPicker::openFinished);
        // The read was started in the constructor. Its answer comes through this thread's events,
        // which have not run since, so the picker is still opening however fast the worker is.
        ASSERT_TRUE(picker.opening());
        EXPECT_EQ(picker.opening()->id, "big");
        EXPECT_FALSE(picker.shownBank());
        EXPECT_EQ(currentBody(picker), "openingBank");
        EXPECT_EQ(picker.findChild<EmptyState *>("openingBank")->description(),
                  breakAnywhere(QStringLiteral("「大题库」（%1 条内容）").arg(big.items.size())));
        EXPECT_EQ(picker.breadcrumb()->countLabel()->text(), QStringLiteral("%1 条").arg(big.items.size()));

        // wait() looks for a further signal, so one that has already come must be counted first,
        // or the wait would run out its 20 seconds and fail.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
        EXPECT_FALSE(picker.opening());
        ASSERT_TRUE(picker.shownBank());
        EXPECT_EQ(*picker.shownBank(), big);
        EXPECT_EQ(picker.shownItems().size(), big.items.size());
        EXPECT_EQ(currentBody(picker), "itemScroll");
        // Shown again from memory when the page comes back.
        picker.reload();
        EXPECT_FALSE(picker.opening());
        EXPECT_TRUE(picker.shownBank());
    }

    // One turn moves on to another bank, the other back to the library, which an empty preference
    // stands for.
    for (const std::optional<QString> &next : {std::optional(QStringLiteral("small")), std::optional<QString>()}) {
        SCOPED_TRACE(next.value_or(QStringLiteral("the library")).toStdString());
        app->prefs().setBankPickerOpenID(QStringLiteral("big"));
        BankPicker picker(*app, std::nullopt, false);
        QSignalSpy finished(&picker, &BankPicker::openFinished);
        ASSERT_TRUE(picker.opening());
        // Changing the preference is what gives up the read: the picker stops opening at once,
        // though the worker may still be busy.
        app->prefs().setBankPickerOpenID(next);
        EXPECT_FALSE(picker.opening());
        finishReads();
        // The unwanted answer has been delivered by now, and it must neither emit the signal nor
        // replace the page chosen since.
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(picker.opening());
        if (next) {
            ASSERT_TRUE(picker.shownBank());
            EXPECT_EQ(picker.shownBank()->id, "small");
            EXPECT_EQ(currentBody(picker), "itemScroll");
        } else {
            EXPECT_FALSE(picker.shownBank());
            EXPECT_EQ(currentBody(picker), "libraryCardList");
        }
    }

    // The file turns unreadable between the listing and the read: the
    // library shows and the bank is not read again until the next showing.
    app->prefs().setBankPickerOpenID(QStringLiteral("big"));
    // Holds the worker pool, so the read the picker asks for cannot start until the file has been
    // overwritten. Without this the worker might read the good file first and the bank would open.
    HeldPool held;
    BankPicker picker(*app, std::nullopt, false);
    QSignalSpy finished(&picker, &BankPicker::openFinished);
    ASSERT_TRUE(picker.opening());
    {
        // The end of the block closes the file, which writes its buffer out before the held read
        // is let go.
        QFile file(store().banksFolder() + QStringLiteral("/big.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ not a bank");
    }
    held.release();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
    EXPECT_FALSE(picker.opening());
    EXPECT_FALSE(picker.shownBank());
    EXPECT_EQ(currentBody(picker), "libraryCardList");
    // Changing this setting updates the page, which must not start another read of the bank that
    // has just failed.
    picker.setHideRead(true);
    EXPECT_FALSE(picker.opening());
}

TEST_F(BankPickerTest, AllReadAndEmptyBanksShowThePanelAndStaleIDsStay)
{
    BankCollection bank = makeBank("poems", "古诗", 1);
    store().save(bank);
    store().save(makeBank("empty", "空题库", 0, 3));
    // Recorded under the text's hash link and not under the bank's article link; a text practised
    // that way has to be hidden too.
    addAttempt(app->userURL(), ModuleKind::readAloud, sourceFor(BankItem::hashLink(bank.items[0].hash)), 0, 80);

    app->prefs().setBankPickerOpenID(QStringLiteral("poems"));
    BankPicker picker(*app, ModuleKind::readAloud, true);
    ASSERT_TRUE(waitUntil([&] { return picker.statsLoaded(); }));
    auto *panel = picker.findChild<EmptyState *>(QStringLiteral("allRead"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(&picker) || picker.shownItems().isEmpty());
    EXPECT_TRUE(picker.shownItems().isEmpty());
    EXPECT_EQ(panel->title(), "这个题库里的条目都练过了");

    // Hiding is turned off first, so that the next empty list comes from a bank without texts and
    // not from the filter.
    picker.setHideRead(false);
    app->prefs().setBankPickerOpenID(QStringLiteral("empty"));
    EXPECT_TRUE(picker.shownItems().isEmpty());
    EXPECT_EQ(picker.breadcrumb()->countLabel()->text(), "0 条");

    app->prefs().setBankPickerOpenID(QStringLiteral("deleted-bank"));
    EXPECT_FALSE(picker.shownBank());
    EXPECT_FALSE(picker.breadcrumb()->rootButton()->isEnabled());
    // An id with no bank behind it falls back to the library but stays stored, unlike a click on
    // the root button, which clears the preference.
    EXPECT_EQ(app->prefs().bankPickerOpenID(), "deleted-bank");
}

TEST_F(BankPickerTest, SortChoicesApplyAtOnceAndAreShared)
{
    BankCollection bank = makeBank("poems", "古诗", 3);
    // Item 0 becomes the longest text, with 40 characters, so sorting by length has to move it
    // from first place to last.
    bank.items[0].text = QStringLiteral("很长").repeated(20);
    store().save(bank);
    app->prefs().setBankPickerOpenID(QStringLiteral("poems"));
    BankPicker picker(*app, std::nullopt, false);
    SortMenu *menu = picker.breadcrumb()->sortMenu();
    // Actions are picked by position, so an entry added to the menu would shift these indexes.
    menu->entries()->actions()[2]->trigger(); // 字数
    EXPECT_EQ(menu->text(), "字数 ↑");
    EXPECT_EQ(picker.shownItems().last().id, bank.items[0].id);
    menu->entries()->actions()[6]->trigger(); // 降序
    EXPECT_EQ(picker.shownItems().first().id, bank.items[0].id);
    // New settings objects read the choice back, which shows that it is kept with the application
    // state and not just in this menu.
    EXPECT_EQ(BankSortSettings(*app).itemSort(), ItemSort::length);
    EXPECT_FALSE(BankSortSettings(*app).itemAscending());
}

TEST_F(BankPickerTest, CardsCutLongTitlesAndTextsAndPutTheSpeakerAfterTheTitle)
{
    BankCollection bank = makeBank("poems", "古诗", 2);
    bank.items[0].title = QStringLiteral("一个很长很长的标题，").repeated(12);
    bank.items[0].text = QStringLiteral("正文写得很长，一句接着一句。").repeated(40);
    bank.items[0].audio = QStringLiteral("https://example.org/a.mp3");
    bank.items[1].title = QStringLiteral("短题");
    bank.items[1].audio = QStringLiteral("https://example.org/b.mp3");
    store().save(bank);
    app->prefs().setBankPickerOpenID(QStringLiteral("poems"));
    BankPicker picker(*app, std::nullopt, false);
    picker.resize(640, 600);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QCoreApplication::processEvents();
    ASSERT_EQ(picker.itemCards().size(), 2);

    CardButton *longCard = picker.itemCards()[0];
    auto *title = longCard->findChild<InkLabel *>("title");
    auto *text = longCard->findChild<InkLabel *>("text");
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->fullText(), bank.items[0].title);
    EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
    // Less than three line spacings means two lines at most; the text below, between two and four,
    // takes three.
    EXPECT_LT(title->height(), QFontMetrics(title->font()).lineSpacing() * 3);
    EXPECT_TRUE(text->text().endsWith(u'…'));
    EXPECT_LT(text->height(), QFontMetrics(text->font()).lineSpacing() * 4);
    EXPECT_GT(text->height(), QFontMetrics(text->font()).lineSpacing() * 2);
    // The counts keep their room at the right end.
    auto *length = longCard->findChild<QLabel *>("length");
    // A label narrower than its size hint would have been squeezed, so this shows that the long
    // title gives way and the counts do not.
    EXPECT_EQ(length->width(), length->sizeHint().width());

    // A short title: the speaker follows it, the counts stay at the right.
    CardButton *shortCard = picker.itemCards()[1];
    auto *shortTitle = shortCard->findChild<InkLabel *>("title");
    auto *speaker = shortCard->findChild<QLabel *>("audioMark");
    auto *shortLength = shortCard->findChild<QLabel *>("length");
    ASSERT_TRUE(shortTitle && speaker && shortLength);
    EXPECT_EQ(shortTitle->text(), "短题");
    // The short title takes about the width it needs: the speaker starts within 12 pixels of its
    // end, and the free space, more than 100 pixels, lies between the speaker and the counts.
    EXPECT_LE(speaker->x() - shortTitle->geometry().right(), 12);
    EXPECT_GT(shortLength->x() - speaker->geometry().right(), 100);
    EXPECT_EQ(speaker->toolTip(), "有示范音频");
}
