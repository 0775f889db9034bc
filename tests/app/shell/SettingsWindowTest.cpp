// The settings window as a window of its own over the main window: every
// dialog its pages open, through the window's real presenter, belongs to it,
// blocks it and sits on it, while the main window keeps its own dialogs.
#include "ShellFixture.h"

#include "llm/LocalLLM.h"
#include "settings/GeneralSettings.h"
#include "settings/PathRow.h"
#include "settings/SettingsView.h"
#include "settings/StorageChange.h"
#include "settings/UsersSettingsPage.h"
#include "shell/SettingsWindow.h"
#include "state/AppState.h"
#include "state/LocalModelFiles.h"
#include "state/UiPrefs.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace lark::test {
namespace {

// Each test runs the same way: start() builds the app and main window, open() brings up the
// settings window on one tab, a button or page call raises a dialog, and openDialog() finds that
// dialog among the application's top-level widgets. start() has to come first, because the helpers
// use the main window and app it creates.
class SettingsWindowTest : public ShellTest {
protected:
    SettingsWindow *open(const QString &tag)
    {
        // showSettings() takes no tab, so the wanted one goes in through the stored preference,
        // and it must be set before the window is shown.
        app().prefs().setSettingsTab(tag);
        SettingsWindow *settings = window->showSettings();
        // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a
        // function returning a pointer can't do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
        return settings;
    }
    // The one visible dialog, once it is up.
    static QDialog *openDialog()
    {
        // Stays null if no dialog appears within the limit, so callers check the result before
        // using it.
        QDialog *found = nullptr;
        (void)QTest::qWaitFor(
            [&found] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                        found = dialog;
                }
                return found != nullptr;
            },
            lark::test::kWaitLimitMs);
        return found;
    }
    // A failed ASSERT in here leaves only this helper; the calling test carries on with the
    // failure recorded.
    static void write(const QString &file, const QByteArray &data = "{}")
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QString llmFolder() { return LocalLLM::directory(app().configStore().directory()); }
};

// What a learner does on the settings window, and the dialog it opens.
struct DialogCase {
    const char *name;
    const char *tag;
    // May destroy the window it is given, so the caller must not use that reference afterwards.
    std::function<void(SettingsWindow &)> open;
};

TEST_F(SettingsWindowTest, EveryDialogOfTheSettingsWindowBlocksItAndSitsOnIt)
{
    start();
    // The cases share one app and run in order, so files written by one are still there for the
    // next.
    const QList<DialogCase> cases = {
        {"folder choice", "general",
         [](SettingsWindow &s) {
             auto *page = qobject_cast<GeneralSettings *>(s.view()->page(QStringLiteral("general")));
             page->storageRow()->chooseButton()->click();
         }},
        {"migration question", "general",
         [this](SettingsWindow &s) {
             const QString old = app().storageDirectory();
             // Gives the current storage folder some user data before the move is requested.
             SettingsWindowTest::write(old + "/users/" + WindowFixture::userName + "/banks/a.json");
             auto *page = qobject_cast<GeneralSettings *>(s.view()->page(QStringLiteral("general")));
             // A sibling of the present folder: for /x/data this is /x/data/../moved, that is
             // /x/moved. Calling change() directly skips the folder chooser, so the dialog found
             // is the question.
             const QString target = QDir(old).filePath("../moved");
             page->storageChange()->change(target, target);
         }},
        {"update check alert", "general",
         [](SettingsWindow &s) {
             s.view()->page(QStringLiteral("general"))->findChild<QPushButton *>("checkUpdate")->click();
         }},
        {"user delete", "users",
         [](SettingsWindow &s) {
             qobject_cast<UsersSettingsPage *>(s.view()->page(QStringLiteral("users")))
                 ->confirmDelete(WindowFixture::userName);
         }},
        {"GGUF import", "models",
         [](SettingsWindow &s) {
             s.view()->page(QStringLiteral("models"))->findChild<QPushButton *>("llmImport")->click();
         }},
        {"local model delete", "models",
         [this](SettingsWindow &s) {
             SettingsWindowTest::write(QDir(llmFolder()).filePath("mine.gguf"), "GGUF");
             // The section reads the folder when it is made.
             delete &s;
             // From here s is dangling. open() has to build a new window, whose models page then
             // finds mine.gguf; its row is looked up by the object name "llmFile:" plus the file
             // name.
             SettingsWindow *fresh = open(QStringLiteral("models"));
             fresh->view()->findChild<QWidget *>("llmFile:mine.gguf")->findChild<QToolButton *>("delete")->click();
         }},
    };
    for (const DialogCase &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsWindow *settings = open(QString::fromUtf8(c.tag));
        c.open(*settings);
        settings = window->settingsWindow(); // a case may make it anew
        QDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), settings);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // Only the dialog's centre has to lie inside, so a dialog larger than the window still
        // passes.
        EXPECT_TRUE(settings->frameGeometry().contains(dialog->frameGeometry().center()));

        // While it is up, a click on the settings window's tabs goes nowhere.
        const QString before = settings->view()->currentTag();
        const QString other = before == QLatin1String("news") ? QStringLiteral("online") : QStringLiteral("news");
        // Through the window system, where modality is enforced.
        QToolButton *tab = settings->view()->tabButton(other);
        // A click sent to a QWindow takes window coordinates, so the tab's centre is mapped from
        // the button to the settings window.
        const QPoint at = tab->mapTo(settings, tab->rect().center());
        QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(settings->view()->currentTag(), before);

        dialog->reject();
        (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, lark::test::kWaitLimitMs);
        settle();
        // The same click at the same point now switches the tab, which proves the earlier one was
        // stopped by the dialog and didn't simply miss.
        QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(settings->view()->currentTag(), other);
        // The main window asked nothing.
        EXPECT_TRUE(presenter.questions.isEmpty());
        // This presenter is the fake that start() hands to the main window; an entry in it would
        // mean a page had asked through the wrong window.
        EXPECT_TRUE(presenter.fileRequests.isEmpty());
        settings->close();
    }
}

TEST_F(SettingsWindowTest, AnImportOfAFileAlreadyThereIsToldOnTheSettingsWindow)
{
    start();
    // The file must exist in the models folder before the import, since the chooser then picks
    // that very file.
    write(QDir(llmFolder()).filePath("Here.gguf"), "GGUF");
    SettingsWindow *settings = open(QStringLiteral("models"));
    settings->view()->page(QStringLiteral("models"))->findChild<QPushButton *>("llmImport")->click();
    auto *chooser = qobject_cast<QFileDialog *>(openDialog());
    ASSERT_NE(chooser, nullptr);
    chooser->selectFile(QDir(llmFolder()).filePath("Here.gguf"));
    // accept() is protected in QFileDialog but public in QDialog; being virtual, the call through
    // the base still runs the file dialog's own version.
    static_cast<QDialog *>(chooser)->accept();
    QMessageBox *box = nullptr;
    (void)QTest::qWaitFor(
        [&box] {
            // Looks for a message box in particular, because openDialog() would also settle for a
            // chooser that is still visible.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
            return box != nullptr;
        },
        lark::test::kWaitLimitMs);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), LocalModelFiles::alreadyThereMessage());
    EXPECT_EQ(box->parentWidget(), settings);
    box->reject();
    settle();
}

TEST_F(SettingsWindowTest, TheSettingsWindowStandsOverTheMainWindowAndGoesWithIt)
{
    start();
    SettingsWindow *settings = open(QStringLiteral("general"));
    ASSERT_NE(settings->windowHandle(), nullptr);
    EXPECT_EQ(settings->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_TRUE(settings->isWindow());
    // Opening it again shows the same window.
    EXPECT_EQ(window->showSettings(), settings);
    // A QPointer turns null when its object is destroyed, so it can be checked safely after the
    // main window has gone.
    QPointer<SettingsWindow> gone(settings);
    window.reset();
    EXPECT_TRUE(gone.isNull());
}

// At the narrowest the window can be, its ten tabs show their whole titles
// with clear room between one tab's title and the next.
TEST_F(SettingsWindowTest, TheTenTabsFitTheNarrowestWindowWithRoomBetween)
{
    start();
    SettingsWindow *settings = open(QStringLiteral("general"));
    EXPECT_EQ(settings->size(), QSize(640, 520));
    settings->resize(settings->minimumSizeHint().width(), 520);
    // The opening width is also the least: asking for the hint's width must still end at 640.
    ASSERT_TRUE(QTest::qWaitFor([settings] { return settings->width() == 640; }, 5000));
    SettingsView *view = settings->view();
    ASSERT_EQ(view->tags().size(), 10);
    QList<QRect> titles;
    for (const QString &tag : view->tags()) {
        SCOPED_TRACE(tag.toStdString());
        QToolButton *tab = view->tabButton(tag);
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(tab->isVisible());
        const int text = tab->fontMetrics().horizontalAdvance(tab->text());
        EXPECT_GE(tab->width(), text + 8);
        // Where the title is drawn: centred under the icon.
        const QRect button(tab->mapTo(settings, QPoint(0, 0)), tab->size());
        // With a button at x 100, 60 wide, and a 40 wide title, the centre is 129 and the title
        // spans 109 to 148.
        titles << QRect(button.center().x() - text / 2, button.top(), text, button.height());
        EXPECT_TRUE(settings->rect().contains(button));
    }
    // QRect::right() is the last pixel inside, so a difference of 12 leaves 11 clear columns. Tabs
    // out of left-to-right order would give a negative difference and fail.
    for (qsizetype i = 1; i < titles.size(); ++i)
        EXPECT_GE(titles[i].left() - titles[i - 1].right(), 12) << view->tags()[i].toStdString();
}

} // namespace
} // namespace lark::test
