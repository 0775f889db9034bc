/*
 * Drives one playback object against fake players that log each command as text and send time,
 * length, end and failure reports when a test asks. A test loads an item, takes the player the
 * factory made for it, issues play, seek or segment calls, then feeds reports and compares both
 * the visible state and the command log. The log matters as much as the state, since starting
 * shows up as a rate command and a restart as a seek before it. Reports reach the playback only
 * through the player it currently holds, so a test must fetch the new player after each
 * replacement.
 */
#include "audio/AudioPlayback.h"
#include "support/FakeMediaPlayer.h"

#include "support/QtPrinters.h"
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace lark;
using test::FakeMediaPlayer;

namespace {

const QUrl kTake = QUrl::fromLocalFile(QStringLiteral("/records/take/audio.m4a"));
const QUrl kSample = QUrl(QStringLiteral("https://example.invalid/sample.mp3"));

// The framework builds a fresh fixture for each test, so nothing carries over between tests. Loops
// inside one test do share it, which is why they call stop() before the next case.
class AudioPlaybackTest : public testing::Test {
protected:
    // Must be declared before playback: members are built in this order, and playback takes its
    // factory from here. Destruction runs in reverse, so playback goes first.
    test::FakeMediaPlayerFactory players;
    AudioPlayback playback{players.factory()};

    // Loads the take with a known length and returns its player.
    FakeMediaPlayer *loaded(double duration = 12)
    {
        // Loading a URL that is already loaded makes no new player, so a second call without
        // stop() in between returns the same one with its old log.
        playback.load(kTake);
        FakeMediaPlayer *p = players.last();
        // A duration of 0 skips the length report and leaves the item with an unknown length.
        if (p && duration > 0)
            p->loadDuration(duration);
        return p;
    }
};

} // namespace

TEST_F(AudioPlaybackTest, StartsEmpty)
{
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.currentTime(), 0);
    EXPECT_EQ(playback.duration(), 0);
    EXPECT_FALSE(playback.error().has_value());
    EXPECT_EQ(playback.rate(), 1.0f);
    EXPECT_TRUE(playback.loadedUrl().isEmpty());
}

TEST_F(AudioPlaybackTest, LoadingTheSameUrlKeepsTheItemAnotherReplacesIt)
{
    FakeMediaPlayer *take = loaded();
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->url(), kTake);
    EXPECT_EQ(playback.loadedUrl(), kTake);
    EXPECT_TRUE(take->calls.isEmpty()) << "load must not start playback";

    playback.toggle();
    // Moves off zero so that a reload would show: a freshly loaded item reads 0, not 4.0.
    take->reportTime(4.0);
    playback.load(kTake);
    EXPECT_EQ(players.players.size(), 1);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_EQ(playback.currentTime(), 4.0);

    // Gives the old item an error first; otherwise the check below that the new item has none
    // would prove nothing.
    take->fail(QStringLiteral("坏了"));
    playback.load(kSample);
    ASSERT_EQ(players.players.size(), 2);
    EXPECT_EQ(take->calls.last(), QStringLiteral("pause"));
    FakeMediaPlayer *sample = players.last();
    EXPECT_EQ(sample->url(), kSample);
    EXPECT_TRUE(sample->calls.isEmpty());
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.currentTime(), 0);
    EXPECT_EQ(playback.duration(), 0);
    EXPECT_FALSE(playback.error().has_value());
    EXPECT_EQ(playback.loadedUrl(), kSample);
}

TEST_F(AudioPlaybackTest, WithoutAUrlOnlyTheLoadedItemIsAffected)
{
    // An empty URL creates no player, and with nothing loaded the seek to 3 must leave the
    // position at 0.
    playback.load(QUrl());
    playback.toggle();
    playback.playSegment(QUrl(), 1, 2);
    playback.seek(3);
    EXPECT_TRUE(players.players.isEmpty());
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.currentTime(), 0);

    FakeMediaPlayer *take = loaded();
    playback.toggle();
    EXPECT_TRUE(playback.isPlaying());
    playback.toggle();
    EXPECT_FALSE(playback.isPlaying());
    // Starting at 0 of 12 sends just the rate, without a seek.
    EXPECT_EQ(take->calls, (QStringList{QStringLiteral("rate 1"), QStringLiteral("pause")}));
    EXPECT_EQ(players.players.size(), 1);
}

TEST_F(AudioPlaybackTest, TogglingNearTheEndStartsAgainFromZero)
{
    // The restart limit is inclusive at 0.05 s before the end: 11.95 of 12 starts over, while
    // 11.9, a gap of 0.1 s, resumes where it was.
    struct Case {
        double duration;
        double position;
        bool restarts;
    };
    const Case cases[] = {
        {12, 12, true},
        {12, 11.96, true},
        {12, 11.95, true},
        {12, 11.9, false},
        {12, 0, false},
        // An unknown length never counts as the end.
        {0, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.duration);
        playback.stop();
        // Each case gets a URL of its own, such as /t/12-11.96.m4a, so each load makes a new
        // player.
        playback.load(QUrl::fromLocalFile(QStringLiteral("/t/%1-%2.m4a").arg(c.duration).arg(c.position)));
        FakeMediaPlayer *p = players.last();
        p->loadDuration(c.duration);
        // Play, move, pause. For 12 of 12 this also shows that a time report at the length does
        // not stop playback by itself: had it done so, the second toggle would start and the third
        // would pause.
        playback.toggle();
        p->reportTime(c.position);
        playback.toggle();
        // Drops the setup commands so that the comparison sees those of the next toggle alone.
        p->calls.clear();

        playback.toggle();
        EXPECT_TRUE(playback.isPlaying());
        if (c.restarts) {
            EXPECT_EQ(p->calls, (QStringList{QStringLiteral("seek 0"), QStringLiteral("rate 1")}));
            EXPECT_EQ(playback.currentTime(), 0);
        } else {
            EXPECT_EQ(p->calls, (QStringList{QStringLiteral("rate 1")}));
            EXPECT_EQ(playback.currentTime(), c.position);
        }
    }
}

TEST_F(AudioPlaybackTest, PlayingToTheEndStopsAtTheLength)
{
    FakeMediaPlayer *take = loaded(12);
    playback.toggle();
    // 11.9 lies outside the restart range, so the seek to 0 at the end of this test happens only
    // if reaching the end has moved the position to 12.
    take->reportTime(11.9);
    take->reachEnd();
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.currentTime(), 12);
    take->calls.clear();
    playback.toggle();
    EXPECT_EQ(take->calls, (QStringList{QStringLiteral("seek 0"), QStringLiteral("rate 1")}));
}

TEST_F(AudioPlaybackTest, TimeReportsAreCappedAtTheLengthOnceKnown)
{
    // With the length still unknown there is nothing to cap against, so the later report of 13.0
    // is taken as it is.
    FakeMediaPlayer *take = loaded(0);
    playback.toggle();
    QSignalSpy changes(&playback, &AudioPlayback::currentTimeChanged);
    // Three reports, one signal: the repeated 3.0 changes nothing and the NaN is dropped, leaving
    // the position at 3.0.
    take->reportTime(3.0);
    take->reportTime(3.0);
    take->reportTime(std::nan(""));
    EXPECT_EQ(playback.currentTime(), 3.0);
    EXPECT_EQ(changes.size(), 1);
    take->reportTime(13.0);
    EXPECT_EQ(playback.currentTime(), 13.0);
    take->loadDuration(12);
    take->reportTime(12.4);
    EXPECT_EQ(playback.currentTime(), 12.0);
}

TEST_F(AudioPlaybackTest, PlaysASegmentWithItsMarginsAndPausesAfterIt)
{
    // A segment starts 0.35 s early, but not before 0, and ends 0.2 s late: 3.0 to 4.0 plays 2.65
    // to 4.2, and 0.2 gives 0 rather than -0.15. The end is not capped at the length, as 11.9
    // gives 12.1 in an item of 12.
    struct Case {
        double from, to, start, end;
    };
    const Case cases[] = {
        {3.0, 4.0, 2.65, 4.2},
        {0.2, 0.6, 0.0, 0.8},
        {0.35, 1.0, 0.0, 1.2},
        {10.0, 11.9, 9.65, 12.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " ... " << c.to);
        // Unloads the item so that the next load makes a player with an empty log; the check for
        // exactly one command depends on it.
        playback.stop();
        FakeMediaPlayer *take = loaded(12);
        playback.playSegment(kTake, c.from, c.to);
        // The position shows the start of the segment at once, before the seek has completed.
        EXPECT_NEAR(playback.currentTime(), c.start, 1e-9);
        ASSERT_EQ(take->calls.size(), 1);
        EXPECT_EQ(take->calls.first(), QStringLiteral("seek %1 exact").arg(c.start));
        // Nothing plays until the player stands at the start.
        EXPECT_FALSE(playback.isPlaying());
        EXPECT_FALSE(playback.segmentEnd().has_value());

        // Completing the seek is what starts playback and arms the end; until then the seek is the
        // sole command sent.
        ASSERT_TRUE(take->completeSeek());
        EXPECT_TRUE(playback.isPlaying());
        ASSERT_TRUE(playback.segmentEnd().has_value());
        EXPECT_NEAR(*playback.segmentEnd(), c.end, 1e-9);
        EXPECT_EQ(take->calls.last(), QStringLiteral("rate 1"));

        take->reportTime(c.end - 0.05);
        EXPECT_TRUE(playback.isPlaying());
        // The end is compared with the time as reported, not with the capped position. In the last
        // case the end is 12.1 and the position stops at 12, so a capped comparison would never
        // pause; the raw 12.13 does.
        take->reportTime(c.end + 0.03);
        EXPECT_FALSE(playback.isPlaying());
        EXPECT_FALSE(playback.segmentEnd().has_value());
        EXPECT_EQ(take->calls.last(), QStringLiteral("pause"));
        EXPECT_NEAR(playback.currentTime(), std::min(c.end + 0.03, 12.0), 1e-9);
    }
}

TEST_F(AudioPlaybackTest, ASegmentIsArmedOnlyAfterItsSeek)
{
    // Played to the end, the old position lies beyond the segment: a report
    // from there, before the seek has landed, must not end the segment.
    FakeMediaPlayer *take = loaded(12);
    playback.toggle();
    take->reachEnd();
    playback.playSegment(kTake, 3.0, 4.0);
    take->reportTime(12.0);
    // Passing false, unlike the plain call in the other tests, must still start playback and arm
    // the end.
    take->completeSeek(false);
    EXPECT_TRUE(playback.isPlaying());
    // 2.7 lies between the start at 2.65 and the end at 4.2, so the armed segment keeps playing.
    take->reportTime(2.7);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(playback.segmentEnd().has_value());
}

TEST_F(AudioPlaybackTest, ToggleSeekAndStopEndSegmentMode)
{
    struct Case {
        const char *name;
        std::function<void()> act;
        bool playingAfter;
    };
    // Seeking alone keeps playback running, so it is the case in which a leftover end at 4.2 would
    // show as a pause at the 5.0 report. The other two check that such a report does not start
    // playback again.
    const Case cases[] = {
        {"toggle", [&] { playback.toggle(); }, false},
        {"seek", [&] { playback.seek(1.0); }, true},
        {"stop", [&] { playback.stop(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        playback.stop();
        FakeMediaPlayer *take = loaded(12);
        playback.playSegment(kTake, 3.0, 4.0);
        ASSERT_TRUE(take->completeSeek());
        ASSERT_TRUE(playback.segmentEnd().has_value());
        c.act();
        EXPECT_FALSE(playback.segmentEnd().has_value());
        EXPECT_EQ(playback.isPlaying(), c.playingAfter);
        // Past the old segment end, playback goes on.
        take->reportTime(5.0);
        EXPECT_EQ(playback.isPlaying(), c.playingAfter);
    }
}

TEST_F(AudioPlaybackTest, SeeksAreClampedToTheItem)
{
    struct Case {
        double duration;
        double to;
        double target;
    };
    // Infinity is clamped to the length like any large value, but NaN goes to 0 because it has no
    // order to clamp by.
    const Case cases[] = {
        {12, -3, 0},
        {12, 1000, 12},
        {12, 5.5, 5.5},
        {12, INFINITY, 12},
        {12, std::nan(""), 0},
        // Before the length is known every seek goes to 0.
        {0, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.to << " in " << c.duration);
        playback.stop();
        FakeMediaPlayer *take = loaded(c.duration);
        playback.seek(c.to);
        // The position follows the clamped target without waiting for the seek to complete. The
        // command is sent even if the target equals the current position, as with -3 at the start.
        EXPECT_EQ(playback.currentTime(), c.target);
        EXPECT_EQ(take->calls, (QStringList{QStringLiteral("seek %1 exact").arg(c.target)}));
        EXPECT_FALSE(playback.isPlaying());
    }
    playback.stop();
    FakeMediaPlayer *take = loaded(12);
    playback.toggle();
    playback.seek(2);
    EXPECT_TRUE(playback.isPlaying());
    // The seek being the last command shows that no new rate command follows it; playback simply
    // carries on.
    EXPECT_EQ(take->calls.last(), QStringLiteral("seek 2 exact"));
}

TEST_F(AudioPlaybackTest, RateAppliesAtOnceOnlyWhilePlaying)
{
    FakeMediaPlayer *take = loaded();
    QSignalSpy rateChanges(&playback, &AudioPlayback::rateChanged);
    // While paused the rate is only stored, and the next start sends it.
    playback.setRate(1.5f);
    EXPECT_EQ(playback.rate(), 1.5f);
    EXPECT_TRUE(take->calls.isEmpty());
    playback.toggle();
    EXPECT_EQ(take->calls, (QStringList{QStringLiteral("rate 1.5")}));

    // Setting the same rate again repeats the command to the player but not the signal: 1.5 and
    // 0.75 make two signals for three calls.
    playback.setRate(0.75f);
    playback.setRate(0.75f);
    EXPECT_EQ(take->calls.mid(1), (QStringList{QStringLiteral("rate 0.75"), QStringLiteral("rate 0.75")}));
    EXPECT_EQ(rateChanges.size(), 2);

    // A segment started while paused plays at the rate set meanwhile.
    playback.toggle();
    playback.setRate(2.0f);
    take->calls.clear();
    playback.playSegment(kTake, 1, 2);
    take->completeSeek();
    EXPECT_EQ(take->calls.last(), QStringLiteral("rate 2"));
}

TEST_F(AudioPlaybackTest, FailureIsShownAndClearedByTheNextStart)
{
    FakeMediaPlayer *take = loaded();
    playback.toggle();
    take->fail(QStringLiteral("不支持的音频格式"));
    EXPECT_EQ(playback.error(), QStringLiteral("无法播放：不支持的音频格式"));
    EXPECT_EQ(playback.errorText(), QStringLiteral("无法播放：不支持的音频格式"));
    EXPECT_FALSE(playback.isPlaying());
    // An empty message falls back to the text for an unknown error, so the user never sees the
    // prefix alone.
    take->fail(QString());
    EXPECT_EQ(playback.error(), QStringLiteral("无法播放：未知错误"));

    // The failed item stays loaded and is reused, not reloaded.
    QSignalSpy errorChanges(&playback, &AudioPlayback::errorChanged);
    playback.toggle(kTake);
    EXPECT_EQ(players.players.size(), 1);
    EXPECT_FALSE(playback.error().has_value());
    EXPECT_EQ(errorChanges.size(), 1);

    take->fail(QStringLiteral("x"));
    // The error goes as soon as the segment is requested, before its seek completes.
    playback.playSegment(kTake, 1, 2);
    EXPECT_FALSE(playback.error().has_value());

    take->fail(QStringLiteral("x"));
    playback.stop();
    EXPECT_FALSE(playback.error().has_value());
    EXPECT_TRUE(playback.loadedUrl().isEmpty());
}

TEST_F(AudioPlaybackTest, IgnoresReportsFromAReplacedPlayer)
{
    FakeMediaPlayer *old = loaded(12);
    // Leaves a seek pending on the old player, so that its completion arrives after the
    // replacement.
    playback.playSegment(kTake, 3, 4);
    playback.load(kSample);
    FakeMediaPlayer *current = players.last();
    ASSERT_NE(old, current);
    ASSERT_TRUE(old);

    // The spies are attached after the second load, so the changes made by the load itself are not
    // counted.
    QSignalSpy playing(&playback, &AudioPlayback::isPlayingChanged);
    QSignalSpy time(&playback, &AudioPlayback::currentTimeChanged);
    QSignalSpy length(&playback, &AudioPlayback::durationChanged);
    QSignalSpy error(&playback, &AudioPlayback::errorChanged);
    ASSERT_TRUE(old->completeSeek());
    old->reportTime(3.5);
    old->loadDuration(30);
    old->reachEnd();
    old->fail(QStringLiteral("旧的"));
    EXPECT_EQ(playing.size() + time.size() + length.size() + error.size(), 0);
    EXPECT_TRUE(current->calls.isEmpty());
    EXPECT_FALSE(playback.segmentEnd().has_value());

    // The same after stop(), with nothing loaded.
    playback.playSegment(kSample, 1, 2);
    playback.stop();
    // The segment's seek was still pending at stop(). Its late completion must add no rate command
    // after the pause.
    ASSERT_TRUE(current->completeSeek());
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_TRUE(current->calls.endsWith(QStringLiteral("pause")));
}

TEST_F(AudioPlaybackTest, NotifiesOnlyRealChanges)
{
    QSignalSpy playing(&playback, &AudioPlayback::isPlayingChanged);
    QSignalSpy length(&playback, &AudioPlayback::durationChanged);
    playback.stop();
    EXPECT_EQ(playing.size() + length.size(), 0);
    FakeMediaPlayer *take = loaded(12);
    // Reporting the same length again must not signal a second time.
    take->loadDuration(12);
    EXPECT_EQ(length.size(), 1);
    playback.toggle();
    take->reportTime(1);
    EXPECT_EQ(playing.size(), 1);
    // The signal carries the new playing state as its first argument.
    EXPECT_EQ(playing.first().first().toBool(), true);
}
