// The recorder on a fake microphone that feeds generated signals, with the
// real recogniser service running a fake streaming model.
#include "audio/SpeechRecorder.h"
#include "audio/ASRModelDetector.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioFrontEndError.h"
#include "audio/SpeechRecorderError.h"
#include "support/CoroTest.h"
#include "support/FakeCapture.h"
#include "support/FakeModels.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace lark;
using namespace lark::test;

namespace {

// An upper limit for slow machines only: qWaitFor() returns as soon as its condition holds.
constexpr int kRecorderWaitMs = 30000;

QStringList texts(const QList<ASRUpdate> &updates)
{
    QStringList out;
    for (const ASRUpdate &u : updates)
        out.append(u.text);
    return out;
}

// Samples of a file as the reader hands them over.
std::size_t decodedSamples(const QString &path)
{
    // Adds up the chunk sizes, so the total does not depend on how the reader splits the file into
    // pieces.
    std::size_t n = 0;
    AudioFileReader::read(path, 0.1, [&](std::vector<float> chunk) { n += chunk.size(); });
    return n;
}

// The platform is declared before the recorder, so it is built first and is still there when the
// recorder is destroyed. The fake models are shared by all tests, while the recorder and the
// folder for its files are new for each one.
class SpeechRecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_models = new QTemporaryDir;
        makeFakeZipformer2Ctc(s_models->filePath("zipformer-ctc"));
    }
    static void TearDownTestSuite()
    {
        delete s_models;
        s_models = nullptr;
    }

    SpeechRecorderTest() : recorder(platform.backend(), std::make_unique<SpeechRecognizer>())
    {
        FakeCapturePlatform::Behaviour b;
        // Already the 16 kHz mono format that the generated signals have, which lets the tests
        // compare sample counts and durations exactly.
        b.format = AudioFormat{16000, 1, SampleType::float32, false};
        platform.setBehaviour(b);
    }
    ~SpeechRecorderTest() override
    {
        // The permission switches are static and would carry over into the next test. This body
        // runs before the members are destroyed, so a start still waiting for permission is
        // released while the recorder exists.
        FakeCapturePlatform::allowed = true;
        FakeCapturePlatform::releasePermission();
    }

    static ASRModel model() { return ASRModelDetector::detect(s_models->filePath("zipformer-ctc")); }
    QString path(const QString &name = "audio.m4a") const { return dir.filePath(name); }

    // Feeds the signal from another thread, as the audio thread would, in
    // tenths of a second.
    void feed(const std::vector<float> &signal)
    {
        // After the join the whole signal has been pushed into the capture, but it need not have
        // been recognised yet, nor have its results reached this thread.
        std::thread audio([&] { platform.pushMono(signal); });
        audio.join();
    }

    void startTake(const QString &file, bool voiceProcessing = false)
    {
        runTask(recorder.start(model(), RecognizerOptions{}, voiceProcessing, file));
    }

    // 80000 samples with two bursts. The gap of 1.5 s brings an endpoint, so the first utterance
    // becomes final during the take, while the second stays a partial until stop().
    static std::vector<float> speech() { return noiseBursts(5.0, {{1.0, 2.0}, {3.5, 4.3}}); }

    static QTemporaryDir *s_models;
    QTemporaryDir dir;
    FakeCapturePlatform platform;
    SpeechRecorder recorder;
};
QTemporaryDir *SpeechRecorderTest::s_models = nullptr;

} // namespace

TEST_F(SpeechRecorderTest, FiveSecondTakeIsWrittenRecognisedLiveAndMeasured)
{
    QStringList captions;
    // These callbacks arrive through the event loop of the test thread, so plain local variables
    // need no lock.
    recorder.setOnChange([&] { captions << recorder.liveText(); });
    std::vector<float> levels;
    recorder.setOnLevel([&](float level) { levels.push_back(level); });
    std::vector<bool> recording;
    QObject::connect(&recorder, &SpeechRecorder::isRecordingChanged, [&](bool on) { recording.push_back(on); });

    startTake(path());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_NE(recorder.mic(), nullptr);
    feed(speech());
    // Waiting also runs the event loop, without which no caption or level would arrive. Five
    // seconds give 50 levels, one for each tenth. The caption "你 你" is the first final joined with
    // the partial of the second utterance.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return levels.size() == 50 && captions.contains(QString("你 你")); }, kRecorderWaitMs));
    // The caption grew while the take ran: first the partial, then a final
    // followed by the next utterance's partial.
    EXPECT_EQ(captions.first(), QString("你"));
    // Silence shows as 0, the bursts (RMS about 0.17, -15 dBFS) near 0.75.
    EXPECT_EQ(levels[0], 0.0f);
    // Level 15 covers 1.5 to 1.6 s, the middle of the first burst, away from its edges.
    EXPECT_NEAR(levels[15], 0.75f, 0.02f);

    const SpeechRecorder::Take take = runTask(recorder.stop());
    // The second final comes from ending the recogniser's take. It replaces the partial, so the
    // caption reads the same after the stop as before it.
    EXPECT_EQ(texts(take.updates), (QStringList{"你", "你"}));
    for (const ASRUpdate &u : take.updates)
        EXPECT_TRUE(u.isFinal);
    EXPECT_EQ(take.duration, 5.0); // 80000 samples written
    EXPECT_FALSE(take.fileError.has_value());
    EXPECT_EQ(recorder.liveText(), QString("你 你"));
    EXPECT_FALSE(recorder.partial().has_value());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.mic(), nullptr);
    // Exactly one change each way: neither the start nor the stop may announce the same state
    // twice.
    EXPECT_EQ(recording, (std::vector<bool>{true, false}));
    EXPECT_FALSE(platform.latest().alive);
    // The file is complete: it decodes to the take's length (give or take
    // one AAC frame of encoder padding).
    EXPECT_NEAR(double(decodedSamples(path())), 80000.0, 1024.0);

    // Stopping again hands back the same finals without a duration.
    const SpeechRecorder::Take again = runTask(recorder.stop());
    EXPECT_EQ(texts(again.updates), (QStringList{"你", "你"}));
    // The duration belongs to the take that was just stopped, so a second stop has none to report,
    // although the finals are kept.
    EXPECT_EQ(again.duration, 0.0);
}

TEST_F(SpeechRecorderTest, StopWithoutATakeReturnsNothing)
{
    const SpeechRecorder::Take take = runTask(recorder.stop());
    EXPECT_TRUE(take.updates.isEmpty());
    EXPECT_EQ(take.duration, 0.0);
    EXPECT_EQ(recorder.liveText(), QString());
}

TEST_F(SpeechRecorderTest, VoiceProcessingChoiceReachesTheCapture)
{
    // Both values are tried on one recorder, so the second round also shows that the choice of the
    // first take does not stick. Each take must be stopped before the next start, which would
    // otherwise be refused.
    for (bool voiceProcessing : {true, false}) {
        startTake(path(), voiceProcessing);
        EXPECT_EQ(platform.latest().voiceProcessing, voiceProcessing);
        EXPECT_EQ(recorder.mic()->voiceProcessing(), voiceProcessing);
        runTask(recorder.stop());
    }
}

TEST_F(SpeechRecorderTest, FailedCaptureStartLeavesTheRecorderIdleWithTheError)
{
    // A first take leaves finals behind.
    startTake(path("first.m4a"));
    feed(speech());
    // Makes sure that there are finals to lose; otherwise the check for empty finals below would
    // prove nothing.
    ASSERT_EQ(texts(runTask(recorder.stop()).updates).size(), 2);

    FakeCapturePlatform::Behaviour broken;
    broken.format = AudioFormat{16000, 1, SampleType::float32, false};
    broken.failStart = true;
    platform.setBehaviour(broken);
    try {
        startTake(path());
        FAIL() << "the take started";
    } catch (const CaptureSourceError &e) {
        EXPECT_EQ(e.message(), QString("输入设备无法启动"));
    }
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::idle);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.mic(), nullptr);
    // A start discards the results of the previous take even if it then fails, so old text cannot
    // be mistaken for the new take's.
    EXPECT_TRUE(recorder.finals().isEmpty());
    EXPECT_EQ(recorder.liveText(), QString());
    // The file was closed and left for the caller to discard.
    EXPECT_TRUE(QFile::exists(path()));

    // The recogniser's take was ended, so the next take starts cleanly.
    platform.setBehaviour(FakeCapturePlatform::Behaviour{AudioFormat{16000, 1, SampleType::float32, false}});
    startTake(path("third.m4a"));
    feed(speech());
    const SpeechRecorder::Take take = runTask(recorder.stop());
    EXPECT_EQ(texts(take.updates), (QStringList{"你", "你"}));
    EXPECT_EQ(take.duration, 5.0);
}

TEST_F(SpeechRecorderTest, RefusedMicrophoneFailsBeforeAnythingElse)
{
    FakeCapturePlatform::allowed = false;
    ASRModel missing = model();
    // Loading this model would fail as well, so the kind of the error tells which step came first.
    missing.directory = dir.filePath("no-such-model");
    try {
        runTask(recorder.start(missing, RecognizerOptions{}, false, path()));
        FAIL() << "the take started";
    } catch (const AudioFrontEndError &e) {
        // Not the recogniser's error: it was never asked to load.
        EXPECT_EQ(e.kind(), AudioFrontEndError::Kind::permissionDenied);
    }
    // Permission is asked for before the file is created and before a capture source is made, so a
    // refusal leaves nothing to tidy up.
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(platform.sourceCount(), 0);
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::idle);
}

TEST_F(SpeechRecorderTest, FileThatCannotBeCreatedFailsTheStart)
{
    EXPECT_THROW(startTake(dir.filePath("missing-folder/audio.m4a")), FileError);
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::idle);
    // The file is opened before the capture source is made, so a bad path never opens the
    // microphone.
    EXPECT_EQ(platform.sourceCount(), 0);
}

TEST_F(SpeechRecorderTest, SecondStartDuringAStartOrATakeFailsAndLeavesTheFirstAlone)
{
    FakeCapturePlatform::holdPermission();
    // The coroutine runs at once up to its first wait, here the held permission. That is why the
    // state is already starting before the task has been waited for.
    QCoro::Task<void> first = recorder.start(model(), RecognizerOptions{}, false, path());
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::starting);
    try {
        // Refused on the state alone: this call must fail while the permission is still held, or
        // the test would wait without end.
        startTake(path("second.m4a"));
        FAIL() << "a second take started";
    } catch (const SpeechRecorderError &e) {
        EXPECT_EQ(e.kind(), SpeechRecorderError::Kind::startInProgress);
        EXPECT_EQ(e.message(), QString("录音正在启动，不能再开始一段录音"));
    }
    FakeCapturePlatform::releasePermission();
    // The first start goes on from where it waited and succeeds, so the refused one has not
    // touched its state.
    runTask(std::move(first));
    EXPECT_TRUE(recorder.isRecording());

    try {
        startTake(path("second.m4a"));
        FAIL() << "a second take started";
    } catch (const SpeechRecorderError &e) {
        EXPECT_EQ(e.kind(), SpeechRecorderError::Kind::alreadyRecording);
        EXPECT_EQ(e.message(), QString("正在录音，不能再开始一段录音"));
    }
    // One capture, one file; the first take runs on.
    EXPECT_EQ(platform.sourceCount(), 1);
    EXPECT_FALSE(QFile::exists(path("second.m4a")));
    feed(speech());
    const SpeechRecorder::Take take = runTask(recorder.stop());
    EXPECT_EQ(texts(take.updates), (QStringList{"你", "你"}));
    EXPECT_EQ(take.duration, 5.0);
    EXPECT_NEAR(double(decodedSamples(path())), 80000.0, 1024.0);
}

TEST_F(SpeechRecorderTest, ClearingFinalsForgetsAStoppedTakeButNeverARunningOne)
{
    startTake(path());
    feed(speech());
    // Waits for some text, so that clearFinals() has something it could wrongly remove.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.liveText().isEmpty(); }, kRecorderWaitMs));
    // While the take runs its results belong to it.
    const QString live = recorder.liveText();
    recorder.clearFinals();
    EXPECT_EQ(recorder.liveText(), live);

    const SpeechRecorder::Take take = runTask(recorder.stop());
    EXPECT_EQ(texts(take.updates), (QStringList{"你", "你"}));
    int captionChanges = 0;
    // Connected only after the stop, so that caption changes from the take itself are not counted.
    QObject::connect(&recorder, &SpeechRecorder::liveTextChanged, [&] { ++captionChanges; });
    recorder.clearFinals();
    EXPECT_TRUE(recorder.finals().isEmpty());
    EXPECT_FALSE(recorder.partial().has_value());
    EXPECT_EQ(recorder.liveText(), QString());
    EXPECT_EQ(captionChanges, 1);
    // Nothing left to forget: no announcement.
    recorder.clearFinals();
    EXPECT_EQ(captionChanges, 1);
}

TEST_F(SpeechRecorderTest, StopDuringAStartCancelsIt)
{
    FakeCapturePlatform::holdPermission();
    QCoro::Task<void> first = recorder.start(model(), RecognizerOptions{}, false, path());
    // The stop finishes while the permission is still held: it does not wait for the start, but
    // marks it as cancelled and makes the recorder idle.
    const SpeechRecorder::Take take = runTask(recorder.stop());
    EXPECT_TRUE(take.updates.isEmpty());
    EXPECT_EQ(take.duration, 0.0);
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::idle);
    // Only now can the start continue. It has to notice the stop and throw before it creates a
    // file or a capture source, which the counts below confirm.
    FakeCapturePlatform::releasePermission();
    try {
        runTask(std::move(first));
        FAIL() << "the stopped take started";
    } catch (const SpeechRecorderError &e) {
        EXPECT_EQ(e.kind(), SpeechRecorderError::Kind::stoppedWhileStarting);
    }
    EXPECT_EQ(platform.sourceCount(), 0);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(recorder.isRecording());
    // Nothing is left running: a new take starts.
    startTake(path());
    EXPECT_TRUE(recorder.isRecording());
    runTask(recorder.stop());
}

TEST_F(SpeechRecorderTest, FinalsStillOnTheirWayWhenTheTakeStopsStayInTheTranscript)
{
    int changes = 0;
    recorder.setOnChange([&] { ++changes; });
    // From the feed to the stop nothing here runs the event loop, so the posted updates are still
    // waiting when stop() is called.
    startTake(path());
    feed(speech());
    // Waits for the recogniser to have handled every chunk and posted its
    // updates, without letting this thread take any of them.
    EXPECT_TRUE(recorder.recognizer().currentModel().has_value());
    const SpeechRecorder::Take take = runTask(recorder.stop());
    // None of them reached the caption while recording, and none of them
    // does afterwards; yet the transcript holds the first utterance too.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(texts(take.updates), (QStringList{"你", "你"}));
    // stop() collects the finals without relying on those posted updates. If the transcript were
    // built only from what had reached the caption, the first utterance would be missing.
    EXPECT_EQ(recorder.finals(), take.updates);
    EXPECT_FALSE(recorder.partial().has_value());
}

TEST_F(SpeechRecorderTest, ReTranscriptionReturnsTheFileFinalsAndLeavesTheTakeAlone)
{
    startTake(path());
    feed(speech());
    runTask(recorder.stop());
    int changes = 0;
    // Set after the stop, so each count would come from the re-transcription, which must not touch
    // the caption of the take.
    recorder.setOnChange([&] { ++changes; });

    const QList<ASRUpdate> again = runTask(recorder.transcribe(path(), model(), RecognizerOptions{}));
    EXPECT_EQ(texts(again), (QStringList{"你", "你"}));
    for (const ASRUpdate &u : again)
        EXPECT_TRUE(u.isFinal);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(recorder.liveText(), QString("你 你"));
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::idle);

    // Silence: no final result and an empty last one give an empty list.
    {
        // The scope ends the writer before the file is read. It holds 32000 samples, two seconds
        // of silence.
        AudioFileWriter writer(path("silence.m4a"));
        writer.write(std::vector<float>(32000, 0.0f));
        writer.close();
    }
    EXPECT_TRUE(runTask(recorder.transcribe(path("silence.m4a"), model(), RecognizerOptions{})).isEmpty());

    // A missing file: the reader's error, and the recorder is usable after it.
    EXPECT_THROW(runTask(recorder.transcribe(path("missing.m4a"), model(), RecognizerOptions{})), FileError);
    EXPECT_EQ(recorder.state(), SpeechRecorder::State::idle);
    // The failed attempt must have released the busy state, or this call would be refused.
    EXPECT_EQ(texts(runTask(recorder.transcribe(path(), model(), RecognizerOptions{}))), (QStringList{"你", "你"}));
}

TEST_F(SpeechRecorderTest, ReTranscriptionIsRefusedDuringATakeOrAnotherReTranscription)
{
    startTake(path());
    // This part ends half a second after its burst, in the middle of the pause that leads to the
    // endpoint. A refused re-transcription that reset the recogniser would disturb the take right
    // there.
    feed(noiseBursts(2.0, {{0.5, 1.5}}));
    try {
        runTask(recorder.transcribe(path(), model(), RecognizerOptions{}));
        FAIL() << "re-transcribed during a take";
    } catch (const TranscribeError &e) {
        // A running take is reported with this error type, while a second re-transcription gives a
        // SpeechRecorderError.
        EXPECT_EQ(e, TranscribeError::busy());
        EXPECT_EQ(e.errorDescription(), QString("正在录音，无法重新转录"));
    }
    // The take's recognition was not disturbed.
    feed(noiseBursts(3.0, {{1.5, 2.3}}));
    // The second part adds 2.0 s to its times, so its burst lies at 3.5 to 4.3 s and the whole
    // take matches the usual five-second signal.
    const SpeechRecorder::Take take = runTask(recorder.stop());
    EXPECT_EQ(texts(take.updates), (QStringList{"你", "你"}));

    // Starts at once and is deliberately not waited for, so the recorder is busy during the next
    // two calls. Both are refused, and the task still delivers its full result at the end.
    QCoro::Task<QList<ASRUpdate>> running = recorder.transcribe(path(), model(), RecognizerOptions{});
    try {
        runTask(recorder.transcribe(path(), model(), RecognizerOptions{}));
        FAIL() << "two re-transcriptions ran at once";
    } catch (const SpeechRecorderError &e) {
        EXPECT_EQ(e.kind(), SpeechRecorderError::Kind::transcribing);
    }
    EXPECT_THROW(startTake(path("other.m4a")), SpeechRecorderError);
    EXPECT_EQ(texts(runTask(std::move(running))), (QStringList{"你", "你"}));
}

TEST(SpeechRecorderCaption, JoinsFinalsAndPartialWithSingleSpaces)
{
    const auto u = [](const char *text, bool isFinal) { return ASRUpdate{QString::fromUtf8(text), isFinal, {}}; };
    struct Case {
        QList<ASRUpdate> finals;
        std::optional<ASRUpdate> partial;
        QString caption;
    };
    // Empty texts are joined like any others: an empty partial after "你好" leaves a trailing space,
    // and an empty first final gives a leading one. An absent partial adds no separator, so it is
    // not the same as an empty one.
    const Case cases[] = {
        {{}, std::nullopt, ""},
        {{}, u("今天", false), "今天"},
        {{u("你好", true), u("世界", true)}, u("今天", false), "你好 世界 今天"},
        {{u("你好", true), u("世界", true)}, std::nullopt, "你好 世界"},
        {{u("你好", true)}, u("", false), "你好 "},
        {{u("", true), u("世界", true)}, std::nullopt, " 世界"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpeechRecorder::caption(c.finals, c.partial), c.caption);
}
