/*
 * Follows a shortcut from key press to stored form, on to Qt sequences and display text, and then
 * through the widget that records it. The free functions and ShortcutRecorder::decide are checked
 * with tables and need no window. The fixture then drives a live recorder beside a plain button
 * and two window actions whose keys compete with it. A recording starts with a click on the
 * recorder's button and lasts until a key is accepted, cancels or clears, or until the recorder is
 * clicked again, hidden or deleted.
 */
#include "shortcuts/ShortcutRecorder.h"
#include "widgets/KeyShortcutKeys.h"

#include "support/QtPrinters.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// The flags follow the KeyShortcut constructor: command, option, control, shift. Qt's Ctrl is
// stored as command and Qt's Meta as control, so keyCombo("a", true) is Ctrl+A and keyCombo("a",
// false, false, true) is Meta+A.
KeyShortcut keyCombo(const char *key, bool command = false, bool option = false, bool control = false,
                     bool shift = false)
{
    return KeyShortcut(QString::fromUtf8(key), command, option, control, shift);
}

std::string show(const std::optional<KeyShortcut> &s)
{
    if (!s)
        return "<none>";
    return (s->key + (s->command ? "+cmd" : "") + (s->option ? "+opt" : "") + (s->control ? "+ctl" : "")
            + (s->shift ? "+shift" : ""))
        .toStdString();
}

} // namespace

TEST(KeyShortcutKeys, RecordedFromKeyPresses)
{
    using M = Qt::KeyboardModifier;
    struct Case {
        // A plain int, so that raw code points can stand in the table beside Qt's key constants.
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<KeyShortcut> recorded;
    };
    // Some presses share a stored form. Return and the keypad's Enter both become "return", and Qt
    // reports Shift+Tab as Key_Backtab, which must come back as "tab" with shift. The stored name
    // "delete" means Backspace; Qt's own Key_Delete cannot be recorded.
    const Case cases[] = {
        {Qt::Key_A, {}, keyCombo("a")},
        {Qt::Key_A, M::ShiftModifier, keyCombo("a", false, false, false, true)},
        {Qt::Key_A, M::ControlModifier, keyCombo("a", true)}, // Ctrl is the stored "command"
        {Qt::Key_A, M::AltModifier, keyCombo("a", false, true)},
        {Qt::Key_A, M::MetaModifier, keyCombo("a", false, false, true)},
        {Qt::Key_A, M::KeypadModifier | M::GroupSwitchModifier, keyCombo("a")}, // other flags ignored
        {Qt::Key_Escape, {}, keyCombo("escape")},
        {Qt::Key_Escape, M::ControlModifier, keyCombo("escape", true)},
        {Qt::Key_Backspace, {}, keyCombo("delete")},
        {Qt::Key_Backspace, M::AltModifier, keyCombo("delete", false, true)},
        {Qt::Key_Space, {}, keyCombo("space")},
        {Qt::Key_Return, {}, keyCombo("return")},
        {Qt::Key_Enter, M::KeypadModifier, keyCombo("return")},
        {Qt::Key_Tab, {}, keyCombo("tab")},
        {Qt::Key_Backtab, M::ShiftModifier, keyCombo("tab", false, false, false, true)},
        {Qt::Key_1, M::ControlModifier, keyCombo("1", true)},
        {Qt::Key_Comma, {}, keyCombo(",")},
        {Qt::Key_Adiaeresis, {}, keyCombo("ä")},
        {0x4E2D /* 中 */, {}, keyCombo("中")},
        // Keys that cannot be recorded.
        {Qt::Key_Left, {}, std::nullopt},
        {Qt::Key_F5, {}, std::nullopt},
        {Qt::Key_Delete, {}, std::nullopt},
        {Qt::Key_Control, M::ControlModifier, std::nullopt},
        {Qt::Key_Shift, M::ShiftModifier, std::nullopt},
        {Qt::Key_unknown, {}, std::nullopt},
        {0x7F, {}, std::nullopt},   // a control character
        {0xF702, {}, std::nullopt}, // special-key range
        {0, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(recordedShortcut(c.key, c.modifiers)), show(c.recorded)) << std::hex << c.key;
}

TEST(KeyShortcutKeys, KeySequencesOfStoredShortcuts)
{
    struct Case {
        KeyShortcut shortcut;
        QString sequence; // empty: none
    };
    // The mapping run backwards: command gives Ctrl and control gives Meta, so "r" with all four
    // flags reads Meta+Ctrl+Alt+Shift+R. A modifier without a key gives no sequence.
    const Case cases[] = {
        {keyCombo("space"), QStringLiteral("Space")},
        {keyCombo("return"), QStringLiteral("Return")},
        {keyCombo("escape", true), QStringLiteral("Ctrl+Esc")},
        {keyCombo("tab", false, false, false, true), QStringLiteral("Shift+Tab")},
        {keyCombo("delete", false, true), QStringLiteral("Alt+Backspace")},
        {keyCombo("a"), QStringLiteral("A")},
        {keyCombo("r", true, true, true, true), QStringLiteral("Meta+Ctrl+Alt+Shift+R")},
        {keyCombo("1", true), QStringLiteral("Ctrl+1")},
        {keyCombo(""), QString()},
        {keyCombo("", true), QString()},
        {keyCombo("Space"), QString()}, // names are exact
        {keyCombo("ab"), QString()},    // hand-edited, not expressible
        {keyCombo("f5"), QString()},
    };
    for (const Case &c : cases) {
        // A missing sequence is compared as an empty string. PortableText does not depend on the
        // language, so the expected texts hold on any system.
        const std::optional<QKeySequence> seq = keyboardShortcut(c.shortcut);
        EXPECT_EQ(seq ? seq->toString(QKeySequence::PortableText) : QString(), c.sequence) << show(c.shortcut);
    }
    // Qt treats Return and Enter as different keys while recording folds them into one, so
    // "return" has to be bound to both.
    EXPECT_EQ(keySequences(keyCombo("return")).size(), 2) << "keypad Enter too";
    EXPECT_EQ(keySequences(keyCombo("a")).size(), 1);
    EXPECT_TRUE(keySequences(keyCombo("ab")).isEmpty());
}

TEST(KeyShortcutKeys, TextShowsCommandAsCtrl)
{
    // Display text differs from the portable sequence: control reads "Super" instead of "Meta",
    // and some keys are drawn as symbols. A shortcut that has no key sequence, such as "ab", still
    // gets a text.
    const std::pair<KeyShortcut, const char *> cases[] = {
        {KeyShortcut::none(), "未设置"},
        {keyCombo("a"), "A"},
        {keyCombo("a", false, false, false, true), "Shift+A"},
        {keyCombo("escape", true), "Ctrl+⎋"},
        {keyCombo("space"), "空格"},
        {keyCombo("delete", false, true), "Alt+⌫"},
        {keyCombo("r", true, true, true, true), "Super+Ctrl+Alt+Shift+R"},
        {keyCombo("ab"), "AB"}, // shown as stored, upper-cased
    };
    for (const auto &[shortcut, text] : cases)
        EXPECT_EQ(shortcutText(shortcut), QString::fromUtf8(text));
}

TEST(KeyShortcutKeys, MenuShortcuts)
{
    // A menu key needs command and no other modifier: Ctrl+1 matches, but Ctrl+Shift+1, Alt+1 and
    // a bare 1 do not.
    for (const char *key : {"1", "2", "3", "4", "5", "6", "7", ",", "q"})
        EXPECT_TRUE(isMenuShortcut(keyCombo(key, true))) << key;
    EXPECT_FALSE(isMenuShortcut(keyCombo("8", true)));
    EXPECT_FALSE(isMenuShortcut(keyCombo("1")));
    EXPECT_FALSE(isMenuShortcut(keyCombo("1", true, false, false, true)));
    EXPECT_FALSE(isMenuShortcut(keyCombo("1", false, true)));
}

TEST(ShortcutRecorderRules, WhatOneKeyPressDoes)
{
    // decide() receives the present shortcut because cancelling and refusing both hand it back
    // unchanged.
    const KeyShortcut current = keyCombo("r", true);
    struct Case {
        // nullopt stands for a press that recordedShortcut could not express.
        std::optional<KeyShortcut> pressed;
        KeyShortcut result;
        bool keepRecording;
    };
    // Bare Escape and Backspace are orders to the recorder and so cannot be recorded themselves;
    // with a modifier they are ordinary shortcuts. Ctrl+1 is refused and recording goes on, while
    // Ctrl+Shift+1 is accepted because the menu does not use it.
    const Case cases[] = {
        {std::nullopt, current, true},                    // cannot be recorded: keep waiting
        {keyCombo("escape"), current, false},             // cancel
        {keyCombo("delete"), KeyShortcut::none(), false}, // clear
        {keyCombo("escape", true), keyCombo("escape", true), false},
        {keyCombo("delete", false, true), keyCombo("delete", false, true), false},
        {keyCombo("a"), keyCombo("a"), false},
        {keyCombo("space"), keyCombo("space"), false},
        {keyCombo("1", true), current, true}, // the menu's key: keep waiting
        {keyCombo("1", true, false, false, true), keyCombo("1", true, false, false, true), false},
    };
    for (const Case &c : cases) {
        const ShortcutRecorder::Outcome o = ShortcutRecorder::decide(current, c.pressed);
        EXPECT_EQ(show(o.shortcut), show(c.result)) << show(c.pressed);
        EXPECT_EQ(o.keepRecording, c.keepRecording) << show(c.pressed);
    }
}

namespace {

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        recorder = new ShortcutRecorder;
        layout->addWidget(recorder);
        other = new QPushButton(QStringLiteral("别处"));
        layout->addWidget(other);
        // A menu item of the window, as "前往" has.
        goTo = new QAction(QStringLiteral("每日朗诵"), &window);
        // Ctrl+1 is a menu key and Ctrl+R below is not, so the recorder must refuse the first and
        // accept the second, yet keep both from triggering their actions.
        goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
        window.addAction(goTo);
        record = new QAction(QStringLiteral("录音"), &window);
        record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        window.addAction(record);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The inner widgets are found by object name, so renaming them in the recorder breaks
        // these tests. The assertion below stops a test before it uses a null pointer.
        button = recorder->findChild<QPushButton *>(QStringLiteral("shortcutButton"));
        clear = recorder->findChild<QToolButton *>(QStringLiteral("clearShortcut"));
        note = recorder->findChild<QLabel *>(QStringLiteral("shortcutNote"));
        ASSERT_TRUE(button && clear && note);
    }

    // Keys go to the neighbouring button, not to the recorder, so a recording must catch keys
    // addressed to other widgets of the window.
    void press(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(other, Qt::Key(key), modifiers); }

    QWidget window;
    ShortcutRecorder *recorder = nullptr;
    QPushButton *other = nullptr;
    QAction *goTo = nullptr;
    QAction *record = nullptr;
    QPushButton *button = nullptr;
    QToolButton *clear = nullptr;
    QLabel *note = nullptr;
};

} // namespace

TEST_F(ShortcutRecorderTest, RecordsTheNextKeyAndAnnouncesIt)
{
    QSignalSpy edited(recorder, &ShortcutRecorder::shortcutEdited);
    EXPECT_EQ(button->text(), QStringLiteral("未设置"));
    EXPECT_FALSE(clear->isVisible()) << "nothing to clear";

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(button->text(), QStringLiteral("请按下快捷键…（Esc 取消，⌫ 清除）"));
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(show(recorder->shortcut()), show(keyCombo("a", false, false, false, true)));
    EXPECT_EQ(button->text(), QStringLiteral("Shift+A"));
    // Has to be fatal, since the next line reads the first emission.
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(show(edited.at(0).at(0).value<KeyShortcut>()), "a+shift");
    EXPECT_TRUE(clear->isVisible());
}

TEST_F(ShortcutRecorderTest, KeysDoNotReachShortcutsWhileRecording)
{
    QSignalSpy goToFired(goTo, &QAction::triggered);
    QSignalSpy recordFired(record, &QAction::triggered);
    QSignalSpy otherClicked(other, &QPushButton::clicked);
    // A baseline: Ctrl+1 does trigger the action, so an unchanged count later means that the
    // recorder held the key back.
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(goToFired.count(), 1) << "the menu works outside recording";

    QTest::mouseClick(button, Qt::LeftButton);
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(goToFired.count(), 1) << "Ctrl+1 must not navigate while recording";
    EXPECT_TRUE(recorder->isRecording()) << "the menu's own key is refused";
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Ctrl+1 已用于菜单，请换一个"));

    // The refused Ctrl+1 left the recorder waiting, so no new click is needed. Accepting space
    // ends the recording and also removes the note.
    press(Qt::Key_Space); // would click the focused button
    EXPECT_EQ(otherClicked.count(), 0);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(show(recorder->shortcut()), "space");
    EXPECT_FALSE(note->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    // Another action of the window uses Ctrl+R, but it is not a menu key, so it is recorded and
    // the action stays quiet.
    press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(recordFired.count(), 0);
    EXPECT_EQ(show(recorder->shortcut()), "r+cmd");
    EXPECT_EQ(button->text(), QStringLiteral("Ctrl+R"));

    // Recording over, the window's shortcuts work again.
    press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(recordFired.count(), 1);
}

TEST_F(ShortcutRecorderTest, KeysPressedOnTheRecordersOwnButtonAreRecordedNotClicked)
{
    QSignalSpy edited(recorder, &ShortcutRecorder::shortcutEdited);
    button->setFocus();
    // Qt clicks a focused button when space is released, so the recording begins at the end of
    // this keyClick. The next space must be swallowed on press and release alike, or it would
    // start another recording.
    QTest::keyClick(button, Qt::Key_Space); // a focused button starts on space
    ASSERT_TRUE(recorder->isRecording());
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_FALSE(recorder->isRecording()) << "the release does not click it again";
    EXPECT_EQ(show(recorder->shortcut()), "space");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(show(recorder->shortcut()), "return");
    // Space and Return are the two edits; starting a recording is not one.
    EXPECT_EQ(edited.count(), 2);
}

TEST_F(ShortcutRecorderTest, EscapeCancelsBackspaceClearsModifiedOnesAreRecorded)
{
    // Gives the cancel below a value to return to, and comes before the spy.
    recorder->setShortcut(keyCombo("r", true));
    QSignalSpy edited(recorder, &ShortcutRecorder::shortcutEdited);

    QTest::mouseClick(button, Qt::LeftButton);
    press(Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(show(recorder->shortcut()), "r+cmd");
    EXPECT_EQ(edited.count(), 0);

    QTest::mouseClick(button, Qt::LeftButton);
    press(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(show(recorder->shortcut()), "escape+cmd");
    EXPECT_EQ(button->text(), QStringLiteral("Ctrl+⎋"));

    QTest::mouseClick(button, Qt::LeftButton);
    press(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(show(recorder->shortcut()), "delete+opt");

    QTest::mouseClick(button, Qt::LeftButton);
    press(Qt::Key_Backspace);
    EXPECT_EQ(show(recorder->shortcut()), "");
    EXPECT_EQ(button->text(), QStringLiteral("未设置"));
    // Ctrl+Escape, Alt+Backspace and the clearing make three; the cancelled recording announced
    // nothing.
    EXPECT_EQ(edited.count(), 3);

    QTest::mouseClick(button, Qt::LeftButton);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(show(recorder->shortcut()), "return");
}

TEST_F(ShortcutRecorderTest, UnrecordableKeysKeepItWaitingAndAClickStopsIt)
{
    recorder->setShortcut(keyCombo("space"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(clear->isVisible()) << "hidden while recording";
    // A modifier pressed by itself has to leave the recorder waiting, because it is the first half
    // of a combination such as Ctrl+R.
    for (int key : {Qt::Key_Left, Qt::Key_F5, Qt::Key_Control, Qt::Key_Delete})
        press(key);
    EXPECT_TRUE(recorder->isRecording());
    // A second click on the button ends the recording and keeps the old shortcut.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(show(recorder->shortcut()), "space");
    EXPECT_EQ(button->text(), QStringLiteral("空格"));
}

TEST_F(ShortcutRecorderTest, ClearButtonSetsNone)
{
    QSignalSpy edited(recorder, &ShortcutRecorder::shortcutEdited);
    recorder->setShortcut(keyCombo("k", true));
    EXPECT_EQ(edited.count(), 0) << "a value from the configuration is not an edit";
    ASSERT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), QStringLiteral("清除"));
    EXPECT_EQ(clear->accessibleName(), QStringLiteral("清除快捷键"));
    // Clears without a recording, and counts as one edit just like a key press would.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(show(recorder->shortcut()), "");
    EXPECT_EQ(button->text(), QStringLiteral("未设置"));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(ShortcutRecorderTest, GoingAwayStopsRecording)
{
    QSignalSpy goToFired(goTo, &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    // A hidden recorder that went on capturing would swallow the keys of the whole window.
    recorder->hide();
    EXPECT_FALSE(recorder->isRecording());
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(goToFired.count(), 1) << "keys are no longer captured";

    recorder->show();
    QTest::mouseClick(button, Qt::LeftButton);
    // Deleted in the middle of a recording: its hold on the keys has to end with it, so that
    // Ctrl+1 reaches the action again.
    delete recorder;
    // Leaves no dangling pointer in the fixture; the window no longer owns the deleted child.
    recorder = nullptr;
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(goToFired.count(), 2);
}
