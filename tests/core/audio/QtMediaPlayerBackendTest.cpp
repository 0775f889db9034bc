// AudioPlayback on the real Qt Multimedia player, playing through a private
// PulseAudio server's null sink.
#include "audio/QtMediaPlayerBackend.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioPlayback.h"
#include "support/AudioFixtures.h"
#include "support/PulseAudioServer.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Generous limits for waiting on the player: a loaded CI machine may be slow
// to start a pipeline; nothing here measures speed.
constexpr int kPlayerWaitMs = 30000;

// The server is static and shared by all tests of the suite, while the directory is a plain
// member: googletest builds a new fixture object for each test, so files such as audio.m4a never
// collide.
class QtMediaPlayerBackendTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new test::PulseAudioServer;
        // A failed start leaves the pointer null and the reason in whyNoServer. SetUp() then fails
        // every test with that reason before its body runs.
        if (!server->start(&whyNoServer)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also holds when the server did not start.
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server) << whyNoServer.toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    // Writes a 440 Hz tone of the given length in seconds, as 16 kHz samples. The writer is closed
    // before the URL is returned, so the player opens a finished file.
    QUrl take(const QString &name, double seconds)
    {
        const QString path = dir.filePath(name);
        AudioFileWriter writer(path);
        writer.write(test::sine(440, 16000, seconds, 0.2f));
        writer.close();
        return QUrl::fromLocalFile(path);
    }

    static test::PulseAudioServer *server;
    static QString whyNoServer;
    QTemporaryDir dir;
};

test::PulseAudioServer *QtMediaPlayerBackendTest::server = nullptr;
QString QtMediaPlayerBackendTest::whyNoServer;

} // namespace

TEST_F(QtMediaPlayerBackendTest, PlaysATakeToTheEndThroughTheSoundServer)
{
    const QUrl url = take(QStringLiteral("audio.m4a"), 1.5);
    AudioPlayback playback;
    std::vector<double> times;
    QObject::connect(&playback, &AudioPlayback::currentTimeChanged, [&](double t) { times.push_back(t); });
    bool streamSeen = false;
    // A second listener asks the server for its playback streams, which proves that sound really
    // leaves the process. It starts after 0.3 s, to give the stream time to appear, and asks again
    // on each report until it has seen one.
    QObject::connect(&playback, &AudioPlayback::currentTimeChanged, [&](double t) {
        if (t > 0.3 && !streamSeen)
            streamSeen =
                !server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                     .trimmed()
                     .isEmpty();
    });

    playback.toggle(url);
    // isPlaying() must be true immediately after toggle(), before the pipeline runs; otherwise the
    // wait below would end at once without anything played.
    EXPECT_TRUE(playback.isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playback.isPlaying(); }, kPlayerWaitMs));
    EXPECT_FALSE(playback.error().has_value()) << playback.errorText().toStdString();
    EXPECT_NEAR(playback.duration(), 1.5, 0.05);
    // Exact on purpose: at the end the position is the duration itself, not the last position the
    // player happened to report.
    EXPECT_EQ(playback.currentTime(), playback.duration());
    EXPECT_TRUE(streamSeen) << "nothing played into the sound server";
    // Positions came in while playing, in order.
    ASSERT_GE(times.size(), 4u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    // Toggling at the end plays it again from the start.
    playback.toggle();
    EXPECT_TRUE(playback.isPlaying());
    // The position goes back to 0 within toggle(), without waiting for the player's next report.
    EXPECT_EQ(playback.currentTime(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.currentTime() > 0.2; }, kPlayerWaitMs));
    playback.toggle();
    EXPECT_FALSE(playback.isPlaying());
    playback.stop();
}

TEST_F(QtMediaPlayerBackendTest, PlaysOneSegmentAndPauses)
{
    const QUrl url = take(QStringLiteral("audio.m4a"), 6.0);
    AudioPlayback playback;
    double firstTime = -1;
    QObject::connect(&playback, &AudioPlayback::currentTimeChanged, [&](double t) {
        // Only reports made during playback count, so a position sent while the item is still
        // loading cannot pass for the starting point.
        if (firstTime < 0 && playback.isPlaying())
            firstTime = t;
    });
    // Straight after loading: the seek waits for the item to load.
    playback.playSegment(url, 1.0, 1.5);
    // Unlike after toggle(), playback is not expected at once here, so the test first waits for it
    // to begin and only then for the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.isPlaying(); }, kPlayerWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playback.isPlaying(); }, kPlayerWaitMs));
    EXPECT_FALSE(playback.error().has_value()) << playback.errorText().toStdString();
    EXPECT_FALSE(playback.segmentEnd().has_value());
    // Started at 0.65 s, not at 0; paused at the first report at or after
    // 1.7 s, well before the end.
    EXPECT_GE(firstTime, 0.6);
    EXPECT_GE(playback.currentTime(), 1.7);
    // The take lasts 6 s, so a position below 5.5 shows that playback paused after the segment and
    // did not simply run out.
    EXPECT_LT(playback.currentTime(), 5.5);
}

TEST_F(QtMediaPlayerBackendTest, ReportsItemsItCannotPlay)
{
    const QUrl good = take(QStringLiteral("good.m4a"), 1.0);
    QFile goodFile(good.toLocalFile());
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    // A valid take supplies the bytes for the truncated cases: its first 16 bytes and its first
    // half.
    const QByteArray bytes = goodFile.readAll();
    QByteArray garbage(4096, '\0');
    // A fixed pattern of values from 0 to 250, so the damaged file is the same on every run.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    const QString unreadable = QStringLiteral("无法播放：无法打开音频文件 ");

    struct Case {
        const char *name;
        // No value means that no file is written from bytes, which is different from an empty
        // array: that one creates a file of zero length.
        std::optional<QByteArray> bytes;
        QString prefix;
    };
    const Case cases[] = {
        {"missing.m4a", std::nullopt, unreadable},
        {"empty.m4a", QByteArray(), unreadable},
        {"garbage.m4a", garbage, unreadable},
        {"header-only.m4a", bytes.left(16), unreadable},
        {"half.m4a", bytes.left(bytes.size() / 2), unreadable},
        // A take closed before its first sample holds no track.
        {"no-track.m4a", std::nullopt, unreadable},
        // Nothing listens on port 1: the media player's own failure.
        {"http://127.0.0.1:1/audio.m4a", std::nullopt, QStringLiteral("无法播放：无法读取音频（")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool remote = QByteArray(c.name).startsWith("http");
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (c.bytes) {
            // The file object ends with this block, which flushes and closes the file before
            // playback opens it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.bytes);
        } else if (QByteArray(c.name) == "no-track.m4a") {
            AudioFileWriter(path).close();
        }
        const QUrl url = remote ? QUrl(QString::fromUtf8(c.name)) : QUrl::fromLocalFile(path);
        AudioPlayback playback;
        playback.toggle(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return playback.error().has_value(); }, kPlayerWaitMs));
        EXPECT_TRUE(playback.errorText().startsWith(c.prefix)) << playback.errorText().toStdString();
        // Errors about local files must name the path.
        if (!remote && c.prefix == unreadable) {
            EXPECT_TRUE(playback.errorText().contains(path));
        }
        EXPECT_FALSE(playback.isPlaying());
        playback.stop();
        // stop() also clears the error, so a failed item leaves nothing behind.
        EXPECT_FALSE(playback.error().has_value());
    }
}

TEST_F(QtMediaPlayerBackendTest, PlaysByContentNotByName)
{
    const QString wav = test::soxSine(dir.path(), QStringLiteral("q.wav"), 16000, 1, 0.5, 440);
    const QString renamed = dir.filePath(QStringLiteral("audio.m4a"));
    ASSERT_TRUE(QFile::copy(wav, renamed));
    AudioPlayback playback;
    playback.toggle(QUrl::fromLocalFile(renamed));
    // This wait ends on an error as well as at the end of the file, so the error is checked before
    // the duration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playback.isPlaying(); }, kPlayerWaitMs));
    EXPECT_FALSE(playback.error().has_value()) << playback.errorText().toStdString();
    EXPECT_NEAR(playback.duration(), 0.5, 0.05);
    EXPECT_EQ(playback.currentTime(), playback.duration());
}

TEST(QtMediaPlayerBackend, DescribesFailuresInChinese)
{
    struct Case {
        QMediaPlayer::Error error;
        const char *qtText;
        const char *expected;
    };
    // Qt's own text is added in parentheses only when there is one. For NoError there is no
    // description of ours, so the text is passed on as it is, even when empty.
    const Case cases[] = {
        {QMediaPlayer::ResourceError, "Resource not found.", "无法读取音频（Resource not found.）"},
        {QMediaPlayer::FormatError, "", "不支持的音频格式"},
        {QMediaPlayer::NetworkError, "Timeout", "网络错误（Timeout）"},
        {QMediaPlayer::AccessDeniedError, "", "没有访问权限"},
        {QMediaPlayer::NoError, "something", "something"},
        {QMediaPlayer::NoError, "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QtMediaPlayerBackend::describe(c.error, QString::fromUtf8(c.qtText)), QString::fromUtf8(c.expected));
}
