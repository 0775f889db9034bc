/*
 * Builds frames for practice pages and checks how the header, the page's content, the message line
 * and the player strip are placed and when they show. The tests start from look(), change the
 * frame through its setters and read the result from the child widgets it hands out. The message
 * and the recording follow one rule: std::nullopt both hides the part and empties it. A recording
 * has an effect only after addPlayer has made the strip.
 */
#include "widgets/PracticePageFrame.h"
#include "audio/AudioPlayback.h"
#include "widgets/InkLabel.h"
#include "widgets/PlayerBar.h"

#include "support/FakeMediaPlayer.h"
#include "support/QtPrinters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lark;
using lark::test::FakeMediaPlayerFactory;

namespace {

// Gives the text and the tool tip of the back button. The margin of 6 is read back from the
// header's layout in the first test. Callers get a copy they can change further, as the message
// line test does.
PracticePageFrame::Look look()
{
    PracticePageFrame::Look l(QStringLiteral("每日朗诵"), QStringLiteral("返回选题"));
    l.headerBottomMargin = 6;
    return l;
}

} // namespace

TEST(PracticePageFrame, ContentSitsBetweenTheHeaderAndTheMessageLine)
{
    PracticePageFrame frame(look());
    auto *content = new QLabel(QStringLiteral("正文"));
    // The stretch of 1 is what hands the spare height to the content; the height check below
    // depends on it.
    frame.body()->addWidget(content, 1);
    auto *picker = new QLabel(QStringLiteral("对齐"));
    frame.addHeaderControl(picker);
    frame.setMessage(QStringLiteral("麦克风不可用"));
    frame.resize(600, 400);
    frame.show();
    // Positions are only meaningful once the layout has run, so the test waits for the window
    // before reading them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    EXPECT_EQ(frame.backButton()->text(), QStringLiteral("每日朗诵"));
    EXPECT_EQ(frame.backButton()->toolTip(), QStringLiteral("返回选题"));
    EXPECT_EQ(picker->parentWidget(), frame.header());
    EXPECT_GT(picker->x(), frame.backItem()->x()) << "a page's own controls follow the way back";
    // QRect::bottom() is the last row inside the rectangle: a header of 40 rows at the top ends at
    // 39, and content starting at 40 touches it without overlap.
    EXPECT_LE(frame.header()->geometry().bottom(), content->geometry().top());
    EXPECT_LE(content->geometry().bottom(), frame.messageLine()->geometry().top());
    EXPECT_GT(content->height(), frame.height() / 2) << "the content takes the spare height";
    EXPECT_EQ(frame.header()->layout()->contentsMargins().bottom(), 6);
}

TEST(PracticePageFrame, BackItemNamesThePassageAndReportsTheClick)
{
    PracticePageFrame frame(look());
    QSignalSpy back(&frame, &PracticePageFrame::backClicked);
    frame.setBackTitle(QStringLiteral("<b>周末</b>"));
    // The frame puts "- " before the title and leaves the markup in it as it is.
    EXPECT_EQ(frame.backTitle()->fullText(), QStringLiteral("- <b>周末</b>"));
    EXPECT_EQ(frame.backTitle()->textFormat(), Qt::PlainText) << "a title from outside is plain text";
    EXPECT_EQ(frame.backTitle()->maxLines(), 1);
    frame.backButton()->click();
    EXPECT_EQ(back.count(), 1);
}

TEST(PracticePageFrame, MessageLineShowsOnlyWhileThereIsAMessage)
{
    // Runs once for each form of the message line. The one-line form is centred, the paragraph
    // form is not; showing and hiding work alike in both.
    for (const bool paragraph : {false, true}) {
        PracticePageFrame::Look l = look();
        l.paragraphMessage = paragraph;
        PracticePageFrame frame(l);
        frame.show();
        EXPECT_FALSE(frame.messageLine()->isVisible()) << paragraph;
        frame.setMessage(QStringLiteral("没有找到语音模型"));
        EXPECT_TRUE(frame.messageLine()->isVisible()) << paragraph;
        EXPECT_EQ(frame.messageLine()->fullText(), QStringLiteral("没有找到语音模型"));
        EXPECT_EQ(bool(frame.messageLine()->alignment() & Qt::AlignHCenter), !paragraph);
        frame.setMessage(std::nullopt);
        EXPECT_FALSE(frame.messageLine()->isVisible()) << paragraph;
        EXPECT_TRUE(frame.messageLine()->fullText().isEmpty());
    }
}

TEST(PracticePageFrame, PlayerStripLoadsOnlyAFinishedTake)
{
    FakeMediaPlayerFactory players;
    AudioPlayback playback(players.factory());
    PracticePageFrame frame(look());
    frame.setRecording(QStringLiteral("/tmp/take.m4a")); // no player yet: nothing to show
    EXPECT_EQ(frame.playerStrip(), nullptr);

    PlayerBar *player = frame.addPlayer(playback, true);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(frame.addPlayer(playback, true), player) << "one strip per page";
    EXPECT_EQ(player->parentWidget(), frame.playerStrip());
    // isVisible() is true only if the parents are shown as well, so the frame has to be shown
    // before the strip can be checked.
    frame.show();

    frame.setRecording(QStringLiteral("/data/users/a/records/x/audio.m4a"));
    EXPECT_TRUE(frame.playerStrip()->isVisible());
    EXPECT_EQ(player->url(), QUrl::fromLocalFile(QStringLiteral("/data/users/a/records/x/audio.m4a")));

    frame.setRecording(std::nullopt);
    EXPECT_FALSE(frame.playerStrip()->isVisible());
    // The address is cleared too; hiding the strip alone would leave the earlier take loaded.
    EXPECT_TRUE(player->url().isEmpty()) << "a take being written is never loaded";
}
