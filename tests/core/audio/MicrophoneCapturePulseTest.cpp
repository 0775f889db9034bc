// The capture and the recorder on the real audio stack: a private PulseAudio
// server whose null sink plays a WAV file, while the capture records the
// sink's monitor. Qt lists no monitor sources as inputs, so the monitor is
// offered through a remapped source ("voxlark_mic") that Qt sees as a
// microphone.
#include "audio/ASRModelDetector.h"
#include "audio/MicrophoneCapture.h"
#include "audio/SpeechRecorder.h"
#include "support/AudioFixtures.h"
#include "support/CoroTest.h"
#include "support/FakeModels.h"
#include "support/LogCapture.h"
#include "support/PulseAudioServer.h"
#include "support/QtPrinters.h"
#include "support/Received.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace lark;

namespace {

// Generous: a loaded CI machine may be slow to start streams; nothing here
// measures speed.
constexpr int kPulseWaitMs = 60000;

using PulseReceived = test::Received<MicrophoneCapture::Chunk>;

// The frequency of the loud part of a signal, from its zero crossings; the
// first and last loud chunks, which may be partly silent, are left out.
double loudFrequency(const std::vector<MicrophoneCapture::Chunk> &chunks)
{
    std::vector<std::size_t> loudChunks;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].level > 0.6f)
            loudChunks.push_back(i);
    std::vector<float> loud;
    for (std::size_t k = 1; k + 1 < loudChunks.size(); ++k)
        loud.insert(loud.end(), chunks[loudChunks[k]].samples.begin(), chunks[loudChunks[k]].samples.end());
    int crossings = 0;
    for (std::size_t i = 1; i < loud.size(); ++i)
        crossings += (loud[i - 1] < 0) != (loud[i] < 0) ? 1 : 0;
    return loud.empty() ? 0 : crossings / 2.0 / (double(loud.size()) / 16000.0);
}

class MicrophoneCapturePulseTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new test::PulseAudioServer;
        if (!server->start(&whyNoServer)) {
            delete server;
            server = nullptr;
            return;
        }
        if (!loadMicrophone()) {
            whyNoServer = QStringLiteral("module-remap-source did not load");
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // Offers the sink's monitor as the input "voxlark_mic"; false when the
    // server refused.
    static bool loadMicrophone()
    {
        const QString master = QString::fromUtf8(test::PulseAudioServer::sinkName) + QStringLiteral(".monitor");
        micModule = QString::fromUtf8(
            server->pactl({"load-module", "module-remap-source", "master=" + master, "source_name=voxlark_mic"})
                .trimmed());
        return !micModule.isEmpty();
    }
    static void unloadMicrophone() { server->pactl({"unload-module", micModule}); }

    void SetUp() override
    {
        ASSERT_TRUE(server) << whyNoServer.toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    // Plays a file into the null sink and waits until it has been played.
    void play(const QString &file)
    {
        QProcess paplay;
        paplay.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=") + QString::fromUtf8(test::PulseAudioServer::sinkName), file});
        ASSERT_TRUE(paplay.waitForStarted(kPulseWaitMs)) << paplay.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paplay.state() == QProcess::NotRunning; }, kPulseWaitMs));
        ASSERT_EQ(paplay.exitCode(), 0) << paplay.readAllStandardError().toStdString();
    }

    QString tone(double seconds)
    {
        return test::soxSine(dir.path(), QStringLiteral("tone.wav"), 44100, 2, seconds, 440.0);
    }

    static test::PulseAudioServer *server;
    static QString whyNoServer;
    static QString micModule;
    QTemporaryDir dir;
};

test::PulseAudioServer *MicrophoneCapturePulseTest::server = nullptr;
QString MicrophoneCapturePulseTest::whyNoServer;
QString MicrophoneCapturePulseTest::micModule;

} // namespace

TEST_F(MicrophoneCapturePulseTest, RawCaptureHearsWhatThePlayerPlays)
{
    MicrophoneCapture capture(false);
    PulseReceived got;
    capture.start(got.handler());
    // Silence first: the idle sink's monitor gives exact zeros.
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 3; }, kPulseWaitMs));
    play(tone(1.5));
    const std::size_t played = got.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= played + 5; }, kPulseWaitMs));
    capture.stop();
    EXPECT_FALSE(capture.voiceProcessing());

    const auto chunks = got.copy();
    EXPECT_EQ(chunks.front().level, 0.0f);
    int tenths = 0;
    for (std::size_t i = 1; i < chunks.size(); ++i)
        tenths += std::abs(int(chunks[i].samples.size()) - 1600) <= 2 ? 1 : 0;
    EXPECT_EQ(tenths, int(chunks.size()) - 1);
    // sox's tone has a peak of about 0.5 (-9 dBFS RMS): level about 0.85.
    float loudest = 0;
    for (const auto &chunk : chunks)
        loudest = std::max(loudest, chunk.level);
    EXPECT_GT(loudest, 0.75f);
    EXPECT_NEAR(loudFrequency(chunks), 440.0, 10.0);
    EXPECT_GT(capture.peak(), 0.3f);
    EXPECT_EQ(capture.chunkCount(), std::int64_t(chunks.size()));
}

TEST_F(MicrophoneCapturePulseTest, VoiceProcessingOnDigitalSilenceFallsBackToRawInputOnce)
{
    MicrophoneCapture capture(true);
    int fallbacks = 0;
    capture.setOnVoiceProcessingFallback([&] { ++fallbacks; });
    PulseReceived got;
    capture.start(got.handler());
    EXPECT_TRUE(capture.voiceProcessing());
    // Nothing plays, so voice processing hands on nothing but zeros.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fallbacks == 1; }, kPulseWaitMs));
    EXPECT_FALSE(capture.voiceProcessing());
    EXPECT_GE(got.size(), 15u);

    // The raw input that replaced it hears the player.
    play(tone(1.0));
    const std::size_t played = got.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= played + 3; }, kPulseWaitMs));
    capture.stop();
    EXPECT_NEAR(loudFrequency(got.copy()), 440.0, 10.0);
    EXPECT_EQ(fallbacks, 1);
}

TEST_F(MicrophoneCapturePulseTest, MicrophoneThatGoesAndComesBackIsPickedUpAgain)
{
    test::LogCapture log("app.voxlark.Voxlark.audio");
    MicrophoneCapture capture(false);
    PulseReceived got;
    capture.start(got.handler());
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 3; }, kPulseWaitMs));

    // Unplugged: the capture rebuilds its input and finds none.
    unloadMicrophone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.texts("input format: 0 Hz").size() == 1; }, kPulseWaitMs));
    EXPECT_EQ(log.count("engine configuration changed, restarting"), 1);

    // Plugged in again: picked up without a new start.
    ASSERT_TRUE(loadMicrophone());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.count("engine configuration changed, restarting") == 2; }, kPulseWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("engine started") == 2; }, kPulseWaitMs));
    const std::size_t before = got.size();
    play(tone(1.0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= before + 12; }, kPulseWaitMs));
    capture.stop();
    const auto chunks = got.copy();
    EXPECT_NEAR(loudFrequency(std::vector<MicrophoneCapture::Chunk>(chunks.begin() + long(before), chunks.end())),
                440.0, 10.0);
}

TEST_F(MicrophoneCapturePulseTest, RecorderTakesAndRecognisesWhatThePlayerPlays)
{
    QTemporaryDir models;
    test::makeFakeZipformer2Ctc(models.filePath("zipformer-ctc"));
    const ASRModel model = ASRModelDetector::detect(models.filePath("zipformer-ctc"));

    // Two bursts the fake model hears as "你", far enough apart to be two
    // utterances, as a 16 kHz WAV file.
    const std::vector<float> speech = test::noiseBursts(4.5, {{0.5, 1.3}, {3.0, 3.8}});
    const QString raw = dir.filePath("speech.f32");
    {
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(speech.data()), qint64(speech.size() * sizeof(float)));
    }
    const QString wav = dir.filePath("speech.wav");
    test::runTool("sox", {"-t", "raw", "-e", "floating-point", "-b", "32", "-r", "16000", "-c", "1", raw, wav});

    SpeechRecorder recorder;
    std::vector<float> levels;
    recorder.setOnLevel([&](float level) { levels.push_back(level); });
    const QString take = dir.filePath("audio.m4a");
    test::runTask(recorder.start(model, RecognizerOptions{}, false, take));
    ASSERT_TRUE(recorder.isRecording());
    play(wav);
    const std::size_t played = levels.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.size() >= played + 5; }, kPulseWaitMs));
    const SpeechRecorder::Take result = test::runTask(recorder.stop());

    QStringList texts;
    for (const ASRUpdate &u : result.updates)
        texts.append(u.text);
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("你"), QString::fromUtf8("你")}));
    // The take covers the whole playback, and the level followed the bursts.
    EXPECT_GE(result.duration, 4.5);
    EXPECT_FALSE(result.fileError.has_value());
    EXPECT_GE(test::ffprobe(take).value("format").toObject().value("duration").toString().toDouble(), 4.5);
    EXPECT_EQ(*std::min_element(levels.begin(), levels.end()), 0.0f);
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.6f);
}
