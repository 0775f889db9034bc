// The end-to-end harness itself: a microphone playing an espeak-ng file and a
// recogniser replaying a script, through the real recorder.
#include "audio/CaptureSource.h"
#include "audio/SpeechRecorder.h"
#include "support/CoroTest.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"
#include "support/SessionEnvironment.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

QStringList texts(const QList<ASRUpdate> &updates)
{
    QStringList out;
    for (const ASRUpdate &u : updates)
        out.append(u.text);
    return out;
}

class SessionHarnessTest : public ::testing::Test {
protected:
    SessionHarnessTest()
    {
        env.capture.load(SessionEnvironment::speechWav(QStringLiteral("今天天气很好。我们去公园散步。"), 5.0));
        env.recognition.setScript(
            RecognitionScript::reading({QStringLiteral("今天天气很好"), QStringLiteral("我们去公园")}));
        recorder = env.makeRecorder();
        model.name = QStringLiteral("scripted");
        model.directory = env.modelsDirectory();
    }

    void startTake(const QString &path) { runTask(recorder->start(model, RecognizerOptions{}, false, path)); }
    // Lets the recogniser's updates reach the recorder: a call through the
    // recogniser's queue returns once it has worked through every chunk the
    // capture handed it (waitPlayed waits for that) and posted its updates
    // here, which are then delivered.
    void settle()
    {
        EXPECT_TRUE(recorder->recognizer().currentModel().has_value());
        lark::test::deliverPostedEvents();
    }

    SessionEnvironment env;
    std::unique_ptr<SpeechRecorder> recorder;
    ASRModel model;
};

} // namespace

TEST_F(SessionHarnessTest, ScriptPlaysOutAsTheFileReachesEachStep)
{
    const QString audio = QDir(env.root()).filePath(QStringLiteral("take.m4a"));
    QStringList captions;
    recorder->setOnChange([&] { captions << recorder->liveText(); });
    env.capture.playTo(1.0);
    startTake(audio);
    ASSERT_TRUE(env.capture.waitPlayed(1.0));
    settle();
    // Steps at 0.75 ("今") and 1.0 ("今天") have passed, 1.25 has not.
    EXPECT_EQ(recorder->liveText(), QString("今天"));
    EXPECT_TRUE(recorder->finals().isEmpty());

    env.capture.playTo(2.5);
    ASSERT_TRUE(env.capture.waitPlayed(2.5));
    settle();
    // The first sentence ended in a final at 2.0; the second has begun.
    EXPECT_EQ(texts(recorder->finals()), QStringList{"今天天气很好"});
    EXPECT_EQ(recorder->liveText(), QString("今天天气很好 我们"));

    env.capture.playAll();
    ASSERT_TRUE(env.capture.waitPlayedAll());
    const SpeechRecorder::Take take = runTask(recorder->stop());
    EXPECT_EQ(texts(take.updates), (QStringList{"今天天气很好", "我们去公园"}));
    EXPECT_EQ(take.duration, 5.0);
    EXPECT_TRUE(QFile::exists(audio));
    EXPECT_EQ(captions.first(), QString("今"));
    // Tokens spell the text, one per character, timed within the utterance.
    const ASRUpdate &second = take.updates[1];
    ASSERT_EQ(second.tokens.size(), 5);
    EXPECT_EQ(second.tokens.first().text, QString("我"));
    EXPECT_DOUBLE_EQ(second.tokens.first().time, 2.0);
    EXPECT_LT(second.tokens.last().time, 3.25);

    // Re-transcription of the saved file replays the same script.
    const QList<ASRUpdate> again = runTask(recorder->transcribe(audio, model, RecognizerOptions{}));
    EXPECT_EQ(texts(again), (QStringList{"今天天气很好", "我们去公园"}));
}

TEST_F(SessionHarnessTest, StoppingEarlyTurnsTheOpenUtteranceIntoTheLastFinal)
{
    env.capture.playTo(1.5);
    startTake(QDir(env.root()).filePath(QStringLiteral("short.m4a")));
    ASSERT_TRUE(env.capture.waitPlayed(1.5));
    const SpeechRecorder::Take take = runTask(recorder->stop());
    EXPECT_EQ(texts(take.updates), QStringList{"今天天气"});
    EXPECT_EQ(take.duration, 1.5);
    // The next take plays the file from its start again.
    env.capture.playAll();
    startTake(QDir(env.root()).filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(env.capture.waitPlayedAll());
    EXPECT_EQ(runTask(recorder->stop()).duration, 5.0);
    EXPECT_EQ(env.capture.sourceCount(), 2);
    ASSERT_EQ(env.recognition.loads().size(), 1); // the model stayed loaded
    EXPECT_EQ(env.recognition.loads().first().model, QString("scripted"));
}

TEST_F(SessionHarnessTest, MicrophoneThatFailsToStartFailsTheTake)
{
    env.capture.setFailStart(true);
    EXPECT_THROW(startTake(QDir(env.root()).filePath(QStringLiteral("x.m4a"))), CaptureSourceError);
    EXPECT_EQ(recorder->state(), SpeechRecorder::State::idle);
}
