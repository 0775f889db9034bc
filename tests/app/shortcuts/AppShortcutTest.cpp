/*
 * Exercises how the configured record and cancel shortcuts come to click push buttons. One table
 * test asks AppShortcut::resolve directly which key a button may carry. The fixture tests send key
 * events into a shown window and count clicked signals, attaching their own shortcut objects to
 * the fixture's buttons. Delivery depends on the active window and on the focused widget, so SetUp
 * settles both before a test body presses anything.
 */
#include "shortcuts/AppShortcut.h"
#include "widgets/SpaceShortcut.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Sets the command flag alone; the other modifiers stay false. keys("r", true) is the combination
// that a Ctrl+R press triggers further down.
KeyShortcut keys(const char *key, bool command = false)
{
    return KeyShortcut(QString::fromUtf8(key), command, false, false, false);
}

ShortcutConfig config(KeyShortcut record, KeyShortcut cancel)
{
    ShortcutConfig c;
    c.record = std::move(record);
    c.cancel = std::move(cancel);
    return c;
}

} // namespace

TEST(AppShortcutRules, WhichShortcutAButtonCarries)
{
    const ShortcutConfig defaults;
    // An action is a pointer to a ShortcutConfig member, so one resolve() serves both record and
    // cancel.
    const auto record = &ShortcutConfig::record;
    const auto cancel = &ShortcutConfig::cancel;
    struct Case {
        const char *what;
        ShortcutConfig config;
        AppShortcut::Action action;
        bool enabled;
        bool requireModifiers;
        // nullopt means the button carries no key at all.
        std::optional<KeyShortcut> applied;
    };
    // The two Ctrl+K rows fix the priority between actions: from the same configuration, cancel
    // resolves to nothing and record to Ctrl+K, so one press cannot mean both.
    const Case cases[] = {
        {"default record answers space", defaults, record, true, false, KeyShortcut::space()},
        {"default cancel has none", defaults, cancel, true, false, std::nullopt},
        {"notes step: plain space refused", defaults, record, true, true, std::nullopt},
        {"notes step: a modifier passes", config(keys("r", true), {}), record, true, true, keys("r", true)},
        {"disabled use never gets one", config(keys("r", true), {}), record, false, false, std::nullopt},
        {"cancel set", config(keys("space"), keys("escape")), cancel, true, false, keys("escape")},
        {"not expressible", config(keys("ab"), {}), record, true, false, std::nullopt},
        {"the menu keeps its key", config(keys("2", true), {}), record, true, false, std::nullopt},
        {"cancel equal to record gives way", config(keys("k", true), keys("k", true)), cancel, true, false,
         std::nullopt},
        {"record keeps it", config(keys("k", true), keys("k", true)), record, true, false, keys("k", true)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppShortcut::resolve(c.config, c.action, c.enabled, c.requireModifiers), c.applied) << c.what;
}

namespace {

class ButtonShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout belongs to the window and hands it the widgets added below, so the raw
        // pointers need no delete.
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        start = new QPushButton(QStringLiteral("开始朗读"));
        discard = new QPushButton(QStringLiteral("放弃"));
        layout->addWidget(field);
        layout->addWidget(start);
        layout->addWidget(discard);
        window.show();
        window.activateWindow();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no key goes to an
        // inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Takes the focus off the text field, which would otherwise type a plain space instead of
        // leaving it to a shortcut.
        window.setFocus();
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QPushButton *start = nullptr;
    QPushButton *discard = nullptr;
};

} // namespace

TEST_F(ButtonShortcutTest, ConfiguredKeysClickTheirButtonsAndFollowChanges)
{
    QSignalSpy started(start, &QPushButton::clicked);
    QSignalSpy discarded(discard, &QPushButton::clicked);
    auto *recordKey = new AppShortcut(start, &ShortcutConfig::record);
    auto *cancelKey = new AppShortcut(discard, &ShortcutConfig::cancel);
    const ShortcutConfig defaults;
    recordKey->setConfig(defaults);
    cancelKey->setConfig(defaults);

    // By default record is space and cancel has no key, hence 1 and 0.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(discarded.count(), 0);

    // An edit in the settings takes effect at once.
    const ShortcutConfig edited = config(keys("r", true), keys("escape"));
    // These objects were built without an application state, so the test hands the edited
    // configuration to each.
    recordKey->setConfig(edited);
    cancelKey->setConfig(edited);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 1) << "space is no longer bound";
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(started.count(), 2);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(discarded.count(), 1);

    // Switches off the shortcut while the button itself stays enabled; the count remains 2.
    recordKey->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(started.count(), 2);
}

TEST_F(ButtonShortcutTest, HiddenOrDisabledButtonsNeverFire)
{
    QSignalSpy started(start, &QPushButton::clicked);
    auto *recordKey = new AppShortcut(start, &ShortcutConfig::record);
    recordKey->setConfig(ShortcutConfig());

    start->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 0);
    // Enabled again before hiding, so the second zero is due to the hiding.
    start->setEnabled(true);
    start->hide();
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 0);
    start->show();
    // Shows that the key was bound throughout; without this press, the zeros would also pass for a
    // shortcut that was not working.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 1);
}

TEST_F(ButtonShortcutTest, SwappedButtonsShareOneKey)
{
    // The recording page shows "开始朗读" before and "读完了" during a take,
    // both on the record key: only the visible one answers.
    auto *finish = new QPushButton(QStringLiteral("读完了"));
    window.layout()->addWidget(finish);
    QSignalSpy started(start, &QPushButton::clicked);
    QSignalSpy finished(finish, &QPushButton::clicked);
    (new AppShortcut(start, &ShortcutConfig::record))->setConfig(ShortcutConfig());
    (new AppShortcut(finish, &ShortcutConfig::record))->setConfig(ShortcutConfig());
    // A visible window shows widgets added to its layout, so this one has to be hidden explicitly.
    finish->hide();
    QTest::keyClick(&window, Qt::Key_Space);
    start->hide();
    finish->show();
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ButtonShortcutTest, PlainKeysStayWithAFocusedTextField)
{
    QSignalSpy started(start, &QPushButton::clicked);
    (new AppShortcut(start, &ShortcutConfig::record))->setConfig(ShortcutConfig());
    field->setFocus();
    // Sent to the field, which must both receive the space as text and keep it from the button.
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
}

TEST_F(ButtonShortcutTest, SpaceShortcutOnlyWhileEnabled)
{
    QSignalSpy played(start, &QPushButton::clicked);
    // Starts switched off, so the three presses leave the count at 0, 1 and 1.
    auto *space = new SpaceShortcut(start, false);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(played.count(), 0);
    space->setEnabled(true);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(played.count(), 1);
    space->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(played.count(), 1);
}
