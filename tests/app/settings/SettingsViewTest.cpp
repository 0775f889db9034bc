/*
 * Drives the settings window through its public surface and checks which page it shows, what it
 * stores and what it leaves alone. The views share the fixture's state and presenter, and the
 * chosen tab travels through the state's preferences, so a test can set it before the window
 * exists or read it back after the window is gone. Configuration saves are counted once start()
 * has run. The tint test at the end needs no application state, just a palette.
 */
#include "SettingsFixture.h"

#include "settings/SettingsView.h"
#include "state/UiPrefs.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace lark::test {
namespace {

using SettingsViewTest = SettingsTest;

TEST_F(SettingsViewTest, OpensOnGeneralAndKeepsTheChosenTab)
{
    AppState &state = start();
    {
        // The view ends with this scope, so the checks after it read what was stored and not what
        // a widget still holds.
        SettingsView view(state, presenter);
        EXPECT_EQ(view.tags(), (QStringList{"general", "report", "online", "news", "llm", "models", "readAloud",
                                            "retell", "diary"}));
        EXPECT_EQ(view.currentTag(), "general");
        EXPECT_TRUE(view.tabButton("general")->isChecked());
        EXPECT_EQ(view.tabButton("general")->text(), "通用");
        for (const QString &tag : view.tags())
            EXPECT_FALSE(view.tabButton(tag)->icon().isNull()) << tag.toStdString();
        QTest::mouseClick(view.tabButton("news"), Qt::LeftButton);
        EXPECT_EQ(view.currentTag(), "news");
        EXPECT_FALSE(view.tabButton("general")->isChecked());
        EXPECT_TRUE(view.tabButton("news")->isChecked());
        // The checked button and the visible page are separate widgets, so both are compared.
        EXPECT_EQ(view.findChild<QStackedWidget *>()->currentWidget(), view.page("news"));
    }
    EXPECT_EQ(state.prefs().settingsTab(), "news");
    // A new window over the same settings file (a relaunch) opens on it again.
    UiPrefs reread(fx.root() + "/settings.ini");
    // A second prefs object gets the tab through the file, not from the object the view wrote to.
    EXPECT_EQ(reread.settingsTab(), "news");
    SettingsView again(state, presenter);
    EXPECT_EQ(again.currentTag(), "news");
}

TEST_F(SettingsViewTest, AddedPageTakesItsPlaceAndAStoredTagOpensIt)
{
    AppState &state = start();
    // The user switcher stores "users" before the window exists.
    state.prefs().setSettingsTab("users");
    SettingsView view(state, presenter);
    // The fallback is shown but not stored: had it replaced "users" in the preferences, addPage()
    // below would have no reason to open that page.
    EXPECT_EQ(view.currentTag(), "general"); // no such page yet
    auto *users = new QLabel("users page");
    // The last argument is the position: 1 puts the tab between "general" and "report".
    view.addPage("users", users, "用户", "person.2", 1);
    EXPECT_EQ(view.tags(), (QStringList{"general", "users", "report", "online", "news", "llm", "models", "readAloud",
                                        "retell", "diary"}));
    EXPECT_EQ(view.currentTag(), "users");
    EXPECT_EQ(view.page("users"), users);
    EXPECT_FALSE(view.tabButton("users")->icon().isNull());

    // Storing a tag while the window is open moves it there.
    state.prefs().setSettingsTab("online");
    EXPECT_EQ(view.currentTag(), "online");
    state.prefs().setSettingsTab("users");
    EXPECT_EQ(view.currentTag(), "users");
}

TEST_F(SettingsViewTest, OpeningAndBrowsingThePagesWritesNothing)
{
    AppState &state = start();
    // A fractional size would come back altered from a control that rounds it, so a page writing
    // back its own value shows up in the final comparison.
    state.updateConfig([](AppConfig &c) { c.fontSize = 33.5; });
    const AppConfig before = state.config();
    // Taken after the setup's own save, which must not count.
    const int changes = configChanges;
    SettingsView view(state, presenter);
    view.show();
    for (const QString &tag : view.tags())
        QTest::mouseClick(view.tabButton(tag), Qt::LeftButton);
    // A change from elsewhere reaches every page without any writing back.
    state.updateConfig([](AppConfig &c) { c.fontSize = 40.25; });
    // The one extra save is the test's own update to 40.25.
    EXPECT_EQ(configChanges, changes + 1);
    AppConfig expected = before;
    expected.fontSize = 40.25;
    EXPECT_TRUE(state.config() == expected);
}

TEST_F(SettingsViewTest, UnknownStoredTagFallsBackToGeneral)
{
    AppState &state = start();
    state.prefs().setSettingsTab("nonsense");
    SettingsView view(state, presenter);
    EXPECT_EQ(view.currentTag(), "general");
    // Unlike a stored tag met at opening, which may belong to a page added later, selecting an
    // unknown tag also stores "general".
    view.selectTag("also-nonsense");
    EXPECT_EQ(view.currentTag(), "general");
    EXPECT_EQ(state.prefs().settingsTab(), "general");
}

TEST_F(SettingsViewTest, WindowHasItsMinimumSizeAndHidesOnClose)
{
    AppState &state = start();
    SettingsView view(state, presenter);
    EXPECT_EQ(view.minimumSize(), QSize(640, 480));
    EXPECT_EQ(view.sizeHint(), QSize(640, 520));
    // Qt clamps a resize to the minimum size, so 300 by 200 ends as at least 640 by 480.
    view.resize(300, 200);
    EXPECT_GE(view.width(), 640);
    EXPECT_GE(view.height(), 480);
    // Closing only hides: the pages and what they hold survive.
    view.show();
    QWidget *general = view.page("general");
    EXPECT_TRUE(view.close());
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.page("general"), general);
    // The view lives on the stack, so deletion on close would destroy an object that was never
    // allocated with new.
    EXPECT_FALSE(view.testAttribute(Qt::WA_DeleteOnClose));

    // The desktop's close key hides it too.
    view.show();
    auto *closeKey = view.findChild<QShortcut *>("closeSettings");
    ASSERT_NE(closeKey, nullptr);
    EXPECT_EQ(closeKey->key(), QKeySequence(QKeySequence::Close));
    // Emitting the signal directly keeps the test independent of keyboard focus and of the
    // platform's key for closing.
    emit closeKey->activated();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.page("general"), general);
}

} // namespace
} // namespace lark::test

#include "settings/SettingsForm.h"
#include "support/ui/WidgetTestSupport.h"

namespace lark::test {
namespace {

TEST(SettingsFormTint, CaptionsFollowAPaletteChange)
{
    PaletteScope light(lightPalette());
    QLabel *caption = SettingsForm::caption("说明");
    // The caption has no parent widget to delete it, so the test owns it.
    std::unique_ptr<QLabel> owner(caption);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), Theme::color(Tone::secondary, lightPalette()));
    {
        PaletteScope dark(darkPalette());
        EXPECT_EQ(caption->palette().color(QPalette::WindowText), Theme::color(Tone::secondary, darkPalette()));
    }
    // The dark scope has ended, so the new tone is looked up in the light palette again.
    SettingsForm::tint(caption, Tone::record);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), Theme::color(Tone::record, lightPalette()));
}

} // namespace
} // namespace lark::test
