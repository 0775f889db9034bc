// The bank picker's practice statistics come from the shared history read:
// none is read while only the library shows, the read happens off the GUI
// thread when a bank's texts show, and with read texts hidden no text is
// offered until it is known which were read.
#include "pickers/BankPicker.h"
#include "state/HistoryCache.h"
#include "state/UiPrefs.h"
#include "support/EventWait.h"
#include "widgets/CardStyle.h"
#include "widgets/EmptyState.h"

#include "app/pickers/BankTestData.h"

#include <QLabel>
#include <QStackedWidget>

using namespace lark;
using namespace lark::test;

namespace {

class BankPickerStatsTest : public AppStateFixture {
protected:
    std::unique_ptr<AppState> app = makeState();

    void SetUp() override
    {
        const BankCollection bank = makeBank("poems", "古诗", 3);
        BankStore(app->userURL()).save(bank);
        addAttempt(app->userURL(), ModuleKind::readAloud,
                   NewsSource(QStringLiteral("标题"), bank.articleLink(bank.items[0]), QStringLiteral("正文")), 0, 90);
        poems = bank;
    }

    static QWidget *body(BankPicker &picker)
    {
        return picker.findChild<QStackedWidget *>(QStringLiteral("pickerBody"))->currentWidget();
    }

    BankCollection poems;
};

} // namespace

TEST_F(BankPickerStatsTest, NothingIsReadForTheLibraryAndOneReadServesTheOpenBank)
{
    BankPicker picker(*app, ModuleKind::readAloud, false);
    picker.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker.shownBank());
    EXPECT_EQ(HistoryCache::of(*app).readsStarted(), 0);

    // Opening the bank shows its texts at once; the statistics follow.
    app->prefs().setBankPickerOpenID(poems.id);
    ASSERT_TRUE(picker.shownBank());
    EXPECT_EQ(picker.shownItems().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return picker.statsLoaded(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(picker.itemCards().size(), 3);
    auto *stats = picker.itemCards()[0]->findChild<QLabel *>(QStringLiteral("stats"));
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->text(), "已练 1 次 · 最近 90 分");

    // Shown again with nothing changed: the same read serves.
    picker.hide();
    picker.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.statsLoaded());
    EXPECT_EQ(HistoryCache::of(*app).readsStarted(), 1);
}

TEST_F(BankPickerStatsTest, WithReadTextsHiddenNoTextIsOfferedUntilTheReadIsIn)
{
    app->prefs().setBankPickerOpenID(poems.id);
    BankPicker picker(*app, ModuleKind::readAloud, true);
    EXPECT_FALSE(picker.statsLoaded());
    EXPECT_TRUE(picker.shownItems().isEmpty());
    auto *loading = qobject_cast<EmptyState *>(body(picker));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->objectName(), "loadingStats");
    EXPECT_EQ(loading->title(), "正在读取练习记录…");

    ASSERT_TRUE(waitUntil([&] { return picker.statsLoaded(); }));
    EXPECT_EQ(picker.shownItems().size(), 2); // the read one stays hidden
    EXPECT_NE(body(picker), loading);
}
