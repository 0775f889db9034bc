// The shortcut widgets against the real application state: the recorder
// saves what it records, and buttons follow the configuration at once.
#include "app/state/AppStateFixture.h"
#include "shortcuts/AppShortcut.h"
#include "shortcuts/ShortcutRecorder.h"

#include "storage/ConfigStore.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lark;

namespace {

class ShortcutSettingsTest : public lark::test::AppStateFixture {
protected:
    void SetUp() override
    {
        // The state exists before any widget is bound to it, and starts from an empty folder,
        // hence with defaults.
        app = makeState();
        layout = new QVBoxLayout(&window);
    }
    // Called once the test has filled the layout, so the window is complete when it becomes
    // active.
    void showWindow()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Loads from disk with a new store, so it proves what was written and not what the running
    // state holds.
    ShortcutConfig saved() const { return ConfigStore(configDir()).load().shortcuts; }

    // Declared before the window: members are destroyed in reverse order, so the widgets bound to
    // the state go before the state does.
    std::unique_ptr<AppState> app;
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

} // namespace

TEST_F(ShortcutSettingsTest, RecorderSavesEachEditAndFollowsRestoredDefaults)
{
    auto *record = new ShortcutRecorder;
    auto *cancel = new ShortcutRecorder;
    record->bind(*app, &ShortcutConfig::record);
    cancel->bind(*app, &ShortcutConfig::cancel);
    layout->addWidget(record);
    layout->addWidget(cancel);
    auto *other = new QPushButton(QStringLiteral("别处"));
    layout->addWidget(other);
    showWindow();
    // Both recorders use the same object names inside, so the search starts at each recorder and
    // not at the window.
    auto *recordButton = record->findChild<QPushButton *>(QStringLiteral("shortcutButton"));
    auto *cancelButton = cancel->findChild<QPushButton *>(QStringLiteral("shortcutButton"));
    EXPECT_EQ(recordButton->text(), QStringLiteral("空格"));
    EXPECT_EQ(cancelButton->text(), QStringLiteral("未设置"));

    QTest::mouseClick(recordButton, Qt::LeftButton);
    QTest::keyClick(other, Qt::Key_R, Qt::ControlModifier);
    const KeyShortcut ctrlR(QStringLiteral("r"), true, false, false, false);
    EXPECT_EQ(app->config().shortcuts.record, ctrlR);
    EXPECT_EQ(saved().record, ctrlR) << "saved at once";

    QTest::mouseClick(cancelButton, Qt::LeftButton);
    QTest::keyClick(other, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(saved().cancel, KeyShortcut(QStringLiteral("escape"), true, false, false, false));
    EXPECT_EQ(saved().record, ctrlR) << "one action's edit leaves the other";

    // "恢复默认" elsewhere in the settings.
    AppConfig config = app->config();
    config.shortcuts = ShortcutConfig();
    // Neither recorder is told directly; both must pick up the change from the state.
    app->setConfig(config);
    EXPECT_EQ(recordButton->text(), QStringLiteral("空格"));
    EXPECT_EQ(cancelButton->text(), QStringLiteral("未设置"));
}

TEST_F(ShortcutSettingsTest, ButtonsFollowTheConfiguration)
{
    auto *start = new QPushButton(QStringLiteral("开始朗读"));
    auto *notesStart = new QPushButton(QStringLiteral("开始口述"));
    layout->addWidget(start);
    layout->addWidget(notesStart);
    // Built over the state, so no setConfig call follows here or after the change below.
    new AppShortcut(start, *app, &ShortcutConfig::record);
    new AppShortcut(notesStart, *app, &ShortcutConfig::record, true, /*requireModifiers=*/true);
    showWindow();
    QSignalSpy started(start, &QPushButton::clicked);
    QSignalSpy notesStarted(notesStart, &QPushButton::clicked);

    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 1) << "the default record key is space";
    EXPECT_EQ(notesStarted.count(), 0) << "the notes step takes no plain key";

    // With a modifier, every record button answers; the two never show
    // together on a page, so hide one to press the other.
    AppConfig config = app->config();
    // Ctrl+R satisfies the notes button's demand for a modifier, which plain space did not.
    config.shortcuts.record = KeyShortcut(QStringLiteral("r"), true, false, false, false);
    app->setConfig(config);
    start->hide();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(notesStarted.count(), 1);
    start->show();
    notesStart->hide();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(started.count(), 2);
    // Space lost its binding when the configuration changed, so the count stays at 2.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 2);
}
