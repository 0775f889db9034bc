/*
 * Tests the page of general options and the text helpers it displays. The helpers are static
 * functions and are checked against tables of cases without any window. The fixture tests first
 * call start() for an AppState, build the page on it and drive its widgets with clicks and keys.
 * They look in both directions: a user action must reach the configuration, and a change made
 * through updateConfig must reach the widgets. The fixture's configChanges counter is read as a
 * difference from a baseline, which exposes a widget that writes back what it was merely told to
 * show.
 */
#include "SettingsFixture.h"

#include "settings/GeneralSettings.h"
#include "settings/PathRow.h"
#include "shortcuts/ShortcutRecorder.h"
#include "update/Updater.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace lark::test {
namespace {

using GeneralSettingsTest = SettingsTest;

TEST(PathRowText, OnlyALeadingHomeBecomesTilde)
{
    struct Case {
        QString path, home, shown;
    };
    // The home folder has to match whole path components: "/home/al" shortens
    // "/home/al/Documents/voxlark" but not "/home/alice/voxlark", which a plain prefix comparison
    // would turn into "~ice/voxlark". A trailing slash on the home makes no difference, and a home
    // of "/" shortens nothing although "/data/voxlark" starts with it.
    const Case cases[] = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/", "/home/al", "~/"},
        {"/home/al/Documents/voxlark", "/home/al", "~/Documents/voxlark"},
        {"/home/al/x", "/home/al/", "~/x"},
        {"/home/alice/voxlark", "/home/al", "/home/alice/voxlark"},
        {"/mnt/b/home/al/x", "/home/al", "/mnt/b/home/al/x"},
        {"/data/voxlark", "/home/al", "/data/voxlark"},
        {"/data/voxlark", "/", "/data/voxlark"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathRow::displayPath(c.path, c.home), c.shown) << c.path.toStdString();
}

TEST(GeneralSettingsText, FontSizeDropsTheFractionAndPhasesShowTheirText)
{
    EXPECT_EQ(GeneralSettings::fontSizeText(18), "18 pt");
    // The fraction is cut, not rounded, so 20.7 gives 20 and not 21.
    EXPECT_EQ(GeneralSettings::fontSizeText(20.7), "20 pt");
    // Neither NaN nor 1e300 has an int value, and converting such a double is undefined in C++, so
    // both must end in the dash.
    EXPECT_EQ(GeneralSettings::fontSizeText(std::nan("")), "— pt");
    EXPECT_EQ(GeneralSettings::fontSizeText(1e300), "— pt");

    using Phase = Updater::Phase;
    // Each row gives a phase, its label text and whether a new check may start. A run in progress
    // blocks another one; a finished run, failed or not, allows it. The failure message is shown
    // unchanged.
    const std::tuple<Phase, QString, bool> phases[] = {
        {Phase::idle(), "", true},
        {Phase::checking(), "检查中…", false},
        {Phase::downloading(), "下载中…", false},
        {Phase::upToDate(), "已是最新", true},
        {Phase::failed("检查更新失败：无法连接服务器。"), "检查更新失败：无法连接服务器。", true},
    };
    for (const auto &[phase, text, enabled] : phases) {
        EXPECT_EQ(GeneralSettings::phaseText(phase), text);
        EXPECT_EQ(GeneralSettings::canCheck(phase), enabled) << text.toStdString();
    }
}

TEST_F(GeneralSettingsTest, StorageRowShowsResetOnlyForACustomFolderAndCancelChangesNothing)
{
    AppState &state = start();
    GeneralSettings page(state, presenter);
    page.show();
    PathRow *row = page.storageRow();
    EXPECT_TRUE(row->resetButton()->isHidden());
    // The expected text is computed with the real home folder, so the check holds wherever the
    // fixture keeps its storage.
    EXPECT_EQ(row->shownPath(), PathRow::displayPath(fx.storageDirectory(), QDir::homePath()));

    // Cancelled folder dialog: no call, no change.
    const int before = configChanges;
    QTest::mouseClick(row->chooseButton(), Qt::LeftButton);
    ASSERT_EQ(presenter.fileRequests.size(), 1);
    EXPECT_EQ(presenter.fileRequests[0].mode, FileRequest::Mode::openFolder);
    EXPECT_EQ(configChanges, before);
    // An unset storageDirectory stands for the default folder, and that is the state in which the
    // reset button stays hidden.
    EXPECT_FALSE(state.config().storageDirectory);

    // Another folder stored elsewhere: the row follows.
    const QString other = fx.root() + "/elsewhere";
    state.updateConfig([&](AppConfig &c) { c.storageDirectory = other; });
    EXPECT_FALSE(row->resetButton()->isHidden());
    // The raw path is expected here, so the fixture's root has to lie outside the home folder,
    // where displayPath shortens nothing.
    EXPECT_EQ(row->shownPath(), other);
}

TEST_F(GeneralSettingsTest, TogglesWriteOnClickAndFollowTheConfiguration)
{
    AppState &state = start();
    GeneralSettings page(state, presenter);
    page.show();
    struct Toggle {
        const char *name;
        // A pointer to member lets one loop read and write a different flag of AppConfig on each
        // pass.
        bool AppConfig::*value;
    };
    const Toggle toggles[] = {{"autoUpdate", &AppConfig::autoUpdate},
                              {"voiceProcessing", &AppConfig::voiceProcessing},
                              {"showPinyin", &AppConfig::showPinyin},
                              {"recordingGlow", &AppConfig::recordingGlow}};
    for (const Toggle &t : toggles) {
        auto *box = page.findChild<QCheckBox *>(t.name);
        ASSERT_NE(box, nullptr) << t.name;
        EXPECT_EQ(box->isChecked(), state.config().*t.value) << t.name;
        const bool was = state.config().*t.value;
        const int before = configChanges;
        // QCheckBox ignores clicks outside its indicator and label, and the centre of a stretched
        // box, the default click position, may lie there.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); // on the indicator
        EXPECT_EQ(state.config().*t.value, !was) << t.name;
        EXPECT_EQ(configChanges, before + 1) << t.name;
        // A change from elsewhere moves the box and writes nothing more.
        state.updateConfig([&](AppConfig &c) { c.*t.value = was; });
        EXPECT_EQ(box->isChecked(), was) << t.name;
        // One change came from the click and one from updateConfig; a third would mean that moving
        // the box from code was taken for a user's click.
        EXPECT_EQ(configChanges, before + 2) << t.name;
    }
}

TEST_F(GeneralSettingsTest, ShortcutResetIsEnabledOnlyAwayFromTheDefaults)
{
    AppState &state = start();
    // The defaults are stored explicitly, so the disabled button below does not depend on what
    // start() loaded.
    state.updateConfig([](AppConfig &c) { c.shortcuts = ShortcutConfig(); });
    GeneralSettings page(state, presenter);
    page.show();
    auto *reset = page.findChild<QPushButton *>("resetShortcuts");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled());

    auto *cancel = page.findChild<ShortcutRecorder *>("cancelShortcut");
    ASSERT_NE(cancel, nullptr);
    // The recorder takes the next key press as the new shortcut only once it has been started.
    cancel->start();
    QTest::keyClick(cancel, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(state.config().shortcuts == ShortcutConfig());
    EXPECT_TRUE(reset->isEnabled());

    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(state.config().shortcuts == ShortcutConfig());
    // Names one default outright, since the comparison with ShortcutConfig() would hold whatever
    // the defaults were.
    EXPECT_EQ(state.config().shortcuts.record, KeyShortcut::space());
    EXPECT_FALSE(reset->isEnabled());
}

TEST_F(GeneralSettingsTest, FractionalFontSizeIsShownWithoutBeingWrittenBack)
{
    AppState &state = start();
    // Stored before the page exists, so the page's first filling of the slider is what gets
    // tested. A QSlider holds whole numbers, and treating its 20 as user input would overwrite
    // 20.7.
    state.updateConfig([](AppConfig &c) { c.fontSize = 20.7; });
    const int before = configChanges;
    GeneralSettings page(state, presenter);
    page.show();
    auto *slider = page.findChild<QSlider *>("fontSize");
    auto *label = page.findChild<QLabel *>("fontSizeLabel");
    auto *preview = page.findChild<QLabel *>("fontPreview");
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(label->text(), "20 pt");
    EXPECT_EQ(preview->font().pixelSize(), 21); // drawn at 20.7, rounded to whole pixels
    EXPECT_EQ(state.config().fontSize, 20.7);
    EXPECT_EQ(configChanges, before);

    // A user step writes once per step.
    slider->setFocus();
    // The step starts from the slider's 20, not from the stored 20.7, so the result is 21.0 and
    // not 21.7.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(state.config().fontSize, 21.0);
    EXPECT_EQ(label->text(), "21 pt");
    EXPECT_EQ(configChanges, before + 1);
}

TEST_F(GeneralSettingsTest, UpdateRowFollowsACheckFromStartToFailure)
{
    AppState &state = start();
    GeneralSettings page(state, presenter);
    page.show();
    auto *button = page.findChild<QPushButton *>("checkUpdate");
    auto *phase = page.findChild<QLabel *>("updatePhase");
    auto *version = page.findChild<QLabel *>("versionLabel");
    EXPECT_EQ(version->text(), "当前版本 " + Updater::currentVersion());
    EXPECT_TRUE(phase->isHidden()); // idle: only the button
    EXPECT_TRUE(button->isEnabled());

    // Connected before the click, so that a run that ends at once is still counted.
    QSignalSpy finished(&state.updater(), &Updater::runFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(phase->text(), "检查中…");
    // QSignalSpy::wait() waits for a further signal, so without the count check a run that had
    // already finished would cost the full 20 seconds and then fail.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    ASSERT_EQ(state.updater().phase().kind, Updater::Phase::Kind::failed);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(phase->isHidden());
    // The tooltip carries the whole failure message, and the label stays visible, unlike in the
    // idle phase.
    EXPECT_EQ(phase->toolTip(), state.updater().phase().message);
    EXPECT_EQ(phase->palette().color(QPalette::WindowText), Theme::color(Tone::record));
}

} // namespace
} // namespace lark::test
