/*
 * Drives the settings pages for online addresses, news feeds and report prompts with simulated
 * keys and clicks, and checks what reaches the configuration. Each test takes its state from
 * start() and builds a page on it. Edits travel from the widget into state.config() as they are
 * made, with no saving step, while updateConfig() stands for a change made elsewhere that an open
 * page has to show. Expected texts are compared exactly, because blanks and empty fields are
 * stored as typed. One test also reads the configuration back through a second store.
 */
#include "SettingsFixture.h"

#include "config/DefaultPrompts.h"
#include "settings/NewsSettings.h"
#include "settings/OnlineSettings.h"
#include "settings/ReportSettings.h"
#include "storage/ConfigStore.h"
#include "support/ui/WidgetTestSupport.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace lark::test {
using lark::test::commitInputText;

namespace {

using ContentSettingsTest = SettingsTest;

// Typing never brings a default back; only the reset button, or Return in a field that is empty or
// blank, does.
TEST_F(ContentSettingsTest, OnlineAddressesRestoreTheDefaultOnReturnOnly)
{
    AppState &state = start();
    // Both addresses are put at their defaults before the page is built, which is why the reset
    // button starts out disabled.
    state.updateConfig([](AppConfig &c) {
        c.bankIndexURL = AppConfig::defaultBankIndexURL();
        c.topicIndexURL = AppConfig::defaultTopicIndexURL();
    });
    OnlineSettings page(state);
    page.show();
    const auto &bank = page.bankRow();
    EXPECT_EQ(bank.field->placeholderText(), AppConfig::defaultBankIndexURL());
    EXPECT_FALSE(bank.reset->isEnabled());

    // A trailing space is stored as typed and enables the reset.
    bank.field->setFocus();
    // Moves the cursor to the end without selecting, so the space is appended instead of replacing
    // the text.
    bank.field->end(false);
    QTest::keyClick(bank.field, Qt::Key_Space);
    EXPECT_EQ(state.config().bankIndexURL, AppConfig::defaultBankIndexURL() + " ");
    EXPECT_TRUE(bank.reset->isEnabled());
    QTest::mouseClick(bank.reset, Qt::LeftButton);
    EXPECT_EQ(state.config().bankIndexURL, AppConfig::defaultBankIndexURL());
    EXPECT_EQ(bank.field->text(), AppConfig::defaultBankIndexURL());

    // Cleared and left: empty is stored; cleared (or blanks) and Return: the default.
    const auto &topic = page.topicRow();
    topic.field->setFocus();
    topic.field->selectAll();
    QTest::keyClick(topic.field, Qt::Key_Backspace);
    // The default does not jump back in at this point, so a user can empty the field and type
    // another address.
    EXPECT_EQ(state.config().topicIndexURL, "");
    QTest::keyClicks(topic.field, "   ");
    EXPECT_EQ(state.config().topicIndexURL, "   ");
    // Three blanks count as empty on Return, so both the stored value and the visible text change
    // to the default.
    QTest::keyClick(topic.field, Qt::Key_Return);
    EXPECT_EQ(state.config().topicIndexURL, AppConfig::defaultTopicIndexURL());
    EXPECT_EQ(topic.field->text(), AppConfig::defaultTopicIndexURL());

    EXPECT_TRUE(OnlineSettings::isBlank(""));
    EXPECT_TRUE(OnlineSettings::isBlank(" \t"));
    // Spaces and tabs count as blank, but a line break does not.
    EXPECT_FALSE(OnlineSettings::isBlank(" \n"));
}

// Two feeds can have the same name and address, so a row is tied to its feed by ID and not by
// content or position.
TEST_F(ContentSettingsTest, NewsRowsAreAddedRemovedAndEditedInPlaceByID)
{
    AppState &state = start();
    // Without the starting feeds, indexes 0 and 1 are the two rows added below.
    state.updateConfig([](AppConfig &c) { c.newsFeeds.clear(); });
    NewsSettings page(state);
    page.show();
    EXPECT_TRUE(page.rows().isEmpty());

    auto *add = page.findChild<QPushButton *>("addFeed");
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(state.config().newsFeeds.size(), 2);
    EXPECT_EQ(state.config().newsFeeds[0].name, "");
    EXPECT_EQ(state.config().newsFeeds[0].url, "");
    // Both new feeds are empty, so the ID is all that tells them apart.
    EXPECT_NE(state.config().newsFeeds[0].id, state.config().newsFeeds[1].id);
    ASSERT_EQ(page.rows().size(), 2);

    // Both rows typed the same; typing keeps the row, its focus and cursor.
    for (const NewsSettings::Row &row : page.rows()) {
        row.name->setFocus();
        // The Chinese name goes in as committed input text; the plain ASCII address below can be
        // typed key by key.
        commitInputText(row.name, "新华");
        row.url->setFocus();
        QTest::keyClicks(row.url, "https://example.org/rss");
    }
    // A copy of the row's widget pointers, compared after the edit to show that the page kept the
    // same field and did not rebuild the row.
    const NewsSettings::Row first = page.rows()[0];
    first.url->setFocus();
    first.url->setCursorPosition(8);
    QTest::keyClick(first.url, Qt::Key_X);
    EXPECT_EQ(page.rows()[0].url, first.url);
    EXPECT_EQ(first.url->cursorPosition(), 9);
    EXPECT_EQ(state.config().newsFeeds[0].url, "https://xexample.org/rss");
    EXPECT_EQ(state.config().newsFeeds[1].url, "https://example.org/rss");
    EXPECT_EQ(state.config().newsFeeds[1].name, "新华");

    // Removing the first of two look-alike feeds keeps the second.
    const QString second = state.config().newsFeeds[1].id;
    QTest::mouseClick(first.remove, Qt::LeftButton);
    settle();
    ASSERT_EQ(state.config().newsFeeds.size(), 1);
    // The second feed has moved to index 0, so the ID saved before the click is what proves that
    // the right one is left.
    EXPECT_EQ(state.config().newsFeeds[0].id, second);
    ASSERT_EQ(page.rows().size(), 1);
    EXPECT_EQ(page.rows()[0].url->text(), "https://example.org/rss");

    // A rename from elsewhere reaches the row.
    state.updateConfig([](AppConfig &c) { c.newsFeeds[0].name = "人民"; });
    // Read straight after the update, so the field has to follow the configuration without waiting
    // for events.
    EXPECT_EQ(page.rows()[0].name->text(), "人民");
}

TEST_F(ContentSettingsTest, EmptyFeedNameIsGuessedOnTheNextLoad)
{
    AppState &state = start();
    NewsSettings page(state);
    QTest::mouseClick(page.findChild<QPushButton *>("addFeed"), Qt::LeftButton);
    // A new feed is added at the end, behind any that the configuration already has.
    const NewsSettings::Row row = page.rows().last();
    row.url->setFocus();
    QTest::keyClicks(row.url, "https://news.example.com/feed");
    // A second store on the same folder and keys reads what was written to disk, so the edit must
    // be saved by now. The name was never typed, and loading fills it in from the address.
    ConfigStore store(fx.configDirectory(), fx.keys);
    const AppConfig reread = store.load();
    EXPECT_EQ(reread.newsFeeds.last().name, NewsFeed::guessName("https://news.example.com/feed"));
}

TEST_F(ContentSettingsTest, ReportPickerListsProfilesAndResetsTouchOnlyTheirTemplate)
{
    AppState &state = start();
    // With no profiles, the picker holds only its automatic entry.
    state.updateConfig([](AppConfig &c) { c.llmProfiles.clear(); });
    ReportSettings page(state);
    page.show();
    QComboBox *picker = page.profilePicker();
    ASSERT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), "自动（第一个档案）");

    state.updateConfig([](AppConfig &c) {
        c.llmProfiles = {LLMProfile("p1", "本地", "http://127.0.0.1:1/v1", "", "qwen"),
                         LLMProfile("p2", "云端", "https://api.example.com/v1", "", "")};
    });
    // The open page picks up the new profiles: the automatic entry stays first and the two
    // profiles follow in their order.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(1), "本地（qwen）");
    // A profile without a model keeps its brackets, with nothing between them.
    EXPECT_EQ(picker->itemText(2), "云端（）");
    picker->setFocus();
    // One step down from the automatic entry at index 0 selects index 1, the profile "p1".
    QTest::keyClick(picker, Qt::Key_Down); // "activated" by the user
    EXPECT_EQ(state.config().report.llmProfileID, "p1");
    state.updateConfig([](AppConfig &c) { c.report.llmProfileID = "gone"; });
    // An ID that matches no profile shows no selection, instead of looking like the automatic
    // choice.
    EXPECT_EQ(picker->currentIndex(), -1);

    // Typing, then emptying an editor stores exactly that.
    page.promptSystem()->setFocus();
    page.promptSystem()->selectAll();
    QTest::keyClick(page.promptSystem(), Qt::Key_Backspace);
    // An empty prompt is a value of its own; the default text returns only with the reset button.
    EXPECT_EQ(state.config().report.prompt.system, "");
    page.briefUser()->setFocus();
    commitInputText(page.briefUser(), "加");
    // Taken while the brief template differs from its default, so the first reset can be shown to
    // leave it alone.
    const PromptTemplate brief = state.config().report.briefPrompt;
    EXPECT_TRUE(brief.user.contains("加"));

    QTest::mouseClick(page.findChild<QPushButton *>("resetReportPrompt"), Qt::LeftButton);
    EXPECT_EQ(state.config().report.prompt, DefaultPrompts::report());
    EXPECT_EQ(state.config().report.briefPrompt, brief);
    EXPECT_EQ(page.promptSystem()->toPlainText(), DefaultPrompts::report().system);
    // The brief template has its own button, and its editor has to show the restored text as well.
    QTest::mouseClick(page.findChild<QPushButton *>("resetBriefPrompt"), Qt::LeftButton);
    EXPECT_EQ(state.config().report.briefPrompt, DefaultPrompts::reportBrief());
    EXPECT_EQ(page.briefUser()->toPlainText(), DefaultPrompts::reportBrief().user);

    EXPECT_EQ(ReportSettings::briefCaption(), "复述「20 字极简总结」专用 · System 提示词");
    bool captionShown = false;
    // The caption is looked for by its text among all labels on the page, so the check does not
    // depend on where it is placed.
    for (QLabel *label : page.findChildren<QLabel *>())
        captionShown = captionShown || label->text() == ReportSettings::briefCaption();
    EXPECT_TRUE(captionShown);
}

} // namespace
} // namespace lark::test
