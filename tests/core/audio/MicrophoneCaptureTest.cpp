// The capture's logic on a fake platform: format handling, voice-processing
// fallbacks, the restart limit after configuration changes, and its log.
#include "audio/MicrophoneCapture.h"
#include "audio/AudioFrontEndError.h"
#include "audio/AudioLevel.h"
#include "support/AudioFixtures.h"
#include "support/FakeCapture.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/Received.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

using namespace lark;
using lark::test::FakeCapturePlatform;

namespace {

// Upper bound for waits on work that runs on another thread; qWaitFor returns as soon as its
// condition holds, so a passing run ends long before this limit.
constexpr int kCaptureWaitMs = 30000;

using Received = test::Received<MicrophoneCapture::Chunk>;

// Input that is already 16 kHz mono float, so 1600 pushed frames make exactly one chunk and 3200
// make two. The tests that count chunks depend on this.
FakeCapturePlatform::Behaviour mono16k()
{
    FakeCapturePlatform::Behaviour b;
    b.format = AudioFormat{16000, 1, SampleType::float32, false};
    return b;
}

std::vector<float> constant(std::size_t n, float value)
{
    return std::vector<float>(n, value);
}

// Runs the GUI thread's event loop until queued jobs have been delivered.
void deliverQueued()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(AudioLevel, MapsMinus60To0DecibelsOntoZeroToOne)
{
    struct Case {
        std::vector<float> samples;
        float level;
    };
    // The expected level is (dB + 60) / 60 held within 0 to 1, where dB is 20·log10 of the root
    // mean square. For 0.01 that is -40 dB, so 20 / 60 = 1/3. The empty buffer must give 0, not
    // the NaN that dividing by zero samples would produce.
    const Case cases[] = {
        {{}, 0.0f},
        {constant(1600, 1.0f), 1.0f},
        {constant(1600, -1.0f), 1.0f},
        {constant(1600, 0.001f), 0.0f},    // -60 dBFS
        {constant(1600, 0.01f), 1.0f / 3}, // -40 dBFS
        {constant(1600, 0.1f), 2.0f / 3},  // -20 dBFS
        {constant(1600, 0.0001f), 0.0f},   // below the floor of the scale
        {constant(1600, 0.0f), 0.0f},      // floored at 1e-7, not -inf
        {constant(1600, 2.0f), 1.0f},      // beyond full scale stays 1
    };
    for (const Case &c : cases)
        EXPECT_NEAR(AudioLevel::normalized(c.samples), c.level, 1e-5) << c.samples.size();
    // The root mean square, not the mean: a full-scale square wave is 1.
    std::vector<float> square(1600);
    // The alternating signs cancel out, so a plain mean would be 0 and map to level 0, while the
    // squares are all 1.
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = i % 2 ? 1.0f : -1.0f;
    EXPECT_NEAR(AudioLevel::normalized(square), 1.0f, 1e-6);
    // The peak is a magnitude: -0.7 outweighs 0.5 and is reported without its sign. Exact
    // comparison works because the result is one of the inputs.
    EXPECT_EQ(AudioLevel::peak(std::vector<float>{0.1f, -0.7f, 0.5f}), 0.7f);
}

// Two seconds of input, pushed as 20 blocks of 4800 frames, have to come out as 20 chunks of about
// 1600 samples, since 4800 frames at 48 kHz last as long as 1600 at 16 kHz.
TEST(MicrophoneCapture, DeliversTheFirstChannelAt16kHzInTenthsOfASecond)
{
    FakeCapturePlatform platform; // 48 kHz stereo float
    MicrophoneCapture capture(false, platform.backend());
    Received got;
    capture.start(got.handler());
    // The tap size follows the input rate: a tenth of a second at 48000 Hz is 4800 frames.
    EXPECT_EQ(platform.latest().tapFrames, 4800);
    EXPECT_TRUE(platform.latest().running);

    // Left: a quiet 440 Hz tone; right: loud noise that must not leak in.
    const std::vector<float> left = test::sine(440, 48000, 2.0, 0.25f);
    // The last format field marks the samples as interleaved, so plane 0 holds both channels in
    // turn: frame i has its left sample at 2i and its right one at 2i + 1.
    AudioBuffer all(AudioFormat{48000, 2, SampleType::float32, true}, std::int64_t(left.size()));
    auto *frames = reinterpret_cast<float *>(all.plane(0));
    quint32 x = 7;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // A linear congruential generator with a fixed start value, so each run gets the same
        // noise. Unsigned arithmetic makes the overflow well defined.
        x = x * 1664525u + 1013904223u;
        frames[2 * i] = left[i];
        // The upper 24 bits divided by 2^24 lie from 0 to just under 1; scaling by 1.8 and
        // subtracting 0.9 spreads them over -0.9 to 0.9, far louder than the tone at 0.25.
        frames[2 * i + 1] = float(x >> 8) / float(1u << 24) * 1.8f - 0.9f;
    }
    // Pushed from another thread, as the audio thread would.
    std::thread audio([&] {
        for (std::int64_t at = 0; at < all.frameLength(); at += 4800) {
            AudioBuffer one(all.format(), 4800);
            // A stereo float frame takes 2 × 4 = 8 bytes, hence the factor for both offset and
            // length. The copy has no partial last block to handle, because 96000 frames divide
            // evenly by 4800.
            std::memcpy(one.plane(0), all.plane(0) + at * 8, 4800 * 8);
            platform.push(one);
        }
    });
    // The chunks are counted right after the join, without any wait, so the capture has to call
    // the handler before push() returns.
    audio.join();

    ASSERT_EQ(got.size(), 20u);
    std::vector<float> out;
    for (std::size_t i = 0; i < got.items.size(); ++i) {
        const auto &chunk = got.items[i];
        // The first chunk is exempt from the size check, as a resampler can hold back some samples
        // when it starts.
        if (i > 0) {
            EXPECT_NEAR(double(chunk.samples.size()), 1600.0, 2.0) << "chunk " << i;
        }
        // Exact equality holds only if the level is computed from the very 16 kHz samples that are
        // delivered, not from the 48 kHz input.
        EXPECT_EQ(chunk.level, AudioLevel::normalized(chunk.samples));
        out.insert(out.end(), chunk.samples.begin(), chunk.samples.end());
    }
    // The tone came through resampled; the noise of the other channel did not.
    const std::vector<float> expected = test::sine(440, 16000, 1.5, 0.25f);
    // The window is one second long and skips the first 4000 samples (0.25 s), where the resampler
    // starts up. The reference is half a second longer, which leaves room for a shift between the
    // two.
    const test::Correlation c =
        test::bestCorrelation(expected, std::vector<float>(out.begin() + 4000, out.begin() + 20000), 400);
    EXPECT_GT(c.value, 0.98);
    EXPECT_EQ(capture.chunkCount(), 20);
    EXPECT_NEAR(capture.peak(), 0.25f, 0.01f);

    // After stop no buffer is taken up.
    capture.stop();
    EXPECT_FALSE(platform.latest().running);
    EXPECT_FALSE(platform.push(AudioBuffer(all.format(), 4800)));
    EXPECT_EQ(got.size(), 20u);
}

// Each case fails at a different stage: no usable input format, no conversion from that format, or
// an engine that refuses to start. All of them must surface as an exception from start() itself.
TEST(MicrophoneCapture, StartFailuresReachTheCaller)
{
    struct Case {
        const char *name;
        AudioFormat format;
        bool failStart;
        QString message;
    };
    const Case cases[] = {
        {"no sample rate", {0, 2, SampleType::float32, true}, false, "没有可用的麦克风输入设备"},
        {"no channels", {48000, 0, SampleType::float32, true}, false, "没有可用的麦克风输入设备"},
        {"no converter",
         {500, 1, SampleType::float32, false},
         false,
         "无法从 500 Hz, 1 ch, float32, non-interleaved 转换到 16kHz 单声道"},
        {"engine fails", {48000, 1, SampleType::float32, false}, true, "输入设备无法启动"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCapturePlatform platform;
        FakeCapturePlatform::Behaviour b;
        b.format = c.format;
        b.failStart = c.failStart;
        platform.setBehaviour(b);
        MicrophoneCapture capture(false, platform.backend());
        Received got;
        // Caught by hand rather than with EXPECT_THROW because the message is compared too; the
        // ADD_FAILURE after start() keeps an unexpected success from passing.
        try {
            capture.start(got.handler());
            ADD_FAILURE() << "start succeeded";
        } catch (const LarkError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Without voice processing nothing is retried, and no change is
        // listened to.
        EXPECT_EQ(platform.sourceCount(), 1);
        platform.announceChange();
        // stop() waits its turn on the engine thread, so a change that had been accepted by
        // mistake would show in the counts checked next.
        capture.stop();
        EXPECT_EQ(platform.sourceCount(), 1);
        // The clock is read when a restart is being decided, so zero reads mean the change never
        // got that far.
        EXPECT_EQ(platform.clockReads, 0);
    }
}

TEST(MicrophoneCapture, VoiceProcessingThatCannotStartFallsBackToRawInput)
{
    struct Case {
        const char *name;
        bool failSwitching;
        bool failStartWithProcessing;
    };
    // Voice processing can fail at two points, when it is switched on and when the source starts
    // with it; both must lead to the same fallback.
    for (const Case &c : {Case{"switching fails", true, false}, Case{"starting fails", false, true}}) {
        SCOPED_TRACE(c.name);
        FakeCapturePlatform platform;
        FakeCapturePlatform::Behaviour b = mono16k();
        b.failSwitchingOnVoiceProcessing = c.failSwitching;
        b.failStartWithVoiceProcessing = c.failStartWithProcessing;
        platform.setBehaviour(b);
        test::LogCapture log("app.voxlark.Voxlark.audio");
        MicrophoneCapture capture(true, platform.backend());
        std::vector<Qt::HANDLE> calls;
        capture.setOnVoiceProcessingFallback([&] { calls.push_back(QThread::currentThreadId()); });
        Received got;
        capture.start(got.handler());

        EXPECT_FALSE(capture.voiceProcessing());
        // The failed source must be destroyed, not merely stopped, and a second one without voice
        // processing must run in its place.
        const auto records = platform.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_FALSE(records[0].alive);
        EXPECT_TRUE(records[1].running);
        EXPECT_FALSE(records[1].voiceProcessing);
        EXPECT_EQ(platform.pushMono(constant(3200, 0.1f)), 2);
        EXPECT_EQ(got.size(), 2u);
        // The text in the parentheses comes from the underlying error, so only the wording around
        // it is compared.
        const QStringList failed = log.texts("voice processing start failed (");
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed[0].endsWith("), falling back to raw input"));

        // The callback runs once, later, on the GUI thread.
        EXPECT_TRUE(calls.empty());
        deliverQueued();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], QThread::currentThreadId()); // this test runs on the GUI thread
        capture.stop();
    }
}

TEST(MicrophoneCapture, RawRetryFailureAfterVoiceProcessingFailureIsThrown)
{
    FakeCapturePlatform platform;
    FakeCapturePlatform::Behaviour b = mono16k();
    // This failure does not depend on voice processing, so the first attempt and the raw retry
    // both fail, which makes two sources.
    b.failStart = true;
    platform.setBehaviour(b);
    MicrophoneCapture capture(true, platform.backend());
    int calls = 0;
    capture.setOnVoiceProcessingFallback([&] { ++calls; });
    Received got;
    EXPECT_THROW(capture.start(got.handler()), CaptureSourceError);
    EXPECT_EQ(platform.sourceCount(), 2);
    EXPECT_FALSE(capture.voiceProcessing());
    // The notice would arrive through the event loop, so the queue is emptied before checking that
    // none came: a fallback that did not work is not announced.
    deliverQueued();
    EXPECT_EQ(calls, 0);
}

TEST(MicrophoneCapture, FifteenChunksOfDigitalSilenceSwitchOffVoiceProcessingOnce)
{
    struct Case {
        const char *name;
        bool voiceProcessing;
        int nonZeroChunk; // -1: all zeros
        bool fallsBack;
    };
    // The chunk index counts from 0, so 14 is the fifteenth and last chunk that the check covers.
    // A single non-zero sample anywhere in those fifteen is enough to keep voice processing on.
    const Case cases[] = {
        {"silence with voice processing", true, -1, true},
        {"one sample in the first chunk", true, 0, false},
        {"one sample in the fifteenth chunk", true, 14, false},
        {"silence without voice processing", false, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCapturePlatform platform;
        platform.setBehaviour(mono16k());
        test::LogCapture log("app.voxlark.Voxlark.audio");
        MicrophoneCapture capture(c.voiceProcessing, platform.backend());
        int calls = 0;
        capture.setOnVoiceProcessingFallback([&] { ++calls; });
        Received got;
        capture.start(got.handler());
        for (int i = 0; i < MicrophoneCapture::silenceCheckChunk; ++i) {
            std::vector<float> chunk(1600, 0.0f);
            // One sample of 1e-4 among 1600 has a root mean square of 1e-4 / 40 = 2.5e-6, about
            // -112 dB, so the chunk's level is still 0. The check therefore cannot rely on the
            // level; it has to notice the sample itself.
            if (i == c.nonZeroChunk)
                chunk[800] = 1e-4f;
            ASSERT_EQ(platform.pushMono(chunk), 1);
        }
        // The fifteenth chunk is still delivered.
        EXPECT_EQ(got.size(), 15u);

        if (c.fallsBack) {
            // The switch happens on the engine thread, so it is waited for; pushing before the new
            // source runs would lose chunks and spoil the counts below.
            ASSERT_TRUE(QTest::qWaitFor([&] { return platform.latest().running && platform.sourceCount() == 2; },
                                        kCaptureWaitMs));
            // The engine thread finishes the switch (flag, counter) right
            // after the new source starts.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.voiceProcessing() && capture.chunkCount() == 0; },
                                        kCaptureWaitMs));
            EXPECT_FALSE(platform.latest().voiceProcessing);
            // The notice is posted to this thread by the engine thread, which
            // may still be on its way when the new source is already running.
            EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, kCaptureWaitMs));
            EXPECT_EQ(log.count("voice processing produced digital silence, falling back to raw input"), 1);
            // Counting starts again on the new input, and no second check
            // follows: fifteen more silent chunks change nothing.
            for (int i = 0; i < MicrophoneCapture::silenceCheckChunk; ++i)
                ASSERT_EQ(platform.pushMono(std::vector<float>(1600, 0.0f)), 1);
            EXPECT_EQ(capture.chunkCount(), 15);
        } else {
            EXPECT_EQ(capture.voiceProcessing(), c.voiceProcessing);
        }
        // stop() runs on the engine thread after any fallback posted there.
        capture.stop();
        // Emptying the queue after stop() makes sure that a second notice, had one been posted, is
        // included in the final count.
        deliverQueued();
        EXPECT_EQ(platform.sourceCount(), c.fallsBack ? 2 : 1);
        EXPECT_EQ(calls, c.fallsBack ? 1 : 0);
    }
}

TEST(MicrophoneCapture, ConfigurationChangesRestartAtMostThreeTimesInTenSeconds)
{
    FakeCapturePlatform platform;
    platform.setBehaviour(mono16k());
    test::LogCapture log("app.voxlark.Voxlark.audio");
    MicrophoneCapture capture(false, platform.backend());
    Received got;
    capture.start(got.handler());

    struct Step {
        double at;
        bool restarts;
    };
    // The ten seconds are a sliding window. The restarts at 0, 1 and 2 use up the limit, so 3 is
    // refused; at 10.5 the one at 0 has dropped out and only two remain. The refused change must
    // not count itself, or 1, 2 and 3 would still block the restart at 10.5.
    const Step steps[] = {{0, true}, {1, true}, {2, true}, {3, false}, {10.5, true}};
    int expectedSources = 1;
    int reads = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at);
        platform.now = step.at;
        platform.announceChange();
        ++reads;
        // The decision reads the clock once on the engine thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return platform.clockReads == reads; }, kCaptureWaitMs));
        if (step.restarts) {
            ++expectedSources;
            // Waiting until the new source runs matters for the push that follows, which would
            // otherwise find no running input.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return platform.sourceCount() == expectedSources && platform.latest().running; },
                                kCaptureWaitMs));
            EXPECT_EQ(platform.pushMono(std::vector<float>(1600, 0.2f)), 1);
        }
    }
    EXPECT_EQ(log.count("engine configuration changed, restarting"), 4);
    EXPECT_EQ(log.count("engine configuration changed too often, not restarting"), 1);

    // A change of any other source is not ours.
    FakeCapturePlatform elsewhere;
    const std::unique_ptr<CaptureSource> foreign = elsewhere.backend().makeSource();
    // At 30 the restart at 10.5 is outside the window as well, so the limit would allow another
    // one; only the comparison of sources can hold this change back.
    platform.now = 30;
    platform.announceChange(foreign.get());
    capture.stop();
    EXPECT_EQ(platform.clockReads, reads);
    EXPECT_EQ(platform.sourceCount(), expectedSources);

    // Nor does a change after stop do anything.
    platform.announceChange();
    EXPECT_EQ(platform.clockReads, reads);
    EXPECT_EQ(platform.sourceCount(), expectedSources);
    // One chunk was pushed after each of the four restarts, and each reached the handler given to
    // the single start().
    EXPECT_EQ(got.size(), 4u);
}

TEST(MicrophoneCapture, RestartThatFailsLeavesTheCaptureWithoutInput)
{
    FakeCapturePlatform platform;
    platform.setBehaviour(mono16k());
    MicrophoneCapture capture(false, platform.backend());
    Received got;
    capture.start(got.handler());
    FakeCapturePlatform::Behaviour broken = mono16k();
    broken.failStart = true;
    platform.setBehaviour(broken);
    platform.announceChange();
    // The attempt is counted even though it fails, so starts == 1 shows that the engine thread has
    // tried the broken source.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return platform.sourceCount() == 2 && platform.latest().starts == 1; }, kCaptureWaitMs));
    EXPECT_FALSE(platform.latest().running);
    EXPECT_EQ(platform.pushMono(std::vector<float>(1600, 0.2f)), 0);
    // Still running as far as changes go: the next change builds a working input.
    platform.setBehaviour(mono16k());
    // One second later is well within the restart limit, so the second change may build another
    // source.
    platform.now = 1;
    platform.announceChange();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return platform.sourceCount() == 3 && platform.latest().running; }, kCaptureWaitMs));
    EXPECT_EQ(platform.pushMono(std::vector<float>(1600, 0.2f)), 1);
    EXPECT_EQ(got.size(), 1u);
}

TEST(MicrophoneCapture, LogsTheInputAndEveryFiftiethChunk)
{
    FakeCapturePlatform platform;
    platform.setBehaviour(mono16k());
    test::LogCapture log("app.voxlark.Voxlark.audio");
    {
        MicrophoneCapture capture(false, platform.backend());
        Received got;
        capture.start(got.handler());
        std::vector<float> signal(1600 * 160, 0.0f);
        // This sample lies in chunk 61, between two logged chunks. Chunk 100 must still report a
        // peak of 0, which shows that the logged peak belongs to that chunk alone and is not a
        // running maximum.
        signal[1600 * 60 + 3] = 0.5f;
        EXPECT_EQ(platform.pushMono(signal), 160);
    }
    const QStringList format = log.texts("input format: ");
    ASSERT_EQ(format.size(), 1);
    EXPECT_TRUE(
        format[0].startsWith("input format: 16000 Hz, 1 ch, float32, non-interleaved, voiceProcessing=false, engine="))
        << format[0].toStdString();
    EXPECT_EQ(log.count("engine started"), 1);
    EXPECT_EQ(log.texts("chunk #"), (QStringList{
                                        "chunk #1 frames=1600 → 1600 samples, peak=0.000000",
                                        "chunk #50 frames=1600 → 1600 samples, peak=0.000000",
                                        "chunk #100 frames=1600 → 1600 samples, peak=0.000000",
                                        "chunk #150 frames=1600 → 1600 samples, peak=0.000000",
                                    }));
    // The start failure line.
    FakeCapturePlatform::Behaviour broken = mono16k();
    broken.failStart = true;
    platform.setBehaviour(broken);
    MicrophoneCapture failing(false, platform.backend());
    EXPECT_THROW(failing.start([](const MicrophoneCapture::Chunk &) {}), CaptureSourceError);
    EXPECT_EQ(log.count("engine start failed: 输入设备无法启动"), 1);
}

TEST(MicrophoneCapture, DestructionStopsTheInput)
{
    FakeCapturePlatform platform;
    platform.setBehaviour(mono16k());
    // Declared outside the inner scope so that it outlives the capture that calls its handler and
    // can be inspected afterwards.
    Received got;
    {
        MicrophoneCapture capture(false, platform.backend());
        capture.start(got.handler());
        EXPECT_EQ(platform.pushMono(std::vector<float>(1600, 0.1f)), 1);
    }
    const auto records = platform.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].alive);
    // A lower bound, since stopping the source more than once during destruction is acceptable.
    EXPECT_GE(records[0].stops, 1);
    EXPECT_EQ(platform.pushMono(std::vector<float>(1600, 0.1f)), 0);
    EXPECT_EQ(got.size(), 1u);
}

// A second start() without a stop() keeps the existing source, hence one source in total, but
// swaps the handler and counts from zero: 3200 frames give a count of 2, not 3.
TEST(MicrophoneCapture, SecondStartReplacesTheFirstHandler)
{
    FakeCapturePlatform platform;
    platform.setBehaviour(mono16k());
    MicrophoneCapture capture(false, platform.backend());
    Received first, second;
    capture.start(first.handler());
    EXPECT_EQ(platform.pushMono(std::vector<float>(1600, 0.1f)), 1);
    capture.start(second.handler());
    EXPECT_EQ(platform.pushMono(std::vector<float>(3200, 0.1f)), 2);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(capture.chunkCount(), 2);
    EXPECT_EQ(platform.sourceCount(), 1);
}
