/*
 * Checks the recogniser, and the temporary token list it can use, against small fake models
 * written to temporary folders. The good models are built once and shared through a static root,
 * while the damaged ones are made fresh for each case. Noise bursts stand in for speech: they go
 * in chunk by chunk, updates come back from the feed, and finish() hands over what is left and
 * starts a new take on the same recogniser. Load failures have to arrive as SherpaError, so that a
 * test can compare the kind, the subject and the message shown to the user.
 */
#include "audio/SherpaRecognizer.h"
#include "audio/ASRModelDetector.h"
#include "audio/SherpaTokenFile.h"
#include "support/FakeModels.h"
#include "support/RecognizerFeed.h"
#include "support/TextFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lark;
using namespace lark::test;

namespace {

// Turns the expected exception into a value, so that callers can check several of its properties.
// The runtime_error is thrown outside the try block, so a model that loads against expectation
// fails the test instead of returning a made-up error.
SherpaError createError(const ASRModel &model)
{
    try {
        SherpaRecognizer r(model, RecognizerOptions{});
    } catch (const SherpaError &e) {
        return e;
    }
    throw std::runtime_error("the model loaded: " + model.name.toStdString());
}

// One set of good fake models shared by the tests of this program:
// models/silero_vad.onnx, models/fake-fire-red-ctc, models/zipformer-ctc.
class FakeModelSet : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture, so the tests must treat these files as
    // read-only. The detector file lies beside the model folders, not inside them, and the offline
    // test relies on it being found there.
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir;
        const QString models = s_root->filePath("models");
        makeFakeSileroVad(models + "/silero_vad.onnx");
        makeFakeFireRedCtc(models + "/fake-fire-red-ctc");
        makeFakeZipformer2Ctc(models + "/zipformer-ctc");
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    static ASRModel offline() { return ASRModelDetector::detect(s_root->filePath("models/fake-fire-red-ctc")); }
    static ASRModel streaming() { return ASRModelDetector::detect(s_root->filePath("models/zipformer-ctc")); }
    static QTemporaryDir *s_root;
};
QTemporaryDir *FakeModelSet::s_root = nullptr;

} // namespace

TEST(SherpaRecognizerLibrary, OnlyTheDeclaredVersionIsAccepted)
{
    EXPECT_EQ(SherpaRecognizer::version(), QString("1.13.4"));
    EXPECT_NO_THROW(SherpaRecognizer::requireSupportedVersion("1.13.4"));
    // "1.13.40" begins with the accepted version, so it catches a comparison by prefix, and
    // "1.13.8" catches one that looks only at the first two parts. Reaching ADD_FAILURE means that
    // no exception came.
    for (const char *other : {"1.13.8", "1.13.40", "", "1.12.4"}) {
        try {
            SherpaRecognizer::requireSupportedVersion(other);
            ADD_FAILURE() << other;
        } catch (const SherpaError &e) {
            // The message has to name both versions, the one found and the one wanted.
            EXPECT_EQ(e.kind(), SherpaError::Kind::unsupportedLibrary);
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(other)));
            EXPECT_TRUE(e.message().contains("1.13.4"));
        }
    }
}

TEST(SherpaRecognizerLibrary, FinishPaddingFollowsTheChunkLength)
{
    ASRModel m;
    m.name = "zipformer-320ms";
    // The length in the name is added to a fixed tail: 320 ms at 16 kHz is 5120 samples, and 5120
    // + 4800 = 9920. A name without a length gives the 4800 alone, which is 0.3 s.
    EXPECT_EQ(SherpaRecognizer::finishPaddingSamples(m), 9920);
    m.name = "zipformer";
    EXPECT_EQ(SherpaRecognizer::finishPaddingSamples(m), 4800);
    m.name = "zipformer-99999999ms"; // implausible: ignored
    EXPECT_EQ(SherpaRecognizer::finishPaddingSamples(m), 4800);
}

TEST_F(FakeModelSet, OfflineModelGivesFinalsTimedFromTheSegmentStart)
{
    const ASRModel model = offline();
    ASSERT_EQ(model.kind, ASRModelKind::fireRedAsrCtc);
    ASSERT_EQ(model.vad, s_root->filePath("models/silero_vad.onnx"));
    SherpaRecognizer r(model, RecognizerOptions{});
    EXPECT_FALSE(r.isStreaming());
    r.resetStream();
    // Each burst is followed by well over a second of silence, which lets the detector close both
    // segments during the feed, so neither has to wait for finish().
    const QList<ASRUpdate> updates = feedChunks(r, noiseBursts(6.0, {{1.0, 2.0}, {3.5, 4.3}}));
    ASSERT_EQ(updates.size(), 2);
    // The detector opens the segments at samples 15328 and 55264; the model
    // puts its token 0.04 s into each.
    const double expected[] = {15328.0 / 16000 + 0.04, 55264.0 / 16000 + 0.04};
    // The expected times are 0.998 s and 3.494 s, a little before the bursts at 1.0 and 3.5,
    // because the detector opens a segment slightly early. The tolerance of 1e-5 s is smaller than
    // one sample (6.25e-5 s), so an offset wrong by a single sample fails.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(updates[i].isFinal);
        EXPECT_EQ(updates[i].text, utf8("你"));
        ASSERT_EQ(updates[i].tokens.size(), 1);
        EXPECT_EQ(updates[i].tokens[0].text, utf8("你"));
        EXPECT_NEAR(updates[i].tokens[0].time, expected[i], 1e-5);
    }
    // Both segments were already delivered, so finish() has no text to add but still returns a
    // final update. The second call shows that finishing an empty take is allowed and gives the
    // same answer.
    EXPECT_EQ(r.finish(), (ASRUpdate{QString(), true, {}}));
    EXPECT_EQ(r.finish(), (ASRUpdate{QString(), true, {}}));
}

TEST_F(FakeModelSet, OfflineFinishFlushesSpeechInProgress)
{
    // No resetStream() here: a new recogniser is ready for its first take, and finish() prepares
    // the next one.
    SherpaRecognizer r(offline(), RecognizerOptions{});
    EXPECT_EQ(feedChunks(r, noiseBursts(6.0, {{1.0, 2.0}, {3.5, 4.3}})).size(), 2);
    EXPECT_EQ(r.finish().text, QString());

    // Speech still going on at the end of the take comes out of finish(), and
    // times restart with the new take.
    const QList<ASRUpdate> during = feedChunks(r, noiseBursts(2.5, {{1.0, 2.5}}));
    // The burst runs to the last sample, so no silence has closed the segment and nothing can be
    // delivered yet.
    EXPECT_TRUE(during.isEmpty());
    const ASRUpdate last = r.finish();
    EXPECT_TRUE(last.isFinal);
    EXPECT_EQ(last.text, utf8("你"));
    ASSERT_EQ(last.tokens.size(), 1);
    // The burst starts 1.0 s into the second take. Had the clock run on from the first take of 6
    // s, the time would be near 7.
    EXPECT_GT(last.tokens[0].time, 0.9);
    EXPECT_LT(last.tokens[0].time, 1.2);
}

TEST_F(FakeModelSet, StreamingModelGivesPartialsAndOneFinalPerEndpoint)
{
    SherpaRecognizer r(streaming(), RecognizerOptions{});
    ASSERT_TRUE(r.isStreaming());
    r.resetStream();
    const QList<ASRUpdate> updates = feedChunks(r, noiseBursts(5.0, {{1.0, 2.0}, {3.5, 4.3}}));
    QList<ASRUpdate> finals;
    int partialsBefore = 0, partialsAfter = 0;
    for (const ASRUpdate &up : updates) {
        // Partials and finals carry the same single token here, so isFinal is the only thing that
        // tells them apart. The size is asserted first because the checks below index tokens[0].
        EXPECT_EQ(up.text, utf8("你"));
        ASSERT_EQ(up.tokens.size(), 1);
        // The first final splits the partials in two groups. Both must be non-empty: the first
        // shows that text appears before the endpoint, the second that decoding goes on after it.
        if (up.isFinal)
            finals.append(up);
        else
            ++(finals.isEmpty() ? partialsBefore : partialsAfter);
    }
    EXPECT_GT(partialsBefore, 0);
    EXPECT_GT(partialsAfter, 0);
    ASSERT_EQ(finals.size(), 1);
    // First utterance: its own time base is the take's start.
    EXPECT_NEAR(finals[0].tokens[0].time, 1.0, 1e-5);
    // The endpoint came after 3.7 s of audio; later tokens count from there.
    const ASRUpdate &afterEndpoint = updates.back();
    // Only 0.7 s of silence follows the second burst, which is too short for another endpoint, so
    // the feed ends on a partial.
    EXPECT_FALSE(afterEndpoint.isFinal);
    EXPECT_NEAR(afterEndpoint.tokens[0].time, 3.7, 1e-5);

    // finish() turns the open partial into a final and keeps its time base: 3.7 s is still counted
    // from the start of the take that is ending.
    const ASRUpdate last = r.finish();
    EXPECT_TRUE(last.isFinal);
    EXPECT_EQ(last.text, utf8("你"));
    ASSERT_EQ(last.tokens.size(), 1);
    EXPECT_NEAR(last.tokens[0].time, 3.7, 1e-5);
    // finish() started a new take.
    EXPECT_EQ(r.finish(), (ASRUpdate{QString(), true, {}}));
}

TEST_F(FakeModelSet, StreamingFinishPadsSoTheLastWordsComeOut)
{
    SherpaRecognizer r(streaming(), RecognizerOptions{});
    // Speech at the very end of the take has not been decoded yet.
    EXPECT_TRUE(feedChunks(r, noiseBursts(1.3, {{1.0, 1.3}})).isEmpty());
    // The model needs audio beyond the last chunk before it can decode the burst. finish()
    // supplies it as padding; without that, the last word of a take that ends in speech would be
    // lost.
    const ASRUpdate last = r.finish();
    EXPECT_TRUE(last.isFinal);
    EXPECT_EQ(last.text, utf8("你"));
    ASSERT_EQ(last.tokens.size(), 1);
    // The range is wide because the test is about the word coming out at all, not about its exact
    // time. It only ties the token to the burst from 1.0 to 1.3 s.
    EXPECT_GE(last.tokens[0].time, 0.9);
    EXPECT_LT(last.tokens[0].time, 1.4);
}

TEST_F(FakeModelSet, SilenceGivesNothingAndEndpointsStillRestart)
{
    SherpaRecognizer r(streaming(), RecognizerOptions{});
    // Rule 1 (2.4 s of silence) fires with nothing recognised: no update.
    EXPECT_TRUE(feedChunks(r, std::vector<float>(16000 * 4, 0.0f)).isEmpty());
    // If the endpoint had not moved the time base, the token would sit near 1.0.
    const QList<ASRUpdate> ups = feedChunks(r, noiseBursts(2.0, {{1.0, 2.0}}));
    // No finish() or resetStream() comes between the two feeds, so they form one take. The bound
    // of 2.4 is the least silence that rule 1 needs before it can move the time base.
    ASSERT_FALSE(ups.isEmpty());
    EXPECT_GT(ups.back().tokens[0].time, 2.4);
}

TEST(SherpaRecognizerBroken, OfflineModelWithoutDetectorIsRefusedFirst)
{
    QTemporaryDir root;
    // The model itself is good and only the detector file is absent from the temporary root. The
    // kind must therefore be missingVAD and not createFailed, which is what a failed load reports.
    const ASRModel m = ASRModelDetector::detect(makeFakeFireRedCtc(root.filePath("fire-red-novad")));
    ASSERT_FALSE(m.vad.has_value());
    const SherpaError e = createError(m);
    EXPECT_EQ(e.kind(), SherpaError::Kind::missingVAD);
    EXPECT_EQ(e.message(), utf8("离线模型 fire-red-novad 需要 silero_vad.onnx 做分句，请放入模型目录或重新下载模型"));
}

// sherpa-onnx exits or aborts on each of these; this process must go on and
// report the failure.
TEST(SherpaRecognizerBroken, DamagedModelsFailWithoutEndingTheProcess)
{
    struct Case {
        const char *what;
        bool streaming;
        // Called after a complete set of good files has been written, so that each case differs
        // from a working model in one respect only.
        std::function<void(const QString &modelDir, const QString &vadPath)> damage;
        // Null means that the error must name the model. A case that damages the detector file
        // gives its name here, since the user has to replace that file and not the model.
        const char *subject; // model name or "silero_vad"
    };
    const Case cases[] = {
        {"truncated model", false, [](const QString &d, const QString &) { truncateToHalf(d + "/model.onnx"); },
         nullptr},
        {"garbage model", false, [](const QString &d, const QString &) { writeGarbage(d + "/model.onnx"); }, nullptr},
        {"no model_type", false, [](const QString &d, const QString &) { makeFakeFireRedCtc(d, {"--no-model-type"}); },
         nullptr},
        {"wrong vad", false, [](const QString &, const QString &v) { makeFakeSileroVad(v, {"--wrong-input-names"}); },
         "silero_vad"},
        {"garbage vad", false, [](const QString &, const QString &v) { writeGarbage(v); }, "silero_vad"},
        {"ctc model as vad", false,
         [](const QString &, const QString &v) {
             QTemporaryDir other;
             makeFakeFireRedCtc(other.path());
             // QFile::copy() does not overwrite an existing file, so without this removal the good
             // detector would stay in place and the case would test nothing.
             QFile::remove(v);
             QFile::copy(other.filePath("model.onnx"), v);
         },
         "silero_vad"},
        {"streaming without encoder_dims", true,
         [](const QString &d, const QString &) {
             makeFakeZipformer2Ctc(d, {"--drop-meta", "encoder_dims"});
         },
         nullptr},
        {"garbage streaming model", true,
         [](const QString &d, const QString &) { writeGarbage(d + "/model.onnx", 100); }, nullptr},
        {"empty streaming model", true, [](const QString &d, const QString &) { writeGarbage(d + "/model.onnx", 0); },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case keeps the damage of one from reaching the next.
        QTemporaryDir root;
        const QString dir = root.filePath(c.streaming ? "broken-stream" : "broken-fire-red");
        const QString vad = root.filePath("silero_vad.onnx");
        if (c.streaming)
            makeFakeZipformer2Ctc(dir);
        else
            makeFakeFireRedCtc(dir);
        makeFakeSileroVad(vad);
        c.damage(dir, vad);
        // Detection runs on the damaged folder, as it would for a user, and outside any try block.
        // It has to cope even with a model.onnx of zero bytes, so that the failure comes from the
        // load.
        const ASRModel m = ASRModelDetector::detect(dir);
        const SherpaError e = createError(m);
        EXPECT_EQ(e.kind(), SherpaError::Kind::createFailed);
        const QString subject = c.subject ? utf8(c.subject) : m.name;
        EXPECT_EQ(e.subject(), subject);
        EXPECT_EQ(e.message(), utf8("sherpa-onnx 无法加载模型 ") + subject + utf8("，请检查模型文件是否完整"));
    }
}

TEST_F(FakeModelSet, RepairedModelLoadsAfterAFailedAttempt)
{
    QTemporaryDir root;
    const QString dir = root.filePath("zip-repair");
    makeFakeZipformer2Ctc(dir, {"--drop-meta", "T"});
    // The model is detected once, before the repair, and the same value is used for both attempts.
    // The second can succeed only if the failure was not remembered for these paths.
    const ASRModel m = ASRModelDetector::detect(dir);
    EXPECT_EQ(createError(m).kind(), SherpaError::Kind::createFailed);
    makeFakeZipformer2Ctc(dir); // same names, fixed content
    SherpaRecognizer r(m, RecognizerOptions{});
    EXPECT_EQ(r.finish().isFinal, true);
}

TEST(SherpaTokenFile, WrittenPrivatelyAndAlwaysRemoved)
{
    QTemporaryDir dir;
    const QString tokens = dir.filePath("tokens.txt");
    QFile f(tokens);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second entry starts with the word mark ▁. The written copy must keep both lines and add
    // "中 5", the same token without the mark and with the same number.
    f.write(utf8("<blk> 0\n▁中 5\n").toUtf8());
    f.close();
    const QString tmp = dir.filePath("tmp");
    QDir().mkpath(tmp);
    QString written;
    {
        // The inner scope matters: the file exists as long as this object does, and the checks
        // after the closing brace depend on its destructor having run.
        sherpa::TokenFile file(tokens, tmp);
        ASSERT_TRUE(file.path().has_value());
        written = *file.path();
        EXPECT_TRUE(QFileInfo(written).fileName().startsWith("tokens-"));
        EXPECT_TRUE(QFileInfo(written).fileName().endsWith(".txt"));
        struct stat st {};
        // lstat() does not follow links, so S_ISREG holds only if the path itself is a regular
        // file. Mode 0600 lets the owner alone read and write it.
        ASSERT_EQ(::lstat(QFile::encodeName(written).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile in(written);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(in.readAll()), utf8("<blk> 0\n▁中 5\n中 5\n"));
    }
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_TRUE(QDir(tmp).isEmpty());

    // No file when nothing is to be added, the list is unreadable, or the
    // folder cannot be written.
    EXPECT_FALSE(sherpa::TokenFile(dir.filePath("missing.txt"), tmp).path());
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("a 1\n");
    plain.close();
    // "a 1" has no word mark, so the copy would equal the original and path() stays empty.
    EXPECT_FALSE(sherpa::TokenFile(plain.fileName(), tmp).path());
    EXPECT_FALSE(sherpa::TokenFile(tokens, dir.filePath("no-such-folder")).path());
    EXPECT_TRUE(QDir(tmp).isEmpty());
}

TEST(SherpaTokenFile, NoTokenListIsLeftBehindByAFailedTransducer)
{
    QTemporaryDir dir;
    const QString tmp = dir.filePath("tmp");
    QDir().mkpath(tmp);
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore at the end needs that difference.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Must come before the recogniser is built, so that its temporary files land in a folder that
    // the test can list.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString model = dir.filePath("transducer");
    // The model folder is not created separately, so these writes have to come before tokens.txt
    // is opened in it.
    for (const char *name : {"encoder.onnx", "decoder.onnx", "joiner.onnx"})
        writeGarbage(model + "/" + name, 64);
    QFile tokens(model + "/tokens.txt");
    ASSERT_TRUE(tokens.open(QIODevice::WriteOnly));
    tokens.write(utf8("<blk> 0\n▁中 1\n▁国 2\n").toUtf8());
    tokens.close();
    const ASRModel m = ASRModelDetector::detect(model);
    ASSERT_EQ(m.kind, ASRModelKind::zipformerTransducer);
    RecognizerOptions o;
    // sherpa-onnx applies hotwords only with this decoding method. The hotword is spelt without
    // the word mark that both tokens in the list carry, so there are entries to add.
    o.decodingMethod = "modified_beam_search";
    o.hotwords = utf8("中国");
    try {
        SherpaRecognizer r(m, o);
        ADD_FAILURE() << "garbage transducer loaded";
    } catch (const SherpaError &e) {
        EXPECT_EQ(e.kind(), SherpaError::Kind::createFailed);
        EXPECT_EQ(e.subject(), QString("transducer"));
    }
    // Hidden entries are listed too, so a leftover whose name starts with a dot would also fail
    // the check.
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{});
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}
