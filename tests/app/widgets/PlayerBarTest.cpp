/*
 * Drives the player bar and the sample player against a fake media player, whose list of calls
 * shows what the widgets asked for. The fixture holds one fake factory, one AudioPlayback built on
 * it and one window; tests add a bar to the window's layout, show the window, send mouse and key
 * events, then compare the widgets' texts, the playback state and the recorded calls. A bar loads
 * its address when it appears, so the window must be shown before players.last() is used. The
 * sample player adds an address check in front of the bar and stops the sound when its passage
 * changes or it is left.
 */
#include "widgets/PlayerBar.h"
#include "audio/AudioPlayback.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/SamplePlayer.h"

#include "support/FakeMediaPlayer.h"
#include "support/QtPrinters.h"
#include "support/ui/WidgetTestSupport.h"
#include "widgets/Theme.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::FakeMediaPlayerFactory;

TEST(PlayerBarText, TimesAndSpeeds)
{
    // Seconds are cut, not rounded, so 59.9 stays at 0:59. Minutes run on past an hour: 3605 s is
    // 60 minutes and 5 seconds and reads 60:05. A negative or infinite time reads 0:00, so the
    // label keeps its shape while the player has no usable time.
    const std::pair<double, const char *> times[] = {
        {0, "0:00"}, {59.9, "0:59"}, {61, "1:01"}, {3605, "60:05"}, {600, "10:00"}, {-3, "0:00"}, {INFINITY, "0:00"},
    };
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(PlayerBar::format(seconds), QString::fromUtf8(text)) << seconds;

    // Zeros at the end are dropped: 2.0 gives 2×, while 0.75 keeps both digits.
    const std::pair<float, const char *> rates[] = {
        {1.0f, "1×"}, {2.0f, "2×"}, {0.75f, "0.75×"}, {1.25f, "1.25×"}, {1.5f, "1.5×"},
    };
    for (const auto &[rate, text] : rates)
        EXPECT_EQ(PlayerBar::rateLabel(rate), QString::fromUtf8(text)) << rate;
    // The order counts as well as the values: the speed menu lists them in this order, and its
    // test picks entries by position. These five rates are exact in binary, so comparing floats
    // with == holds.
    EXPECT_EQ(PlayerBar::speeds(), (QList<float>{0.75f, 1.0f, 1.25f, 1.5f, 2.0f}));
}

namespace {

class PlayerBarTest : public ::testing::Test {
protected:
    // The playback takes its players from the fake factory, so a load shows up as a new entry in
    // players.players. The layout is built on the window, which then owns it.
    void SetUp() override
    {
        playback = std::make_unique<AudioPlayback>(players.factory());
        window.resize(900, 200);
        layout = new QVBoxLayout(&window);
    }

    // Adding the bar to the layout makes it a child of the window, which deletes it at the end. A
    // test may delete a bar sooner; Qt then takes it out of the layout and the window alike.
    PlayerBar *addBar(const QUrl &url, bool spaceKey = true, bool docked = true)
    {
        auto *bar = new PlayerBar(*playback, url, spaceKey, docked);
        layout->addWidget(bar);
        return bar;
    }
    // Waits until the window is active, not merely exposed, because key presses such as the space
    // key count on an active window. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void showWindow()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Searches all descendants for a widget with both this type and this object name, so the
    // object names are part of what these tests pin down. A miss is recorded with the name and
    // returns null.
    template <class T>
    T *find(QWidget *bar, const char *name)
    {
        T *w = bar->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The order of these members matters: they are destroyed from the bottom up, so the window and
    // its bars go first, then the playback the bars were built on, and the factory behind the
    // playback last.
    FakeMediaPlayerFactory players;
    std::unique_ptr<AudioPlayback> playback;
    QWidget window;
    QVBoxLayout *layout = nullptr;
    // The tests with this address only compare it with what the player and the playback report.
    const QUrl take = QUrl::fromLocalFile(QStringLiteral("/data/users/a/records/x/audio.m4a"));
};

} // namespace

TEST_F(PlayerBarTest, AppearingLoadsWithoutPlayingAndShowsTheEmptyState)
{
    PlayerBar *bar = addBar(take);
    EXPECT_EQ(players.players.size(), 0) << "nothing loads before the bar appears";
    showWindow();
    ASSERT_EQ(players.players.size(), 1);
    EXPECT_EQ(players.last()->url(), take);
    EXPECT_FALSE(playback->isPlaying());

    auto *slider = find<QSlider>(bar, "seekSlider");
    // Until a duration is known the slider is disabled but keeps a range of 100 ms, so its minimum
    // and maximum differ.
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100) << "0 to 0.1 s in milliseconds";
    EXPECT_EQ(find<QLabel>(bar, "elapsedTime")->text(), QStringLiteral("0:00"));
    EXPECT_EQ(find<QLabel>(bar, "totalTime")->text(), QStringLiteral("0:00"));
    EXPECT_EQ(find<QToolButton>(bar, "speedButton")->text(), QStringLiteral("1×"));
    EXPECT_EQ(find<QToolButton>(bar, "speedButton")->toolTip(), QStringLiteral("播放速度"));

    // A bar built again on the same address keeps the player's item.
    delete bar;
    addBar(take);
    EXPECT_EQ(players.players.size(), 1);
}

TEST_F(PlayerBarTest, PlayPauseFollowsThePlayer)
{
    PlayerBar *bar = addBar(take);
    showWindow();
    auto *play = find<QToolButton>(bar, "playButton");
    auto *meter = find<AudioVisualizer>(bar, "playerMeter");
    EXPECT_EQ(play->accessibleName(), QStringLiteral("播放"));
    EXPECT_EQ(play->toolTip(), QStringLiteral("播放（空格）"));
    EXPECT_FALSE(meter->isActive());

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(playback->isPlaying());
    // Starting to play reaches the player as a rate, namely the chosen speed, so the last call is
    // "rate 1" and not a separate play call. Pausing is recorded under its own name.
    EXPECT_EQ(players.last()->calls.last(), QStringLiteral("rate 1"));
    EXPECT_EQ(play->accessibleName(), QStringLiteral("暂停"));
    EXPECT_EQ(play->toolTip(), QStringLiteral("暂停（空格）"));
    EXPECT_TRUE(meter->isActive());
    EXPECT_EQ(meter->barCount(), 12);
    EXPECT_EQ(meter->size(), QSize(44, 20));

    // Duration and time arrive from the player after loading. The slider counts milliseconds, so
    // 3605 s gives a maximum of 3605000 and 61.4 s a value of 61400, while the label cuts 61.4 s
    // to 1:01.
    players.last()->loadDuration(3605);
    players.last()->reportTime(61.4);
    EXPECT_EQ(find<QLabel>(bar, "elapsedTime")->text(), QStringLiteral("1:01"));
    EXPECT_EQ(find<QLabel>(bar, "totalTime")->text(), QStringLiteral("60:05"));
    auto *slider = find<QSlider>(bar, "seekSlider");
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(slider->maximum(), 3605000);
    EXPECT_EQ(slider->value(), 61400);

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(players.last()->calls.last(), QStringLiteral("pause"));
    EXPECT_FALSE(meter->isActive());
}

TEST_F(PlayerBarTest, SeekingFollowsTheSliderAndAPlayerReportDoesNotSeek)
{
    PlayerBar *bar = addBar(take);
    showWindow();
    players.last()->loadDuration(120);
    auto *slider = find<QSlider>(bar, "seekSlider");
    // Drops the calls made while loading, so that the list compared below holds the seeks and
    // nothing else.
    players.last()->calls.clear();

    // The report changes the slider's value just as a drag does. If the bar took both for the
    // user's wish, each report would send the player back to a time it had already passed.
    players.last()->reportTime(10);
    EXPECT_TRUE(players.last()->calls.isEmpty()) << "a time report moves the slider without seeking";

    // Dragging: every change seeks.
    slider->setSliderDown(true);
    // Positions are milliseconds and seeks are seconds: 30000 becomes "seek 30 exact" and 45500
    // becomes "seek 45.5 exact". Letting go adds no third seek, since the last change has already
    // been sent.
    slider->setSliderPosition(30000);
    slider->setSliderPosition(45500);
    slider->setSliderDown(false);
    EXPECT_EQ(players.last()->calls, (QStringList{QStringLiteral("seek 30 exact"), QStringLiteral("seek 45.5 exact")}));
    // No time report follows the seeks in this test, yet the time and the label already stand at
    // the last target; 45.5 s is cut to 0:45.
    EXPECT_DOUBLE_EQ(playback->currentTime(), 45.5);
    EXPECT_EQ(find<QLabel>(bar, "elapsedTime")->text(), QStringLiteral("0:45"));
}

TEST_F(PlayerBarTest, SpeedMenuSetsTheRateAndMovesTheCheckMark)
{
    PlayerBar *bar = addBar(take);
    showWindow();
    auto *speed = find<QToolButton>(bar, "speedButton");
    QStringList titles;
    for (QAction *a : speed->menu()->actions())
        titles << a->text();
    // The check mark is part of the action's text, set off by two spaces, so comparing titles also
    // shows which speed is marked. A new bar marks 1×.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("0.75×"), QStringLiteral("1×  ✓"), QStringLiteral("1.25×"),
                                   QStringLiteral("1.5×"), QStringLiteral("2×")}));

    // Position 3 is 1.5×. Nothing is playing yet, but the playback keeps the rate, the button
    // shows it, and the mark leaves position 1 for position 3.
    speed->menu()->actions().at(3)->trigger();
    EXPECT_FLOAT_EQ(playback->rate(), 1.5f);
    EXPECT_EQ(speed->text(), QStringLiteral("1.5×"));
    EXPECT_EQ(speed->menu()->actions().at(1)->text(), QStringLiteral("1×"));
    EXPECT_EQ(speed->menu()->actions().at(3)->text(), QStringLiteral("1.5×  ✓"));

    // While playing, the new speed reaches the player at once.
    QTest::mouseClick(find<QToolButton>(bar, "playButton"), Qt::LeftButton);
    speed->menu()->actions().at(0)->trigger();
    EXPECT_EQ(players.last()->calls.last(), QStringLiteral("rate 0.75"));
}

TEST_F(PlayerBarTest, ErrorsHangUnderTheBarAndTheControlsStayUsable)
{
    PlayerBar *bar = addBar(take);
    showWindow();
    auto *error = find<QLabel>(bar, "playerError");
    EXPECT_FALSE(error->isVisible());
    QTest::mouseClick(find<QToolButton>(bar, "playButton"), Qt::LeftButton);
    // The message comes from the player and contains markup. The label has to be plain text, or
    // the tags would be taken as formatting instead of being shown as they are.
    players.last()->fail(QStringLiteral("<b>坏文件</b>"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("无法播放：<b>坏文件</b>"));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    // The play button stays enabled after a failure because pressing it is the way to try again,
    // and that press also takes the old message away.
    EXPECT_TRUE(find<QToolButton>(bar, "playButton")->isEnabled());
    QTest::mouseClick(find<QToolButton>(bar, "playButton"), Qt::LeftButton);
    EXPECT_FALSE(error->isVisible()) << "playing again clears the error";
}

TEST_F(PlayerBarTest, SpaceKeyOnlyWhenTheBarHoldsIt)
{
    PlayerBar *held = addBar(take, true);
    showWindow();
    // The key goes to the window and not to a control inside the bar, so the bar must answer it
    // wherever it sits in the window. The first press plays, the second pauses.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(playback->isPlaying());
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(playback->isPlaying());

    held->setSpaceKey(false);
    QTest::keyClick(&window, Qt::Key_Space);
    // Playback was already paused before this press, so a key that still got through would start
    // it and be noticed here.
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(find<QToolButton>(held, "playButton")->toolTip(), QStringLiteral("播放（空格）"))
        << "the tip names the key even without it";
}

TEST_F(PlayerBarTest, ANewAddressLoadsAndNoAddressPlaysWhatIsHeld)
{
    PlayerBar *bar = addBar(take);
    showWindow();
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/data/other.m4a"));
    bar->setUrl(other);
    // Each new address gets a player of its own: the first belongs to take, the second to other.
    ASSERT_EQ(players.players.size(), 2);
    EXPECT_EQ(players.last()->url(), other);
    // An empty address leaves the held item in place. The click below therefore plays other, and
    // the count stays at two because no further player is made.
    bar->setUrl(QUrl());
    EXPECT_EQ(playback->loadedUrl(), other) << "no address loads nothing";
    QTest::mouseClick(find<QToolButton>(bar, "playButton"), Qt::LeftButton);
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_EQ(players.players.size(), 2);
}

TEST_F(PlayerBarTest, FloatingBarsAreNarrowDockedBarsSpan)
{
    PlayerBar *floating = addBar(take, false, false);
    PlayerBar *docked = addBar(take, false, true);
    window.resize(1200, 200);
    showWindow();
    // Lets pending layout work finish, so that the widths read below belong to the new window
    // size.
    QCoreApplication::processEvents();
    auto *floatingStrip = find<QWidget>(floating, "playerStrip");
    auto *dockedStrip = find<QWidget>(docked, "playerStrip");
    EXPECT_EQ(floatingStrip->width(), PlayerBar::floatingMaxWidth);
    // The strip's geometry is relative to the bar, so its centre is compared with half the bar's
    // width. One pixel of slack covers the rounding of whole-number centres.
    EXPECT_NEAR(floatingStrip->geometry().center().x(), floating->width() / 2, 1) << "centred";
    // What the layout can hand out is the window's width less its own left and right margins. A
    // docked strip must fill all of it, with no further inset inside the bar.
    const int offered = window.width() - layout->contentsMargins().left() - layout->contentsMargins().right();
    EXPECT_EQ(docked->width(), offered);
    EXPECT_EQ(dockedStrip->width(), offered);

    // In a narrow pane the floating strip takes what there is.
    window.resize(400, 200);
    QCoreApplication::processEvents();
    EXPECT_LE(floatingStrip->width(), 400);
}

TEST_F(PlayerBarTest, FollowsALightOrDarkPalette)
{
    PlayerBar *bar = addBar(take);
    showWindow();
    QTest::mouseClick(find<QToolButton>(bar, "playButton"), Qt::LeftButton);
    // Playing and then failing brings up the error label, whose colour is checked along with the
    // meter's tint.
    players.last()->fail(QStringLiteral("坏文件"));
    auto *error = find<QLabel>(bar, "playerError");
    auto *meter = find<AudioVisualizer>(bar, "playerMeter");
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(ScorePalette::record.light()));
    EXPECT_EQ(meter->tint(), QColor(ScorePalette::accent.light()));
    {
        // The dark palette holds for this block only and the former one returns at its end. The
        // label and the meter were made before the switch, so they must react to the change and
        // not just read the palette once when built.
        const lark::test::PaletteScope dark(lark::test::darkPalette());
        EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(ScorePalette::record.dark()));
        EXPECT_EQ(meter->tint(), QColor(ScorePalette::accent.dark()));
    }
    EXPECT_EQ(meter->tint(), QColor(ScorePalette::accent.light()));
}

// ---- Sample player ----

TEST(SamplePlayerAddress, OnlyWebAddressesAndDataFolderFiles)
{
    // Real folders are needed because the answer depends on the disk: whether a file exists and
    // where a link leads. The two folders are separate, so one can stand for everything outside
    // the data folder.
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(data.isValid() && elsewhere.isValid());
    QDir(data.path()).mkpath(QStringLiteral("banks"));
    const QString inside = data.filePath(QStringLiteral("banks/s.mp3"));
    const QString outside = elsewhere.filePath(QStringLiteral("s.mp3"));
    for (const QString &path : {inside, outside}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A link inside the data folder that points out of it.
    ASSERT_TRUE(QFile::link(outside, data.filePath(QStringLiteral("banks/link.mp3"))));

    const QString refused = QStringLiteral("无法播放示范：只能播放 http 或 https 地址，或数据目录里的音频文件");
    const QString invalid = QStringLiteral("无法播放示范：地址无效");
    // At most one of url and refusal is filled. Both stay empty for a blank address, which means
    // there is no sample and is not an error.
    struct Case {
        QString remote;
        QString url;
        QString refusal;
    };
    // Accepted local files come back under their canonical path. The temporary folder may itself
    // be reached through a link, so the expected address is built the same way and not from the
    // path as given.
    const QString insideUrl = QUrl::fromLocalFile(QFileInfo(inside).canonicalFilePath()).toString();
    // Location is judged after ".." and links are followed. "banks/../banks/s.mp3" stays inside
    // and is accepted, while data path + "/../" + the other folder's name begins with the data
    // path yet ends outside, so comparing the beginning of the text would not do. A missing file
    // gets the same refusal as one outside. "audio/a.mp3" has neither a scheme nor an absolute
    // path and counts as invalid. A scheme in capitals is accepted and comes back in lower case.
    const Case cases[] = {
        {QStringLiteral(""), QString(), QString()},
        {QStringLiteral("  "), QString(), QString()},
        {QStringLiteral("https://cdn.example.com/a.mp3"), QStringLiteral("https://cdn.example.com/a.mp3"), QString()},
        {QStringLiteral("HTTP://example.com/a.mp3"), QStringLiteral("http://example.com/a.mp3"), QString()},
        {QStringLiteral("ftp://example.com/a.mp3"), QString(), refused},
        {QStringLiteral("javascript:alert(1)"), QString(), refused},
        {QStringLiteral("smb://server/share/a.mp3"), QString(), refused},
        {QStringLiteral("file:///etc/passwd"), QString(), refused},
        {QUrl::fromLocalFile(outside).toString(), QString(), refused},
        {QUrl::fromLocalFile(inside).toString(), insideUrl, QString()},
        {inside, insideUrl, QString()},
        {data.path() + QStringLiteral("/banks/../banks/s.mp3"), insideUrl, QString()},
        {data.path() + QStringLiteral("/../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/s.mp3"),
         QString(), refused},
        {data.filePath(QStringLiteral("banks/link.mp3")), QString(), refused},
        {data.filePath(QStringLiteral("banks/missing.mp3")), QString(), refused},
        {QStringLiteral("audio/a.mp3"), QString(), invalid},
        {QStringLiteral("http://"), QString(), invalid},
        {QStringLiteral("http://exa mple.com/a.mp3"), QString(), invalid},
    };
    for (const Case &c : cases) {
        const SamplePlayer::Address a = SamplePlayer::resolve(c.remote, data.path());
        EXPECT_EQ(a.url.toString(), c.url) << c.remote.toStdString();
        EXPECT_EQ(a.refusal, c.refusal) << c.remote.toStdString();
    }
    // The file exists and was accepted above; only the empty data folder makes the difference.
    EXPECT_EQ(SamplePlayer::resolve(inside, QString()).refusal, refused) << "no data folder, no local files";
}

TEST_F(PlayerBarTest, SamplePlayerStopsOnANewPassageAndWhenLeft)
{
    const QString remote = QStringLiteral("https://cdn.example.com/one.mp3");
    auto *sample = new SamplePlayer(remote, *playback, true, true);
    layout->addWidget(sample);
    showWindow();
    EXPECT_EQ(sample->findChild<QLabel *>(QStringLiteral("sampleLabel"))->text(), QStringLiteral("示范"));
    ASSERT_EQ(players.players.size(), 1);
    EXPECT_EQ(players.last()->url(), QUrl(remote));
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(playback->isPlaying());

    // The new address is loaded but not played: the reader has to press play again for the new
    // passage.
    sample->setRemote(QStringLiteral("https://cdn.example.com/two.mp3"));
    EXPECT_FALSE(playback->isPlaying()) << "a sample never plays on after its passage changed";
    EXPECT_EQ(playback->loadedUrl(), QUrl(QStringLiteral("https://cdn.example.com/two.mp3")));

    // A refused address also unloads the item before it. A plain PlayerBar keeps its item when
    // given an empty address; here that would let the click below play the sample of the previous
    // passage.
    sample->setRemote(QStringLiteral("ftp://cdn.example.com/three.mp3"));
    EXPECT_TRUE(playback->loadedUrl().isEmpty());
    auto *error = sample->findChild<QLabel *>(QStringLiteral("playerError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("无法播放示范：")));
    QTest::mouseClick(sample->findChild<QToolButton *>(QStringLiteral("playButton")), Qt::LeftButton);
    EXPECT_FALSE(playback->isPlaying()) << "a refused address plays nothing";
    EXPECT_EQ(sample->findChild<QLabel *>(QStringLiteral("totalTime"))->text(), QStringLiteral("0:00"));

    // A good address after a refused one clears the message and makes the play button work again.
    sample->setRemote(remote);
    EXPECT_FALSE(error->isVisible());
    QTest::mouseClick(sample->findChild<QToolButton *>(QStringLiteral("playButton")), Qt::LeftButton);
    ASSERT_TRUE(playback->isPlaying());
    sample->hide();
    EXPECT_FALSE(playback->isPlaying()) << "leaving the page stops the sample";

    // The sample comes back paused. Had it resumed by itself, this click would pause it and the
    // next check would fail.
    sample->show();
    QTest::mouseClick(sample->findChild<QToolButton *>(QStringLiteral("playButton")), Qt::LeftButton);
    ASSERT_TRUE(playback->isPlaying());
    // The playback outlives the widget, so deleting the widget must stop the sound; no control
    // would be left to do it.
    delete sample;
    EXPECT_FALSE(playback->isPlaying());
}

TEST(SamplePlayerLifetime, APlayerGoneBeforeTheViewIsNotTouched)
{
    FakeMediaPlayerFactory players;
    auto playback = std::make_unique<AudioPlayback>(players.factory());
    SamplePlayer sample(QStringLiteral("https://cdn.example.com/a.mp3"), *playback, false, false);
    sample.show();
    // Destroys the playback while the sample is still on screen. Both setRemote and the sample's
    // destructor, which runs at the end of the test, must then do without it, though the new
    // address is still remembered.
    playback.reset();
    sample.setRemote(QStringLiteral("https://cdn.example.com/b.mp3"));
    EXPECT_EQ(sample.remote(), QStringLiteral("https://cdn.example.com/b.mp3"));
}
