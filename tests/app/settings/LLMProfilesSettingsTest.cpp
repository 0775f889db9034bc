// The "LLM 档案" page: the list with its "+" menu and "−" button, both forms
// writing through the application state, the key in the keyring only, and the
// connection test against a chat server on the loopback.
#include "SettingsFixture.h"

#include "config/BuiltinProfile.h"
#include "llm/LLMPreset.h"
#include "settings/CloudProfileForm.h"
#include "settings/LLMProfilesSettings.h"
#include "settings/LocalProfileForm.h"
#include "settings/ProfileTestRow.h"
#include "state/ConnectionTest.h"
#include "support/ChatReplies.h"
#include "support/EventWait.h"
#include "support/FakeChatServer.h"
#include "widgets/EmptyState.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace lark::test {
namespace {

// Builds a cloud profile with the fixed model name "m". The id matters beyond the list, because
// the keyring files the key under it. The default address uses https and the default key is empty,
// so a test that wants the plain-HTTP warning has to pass both itself.
LLMProfile cloud(const QString &id, const QString &name,
                 const QString &baseURL = QStringLiteral("https://api.example.com/v1"), const QString &key = QString())
{
    return LLMProfile(id, name, baseURL, key, QStringLiteral("m"));
}

// Adds to the base fixture a way to start with a given list of profiles, plus helpers that read
// the page's widgets as plain strings. The tests call startWith() before they construct the page,
// so that the page finds its profiles when it is first shown.
class LLMProfilesSettingsTest : public SettingsTest {
protected:
    // Runs before a test creates its application state, so a value set in the shell that launches
    // the tests is not seen by it.
    void SetUp() override { qunsetenv("LARK_LLM_MODEL"); }

    // Replaces the whole list, whatever start() put there, so a test sees exactly the profiles it
    // names, and an empty list really means none.
    AppState &startWith(const QList<LLMProfile> &profiles)
    {
        AppState &state = start();
        state.updateConfig([&profiles](AppConfig &c) { c.llmProfiles = profiles; });
        return state;
    }
    // Reads the file on disk instead of the state in memory, which tells what was saved from what
    // merely lasts for this run. A file that cannot be opened gives an empty string, for which a
    // check that some text is absent also passes.
    QString configText() const
    {
        QFile f(fx.configDirectory() + QStringLiteral("/config.json"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Puts a file of the given size where the page looks for local models. The name is used as it
    // is, so a test can also place a file that is not a model. A failed ASSERT in here leaves this
    // helper but not the calling test, which goes on with the failure recorded.
    void installGGUF(const QString &name, qint64 size) const
    {
        const QString dir = fx.configDirectory() + QStringLiteral("/llm");
        QDir().mkpath(dir);
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sized without writing: a model-sized file costs no disk.
        ASSERT_TRUE(f.resize(size));
    }
    // Triggers the entry without opening the menu, so no popup takes the keyboard and the focused
    // field keeps its focus. A test that depends on that loss of focus has to go through the real
    // menu instead.
    static void choose(QToolButton *button, const QString &text)
    {
        for (QAction *action : button->menu()->actions())
            if (action->text() == text)
                return action->trigger();
        // Reached when no entry has this text. The test is marked as failed but keeps running, so
        // later checks may fail as a consequence.
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }
    // A second overload is needed because QToolButton and QPushButton each declare their own
    // menu(), with none in their common base class.
    static void choose(QPushButton *button, const QString &text)
    {
        for (QAction *action : button->menu()->actions())
            if (action->text() == text)
                return action->trigger();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }
    static QStringList rows(const LLMProfilesSettings &page)
    {
        QStringList texts;
        for (int i = 0; i < page.list()->count(); ++i)
            texts << page.list()->item(i)->text();
        return texts;
    }
    // A list widget tracks its current item apart from the selection, so an item can be current
    // without being highlighted. Both are required here; otherwise the result is an empty string.
    static QString current(const LLMProfilesSettings &page)
    {
        const QListWidgetItem *item = page.list()->currentItem();
        return item && item->isSelected() ? item->text() : QString();
    }
    static QStringList entries(const QComboBox *picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }
    // Reads the colour from the label's palette, so it sees a colour set there and not one that
    // comes from a style sheet.
    static QColor ink(const QLabel *label) { return label->palette().color(QPalette::WindowText); }
};

TEST_F(LLMProfilesSettingsTest, WithoutProfilesThePlaceholderShowsAndNothingCanBeRemoved)
{
    AppState &state = startWith({});
    LLMProfilesSettings page(state);
    page.show();
    EXPECT_EQ(page.selected(), std::nullopt);
    EXPECT_EQ(page.detail()->currentWidget(), page.placeholder());
    EXPECT_EQ(page.placeholder()->title(), QStringLiteral("选择或新建一个档案"));
    EXPECT_TRUE(page.placeholder()->description().isEmpty());
    EXPECT_FALSE(page.removeButton()->isEnabled());
    EXPECT_EQ(page.list()->count(), 0);
    EXPECT_EQ(page.list()->parentWidget()->width(), 170);
    QStringList menu;
    for (QAction *action : page.addButton()->menu()->actions())
        menu << action->text();
    EXPECT_EQ(menu, (QStringList{"云端档案", "本地模型档案"}));
    // The icon-only bar buttons are named for a screen reader.
    EXPECT_EQ(page.addButton()->accessibleName(), QStringLiteral("新建档案"));
    EXPECT_EQ(page.removeButton()->accessibleName(), QStringLiteral("删除选中的档案"));

    // An id that no longer exists shows the placeholder too.
    page.select(QStringLiteral("gone"));
    EXPECT_EQ(page.detail()->currentWidget(), page.placeholder());
    // Removal is off without a selection and for the built-in profile; an id that matches no
    // profile leaves it on.
    EXPECT_TRUE(page.removeButton()->isEnabled());
}

TEST_F(LLMProfilesSettingsTest, AddingCountsProfilesAndRemovingSelectsTheFirst)
{
    // The built-in profile comes first on purpose: the page falls back to the first profile, and
    // here that one cannot be removed.
    AppState &state = startWith({LocalLLM::profile(), cloud("A", "甲"), cloud("B", "乙")});
    LLMProfilesSettings page(state);
    page.show();
    // Shown with nothing selected: the first profile, the built-in one.
    EXPECT_EQ(page.selected(), QStringLiteral("builtin-local"));
    EXPECT_EQ(current(page), QStringLiteral("内置本地模型"));
    EXPECT_EQ(page.detail()->currentWidget(), page.localForm());
    EXPECT_FALSE(page.removeButton()->isEnabled());

    choose(page.addButton(), QStringLiteral("云端档案"));
    // The number is the count of profiles including the new one and the built-in one: three
    // existed, so the name ends in 4.
    EXPECT_EQ(rows(page), (QStringList{"内置本地模型", "甲", "乙", "档案 4"}));
    EXPECT_EQ(current(page), QStringLiteral("档案 4"));
    EXPECT_EQ(page.selected(), state.config().llmProfiles.last().id);
    EXPECT_EQ(page.detail()->currentWidget(), page.cloudForm());
    EXPECT_EQ(page.cloudForm()->nameField()->text(), QStringLiteral("档案 4"));
    EXPECT_TRUE(page.cloudForm()->baseURLField()->text().isEmpty());
    EXPECT_TRUE(page.removeButton()->isEnabled());
    EXPECT_TRUE(configText().contains(QStringLiteral("档案 4")));

    // A click in the list selects.
    const QRect second = page.list()->visualItemRect(page.list()->item(1));
    // Item rectangles are in viewport coordinates, and the viewport is the widget that receives a
    // list's mouse events.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(page.selected(), QStringLiteral("A"));
    EXPECT_EQ(page.cloudForm()->nameField()->text(), QStringLiteral("甲"));

    QTest::mouseClick(page.removeButton(), Qt::LeftButton);
    EXPECT_EQ(rows(page), (QStringList{"内置本地模型", "乙", "档案 4"}));
    // The selection goes to the first profile and not to the neighbour "乙" that moved into the
    // free row.
    EXPECT_EQ(page.selected(), QStringLiteral("builtin-local"));
    EXPECT_FALSE(page.removeButton()->isEnabled());
    page.remove(); // disabled for the built-in profile, also when called
    EXPECT_EQ(rows(page).size(), 3);

    page.add();
    // After the removal three profiles were left, so counting gives 4 again and two profiles share
    // a name. Names are not unique; the id tells profiles apart.
    EXPECT_EQ(rows(page), (QStringList{"内置本地模型", "乙", "档案 4", "档案 4"}));
    // Checked by row, because the text would be the same for the older profile of that name in row
    // 2.
    EXPECT_EQ(page.list()->currentRow(), 3);
}

TEST_F(LLMProfilesSettingsTest, ALocalProfileWithoutAnInstalledFileWarns)
{
    AppState &state = startWith({cloud("A", "甲")});
    LLMProfilesSettings page(state);
    page.show();
    EXPECT_TRUE(page.localFiles().isEmpty());
    choose(page.addButton(), QStringLiteral("本地模型档案"));
    // A reference into the stored list, good only while the list is not changed, so the values are
    // read before anything else is edited.
    const LLMProfile &added = state.config().llmProfiles.last();
    // With no file installed the new profile falls back to a default model file; its name is built
    // from the file name without the suffix.
    EXPECT_EQ(added.name, QStringLiteral("本地 · MiniCPM5-2B-Q8_0"));
    EXPECT_EQ(added.model, QStringLiteral("MiniCPM5-2B-Q8_0.gguf"));
    EXPECT_TRUE(added.local);
    LocalProfileForm *form = page.localForm();
    EXPECT_EQ(page.detail()->currentWidget(), form);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("本地 · MiniCPM5-2B-Q8_0"));
    // The chosen model stays in the picker even though its file is absent; otherwise the box could
    // not show what the profile holds.
    EXPECT_EQ(entries(form->modelPicker()), QStringList{"MiniCPM5-2B-Q8_0.gguf（未安装）"});
    EXPECT_TRUE(form->notInstalledWarning()->isVisible());
    EXPECT_EQ(form->notInstalledWarning()->text(), QStringLiteral("这个模型还没有安装：到 设置 → 模型 下载或导入。"));
    EXPECT_EQ(ink(form->notInstalledWarning()), ScorePalette::record.in(QApplication::palette()));
    EXPECT_TRUE(form->streamToggle()->isChecked());
    EXPECT_FALSE(form->thinkingToggle()->isChecked());
}

TEST_F(LLMProfilesSettingsTest, TheLocalPickerOffersTheInstalledFilesWithTheirSizes)
{
    LLMProfile local = LocalLLM::profile(QStringLiteral("gone.gguf"), QStringLiteral("L"));
    AppState &state = startWith({local});
    // Created in the order b, a, so that the listing a, b below shows sorting and not the order of
    // creation. The files must exist before the page is shown, as that is when the folder is read.
    installGGUF(QStringLiteral("b.gguf"), 2600);
    installGGUF(QStringLiteral("a.gguf"), 1100);
    installGGUF(QStringLiteral("notes.txt"), 10);
    LLMProfilesSettings page(state);
    page.show();
    LocalProfileForm *form = page.localForm();
    QComboBox *picker = form->modelPicker();
    // The missing model gets an entry of its own in front of the installed files, and notes.txt is
    // left out. Sizes are rounded to the nearest unit: 1100 bytes give 1 KB and 2600 bytes give 3
    // KB.
    EXPECT_EQ(entries(picker), (QStringList{"gone.gguf（未安装）", "a.gguf（1 KB）", "b.gguf（3 KB）"}));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(form->notInstalledWarning()->isVisible());

    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down); // chosen by the user
    EXPECT_EQ(state.config().llmProfiles.first().model, QStringLiteral("a.gguf"));
    // The "gone.gguf" entry existed only because the profile named that file. Once another model
    // is chosen the picker is refilled without it, which moves a.gguf from index 1 to 0; hence the
    // check by text that follows.
    EXPECT_EQ(entries(picker), (QStringList{"a.gguf（1 KB）", "b.gguf（3 KB）"}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("a.gguf（1 KB）"));
    EXPECT_FALSE(form->notInstalledWarning()->isVisible());

    // No model chosen; a file added meanwhile shows the next time the page
    // is shown.
    state.updateConfig([](AppConfig &c) { c.llmProfiles.first().model.clear(); });
    // An empty model name gets the "未选择" entry instead of a missing-file entry, and it brings the
    // warning back as well.
    EXPECT_EQ(entries(picker), (QStringList{"未选择", "a.gguf（1 KB）", "b.gguf（3 KB）"}));
    EXPECT_TRUE(form->notInstalledWarning()->isVisible());
    installGGUF(QStringLiteral("c.gguf"), 2679710688); // sparse: no disk is used
    page.hide();
    page.show();
    // The units are powers of 1024: 2679710688 / 1024³ is about 2.496, shown as 2.5 GB, while
    // powers of 1000 would give 2.7.
    EXPECT_EQ(entries(picker), (QStringList{"未选择", "a.gguf（1 KB）", "b.gguf（3 KB）", "c.gguf（2.5 GB）"}));

    // Thinking and streaming are stored as toggled.
    form->thinkingToggle()->click();
    form->streamToggle()->click();
    EXPECT_TRUE(state.config().llmProfiles.first().thinking);
    EXPECT_FALSE(state.config().llmProfiles.first().stream);
}

TEST_F(LLMProfilesSettingsTest, APresetFillsNameAddressAndModelAndKeepsTheKey)
{
    // Address and key differ from those of the preset, so it is visible which fields the preset
    // replaces and which it leaves.
    AppState &state = startWith({cloud("A", "甲", QStringLiteral("https://x.example/v1"), QStringLiteral("sk-keep"))});
    LLMProfilesSettings page(state);
    page.show();
    CloudProfileForm *form = page.cloudForm();
    QStringList names;
    for (QAction *action : form->presets()->menu()->actions())
        names << action->text();
    EXPECT_EQ(names, (QStringList{"Groq", "OpenAI", "DeepSeek", "Ollama（本地）"}));

    choose(form->presets(), QStringLiteral("Ollama（本地）"));
    const LLMProfile &p = state.config().llmProfiles.first();
    EXPECT_EQ(p.name, QStringLiteral("Ollama（本地）"));
    EXPECT_EQ(p.baseURL, QStringLiteral("http://127.0.0.1:11434/v1"));
    EXPECT_EQ(p.model, QStringLiteral("qwen2.5:7b"));
    // A preset carries no key of its own to apply; clearing the field would lose what the user had
    // entered.
    EXPECT_EQ(p.apiKey, QStringLiteral("sk-keep"));
    EXPECT_TRUE(p.stream);
    EXPECT_FALSE(p.local);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Ollama（本地）"));
    EXPECT_EQ(form->baseURLField()->text(), QStringLiteral("http://127.0.0.1:11434/v1"));
    EXPECT_EQ(form->modelField()->text(), QStringLiteral("qwen2.5:7b"));
    EXPECT_EQ(form->keyField()->text(), QStringLiteral("sk-keep"));
    EXPECT_EQ(rows(page), QStringList{"Ollama（本地）"});
    // The placeholders are fixed examples and do not change with the chosen preset.
    EXPECT_EQ(form->baseURLField()->placeholderText(), QStringLiteral("https://api.deepseek.com/v1"));
    EXPECT_EQ(form->modelField()->placeholderText(), QStringLiteral("deepseek-chat"));
}

TEST_F(LLMProfilesSettingsTest, EveryKeystrokeIsSavedAndAFocusedFieldIsLeftAlone)
{
    AppState &state = startWith({cloud("A", "甲")});
    LLMProfilesSettings page(state);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page)); // focus needs an active window
    QLineEdit *name = page.cloudForm()->nameField();
    name->setFocus();
    // Moves the cursor to the end without selecting, so the keys are appended to "甲" instead of
    // replacing it or landing in front.
    name->end(false);
    QTest::keyClicks(name, "12");
    EXPECT_EQ(state.config().llmProfiles.first().name, QStringLiteral("甲12"));
    EXPECT_TRUE(configText().contains(QStringLiteral("甲12")));
    EXPECT_EQ(rows(page), QStringList{"甲12"}); // the list follows at once

    // A change from elsewhere does not move the text under the cursor.
    state.updateConfig([](AppConfig &c) { c.llmProfiles.first().name = QStringLiteral("别处"); });
    // The configuration already holds "别处". Refilling the focused field would throw away what is
    // being typed, so the form skips it, while the list, which nobody types into, follows.
    EXPECT_EQ(name->text(), QStringLiteral("甲12"));
    // Three characters, "甲", "1" and "2", with the cursor still behind the last one.
    EXPECT_EQ(name->cursorPosition(), 3);
    EXPECT_EQ(rows(page), QStringList{"别处"});
    // Focus has to leave the name first; from then on a change from elsewhere reaches that field
    // again.
    page.cloudForm()->modelField()->setFocus();
    state.updateConfig([](AppConfig &c) { c.llmProfiles.first().name = QStringLiteral("又变"); });
    EXPECT_EQ(name->text(), QStringLiteral("又变"));

    page.cloudForm()->streamToggle()->click();
    EXPECT_FALSE(state.config().llmProfiles.first().stream);
}

TEST_F(LLMProfilesSettingsTest, TheKeyGoesToTheKeyringOnlyAndOnlyWhenItChanges)
{
    AppState &state = startWith({cloud("A", "甲")});
    LLMProfilesSettings page(state);
    page.show();
    QLineEdit *key = page.cloudForm()->keyField();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // A baseline, because setting up the state may already have written to the keyring.
    const int writes = fx.keys->writes;
    key->setFocus();
    QTest::keyClicks(key, "sk-abc");
    // Typing alone stores nothing: the key is taken when its editing ends.
    EXPECT_EQ(fx.keys->writes, writes);
    // Return makes QLineEdit report that editing has finished, without the focus having to move.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(state.config().llmProfiles.first().apiKey, QStringLiteral("sk-abc"));
    // The keyring item is filed under the profile's id, not its name, so renaming the profile does
    // not lose the key.
    EXPECT_EQ(fx.keys->items.value("A"), QStringLiteral("sk-abc"));
    EXPECT_EQ(fx.keys->writes, writes + 1);
    // Searches for the common prefix of the test keys, so a partly typed key in the file would be
    // found too.
    EXPECT_FALSE(configText().contains(QStringLiteral("sk-")));
    // Ending an edit that changed nothing writes nothing.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(fx.keys->writes, writes + 1);

    QLineEdit *model = page.cloudForm()->modelField();
    model->setFocus();
    model->end(false);
    QTest::keyClicks(model, "-chat");
    QTest::keyClicks(page.cloudForm()->nameField(), "x");
    // Name and model are saved at every keystroke; touching the keyring each time would cost a
    // write per letter.
    EXPECT_EQ(fx.keys->writes, writes + 1); // other fields write no key
    EXPECT_EQ(state.config().llmProfiles.first().model, QStringLiteral("m-chat"));

    page.remove();
    // Removing the profile takes its key along, so no entry is left in the keyring without an
    // owner.
    EXPECT_FALSE(fx.keys->items.contains("A"));
    EXPECT_EQ(page.detail()->currentWidget(), page.placeholder());
}

TEST_F(LLMProfilesSettingsTest, AKeyTypedLastIsKeptWhenTheWindowClosesOrTheAppQuits)
{
    AppState &state = startWith({cloud("A", "甲")});
    LLMProfilesSettings page(state);
    page.show();
    // Replaces the whole key but neither presses Return nor moves the focus, so the edit is still
    // open when the caller goes on.
    const auto typeKey = [&](const char *text) {
        QLineEdit *key = page.cloudForm()->keyField();
        key->setFocus();
        key->selectAll();
        QTest::keyClicks(key, text);
    };
    // Returns a copy read afresh on each call, so it reflects the state after the latest step.
    const auto keyOf = [&](int index) { return state.config().llmProfiles.at(index).apiKey; };

    // The added profile becomes the selected one, so the keys typed below belong to index 1.
    choose(page.addButton(), QStringLiteral("云端档案"));
    ASSERT_EQ(state.config().llmProfiles.size(), 2);

    // The window closed from the keyboard.
    typeKey("sk-second");
    page.close();
    EXPECT_EQ(keyOf(1), QStringLiteral("sk-second"));

    // Quitting with the window still open.
    page.show();
    typeKey("sk-third");
    // Proves that the new key is still pending; without this the check after the quit signal could
    // pass for another reason.
    EXPECT_EQ(keyOf(1), QStringLiteral("sk-second"));
    // The signal is private to QCoreApplication and cannot be emitted from here, so it is invoked
    // by name. The direct call runs the connected slots before it returns, and the test program
    // itself does not quit.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(keyOf(1), QStringLiteral("sk-third"));
    EXPECT_EQ(fx.keys->items.value(state.config().llmProfiles.at(1).id), QStringLiteral("sk-third"));
    EXPECT_FALSE(configText().contains(QStringLiteral("sk-")));
}

TEST_F(LLMProfilesSettingsTest, AKeyTypedBeforeANewProfileThroughTheRealMenuStaysWithItsProfile)
{
    AppState &state = startWith({cloud("A", "甲")});
    LLMProfilesSettings page(state);
    page.show();
    page.activateWindow();
    QLineEdit *key = page.cloudForm()->keyField();
    key->setFocus();
    QTest::keyClicks(key, "sk-first");
    // The menu opens as a popup, which takes the keyboard from the field
    // before its entry is chosen.
    QTimer::singleShot(0, &page, [] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A failed ASSERT returns from the lambda only; the menu would then stay open and the
        // click below would keep waiting.
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("云端档案"))
                menu->setActiveAction(action);
        // Return triggers the active entry and closes the menu, which lets the click below return.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The click opens the menu and stays in its event loop until the menu closes. The timer above
    // fires inside that loop, so it has to be set up before the click.
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    ASSERT_EQ(state.config().llmProfiles.size(), 2);
    // Order matters: the pending key must be stored while "A" is still selected. Taken after the
    // switch, it would go to the new profile at index 1.
    EXPECT_EQ(state.config().llmProfiles.at(0).apiKey, QStringLiteral("sk-first"));
    EXPECT_TRUE(state.config().llmProfiles.at(1).apiKey.isEmpty());
    // Both cloud profiles are edited in the same form, so the field must be emptied when the
    // selection moves.
    EXPECT_TRUE(page.cloudForm()->keyField()->text().isEmpty());
}

TEST_F(LLMProfilesSettingsTest, WithoutAKeyringTheKeyLastsThisRunAndTheUserIsToldOnce)
{
    AppState &state = startWith({cloud("A", "甲")});
    // Set after the state has started, so the failure first shows when this test's key is stored.
    fx.keys->unavailable = true;
    LLMProfilesSettings page(state);
    page.show();
    QLineEdit *key = page.cloudForm()->keyField();
    key->setFocus();
    // No notice while the key is being typed: it would take the keyboard.
    QTest::keyClicks(key, "sk-typ");
    EXPECT_EQ(state.lastError(), std::nullopt);
    // Return ends the edit, as focus moving on does.
    QTest::keyClick(key, Qt::Key_Return);
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(state.lastError().has_value());
    EXPECT_TRUE(state.lastError()->contains(QStringLiteral("甲")));
    EXPECT_TRUE(state.lastError()->contains(QStringLiteral("本次运行")));
    // The keyring's own (English) error text is not shown to the learner.
    EXPECT_FALSE(state.lastError()->contains(QStringLiteral("测试中不可用")));
    // Cleared so that a second notice, if one came, would be noticed further down.
    state.setLastError(std::nullopt);
    key->setFocus();
    // Appends to the stored text: "sk-typ" and "ed" give "sk-typed", a real change that has to be
    // stored again.
    key->end(false);
    QTest::keyClicks(key, "ed");
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(state.lastError(), std::nullopt);                                       // told once per profile
    EXPECT_EQ(state.config().llmProfiles.first().apiKey, QStringLiteral("sk-typed")); // usable in this run
    EXPECT_FALSE(configText().contains(QStringLiteral("sk-typed")));
    // Not even the name of the field is written, so the file does not reveal that a key failed to
    // reach the keyring.
    EXPECT_FALSE(configText().contains(QStringLiteral("apiKey")));
    EXPECT_TRUE(fx.keys->items.isEmpty());
}

TEST_F(LLMProfilesSettingsTest, AKeySentOverPlainHTTPToAnotherMachineIsWarnedAbout)
{
    AppState &state = startWith({cloud("A", "甲", QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("sk"))});
    LLMProfilesSettings page(state);
    page.show();
    QLabel *warning = page.cloudForm()->clearKeyWarning();
    // Address and key are both set and the scheme is plain http, but the host is this machine, so
    // the key does not cross a network.
    EXPECT_FALSE(warning->isVisible());
    QLineEdit *url = page.cloudForm()->baseURLField();
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, "http://api.example.com/v1");
    // The address is saved as it is typed, so the warning appears without Return.
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(ink(warning), ScorePalette::record.in(QApplication::palette()));
    QLineEdit *key = page.cloudForm()->keyField();
    key->setFocus();
    key->selectAll();
    QTest::keyClick(key, Qt::Key_Backspace);
    // An emptied key counts only when its edit ends, hence Return. With no key left to send the
    // warning goes, although the address is still plain http.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(LLMProfilesSettingsTest, TheConnectionTestShowsItsResultUnderTheSelectedProfile)
{
    FakeChatServer server;
    // "A" and "B" share one server but only "A" has a key, and the local profile uses the other
    // form, so the test can switch both within a form and between forms.
    AppState &state = startWith({cloud("A", "甲", server.baseURL(), QStringLiteral("sk-a")),
                                 cloud("B", "乙", server.baseURL()), LocalLLM::profile()});
    LLMProfilesSettings page(state);
    page.show();
    ProfileTestRow *row = page.cloudForm()->testRow();
    EXPECT_FALSE(row->busy()->isVisible());
    EXPECT_FALSE(row->result()->isVisible());

    // Queued before the click, so that the answer is ready when the request arrives.
    server.enqueue(plainReply(QStringLiteral("OK")));
    QTest::mouseClick(row->button(), Qt::LeftButton);
    // Checked straight after the click, before the test waits for events, so the busy state is
    // seen before the answer can be handled.
    EXPECT_FALSE(row->button()->isEnabled());
    EXPECT_TRUE(row->busy()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !page.connectionTest().testing(); }));
    EXPECT_TRUE(row->button()->isEnabled());
    EXPECT_FALSE(row->busy()->isVisible());
    EXPECT_EQ(row->result()->text(), QStringLiteral("✓ 连接成功"));
    EXPECT_EQ(ink(row->result()), ScorePalette::excellent.in(QApplication::palette()));
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer sk-a");

    // A test that ends after another profile was chosen shows there; the
    // button of every profile waits for it.
    FakeChatServer::Reply gated = FakeChatServer::Reply::plain(401, QByteArray());
    // The first step holds the body back until gate 1 is opened, which keeps the test running
    // while the selection changes.
    gated.body = {FakeChatServer::Step::waitFor(1), FakeChatServer::Step::send(R"({"error":"bad key"})")};
    server.enqueue(gated);
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_FALSE(row->result()->isVisible()); // cleared when a test starts
    page.select(QStringLiteral("builtin-local"));
    ProfileTestRow *localRow = page.localForm()->testRow();
    // Both forms reflect the same connection test, so a running one blocks the button here too,
    // though it was started from the cloud form.
    EXPECT_FALSE(localRow->button()->isEnabled());
    EXPECT_TRUE(localRow->busy()->isVisible());
    page.select(QStringLiteral("B"));
    // Two, because the first test already sent one. The gate is opened once the second request has
    // arrived, with the selection already on "B".
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    server.open(1);
    ASSERT_TRUE(waitUntil([&] { return !page.connectionTest().testing(); }));
    EXPECT_EQ(page.cloudForm()->nameField()->text(), QStringLiteral("乙"));
    // The row belongs to the cloud form, which now shows "B", so the result of the test started
    // for "A" appears under "B".
    EXPECT_TRUE(row->result()->isVisible());
    // Compares only the start of the text, which leaves the wording after the status code free.
    EXPECT_TRUE(row->result()->text().startsWith(QStringLiteral("✗ API 请求失败 (401)")));
    EXPECT_EQ(ink(row->result()), ScorePalette::record.in(QApplication::palette()));

    // Choosing another profile keeps the result; adding one clears it.
    page.select(QStringLiteral("A"));
    EXPECT_TRUE(row->result()->isVisible());
    page.add();
    EXPECT_FALSE(row->result()->isVisible());
}

} // namespace
} // namespace lark::test
