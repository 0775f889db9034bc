// The model-check helper: its request survives the trip, it refuses what is
// not a request, and a missing helper fails the load instead of skipping the
// check.
#include "audio/SherpaProbe.h"
#include "audio/ASRModelDetector.h"
#include "audio/SherpaError.h"
#include "audio/SherpaRecognizer.h"
#include "support/FakeModels.h"
#include "util/LarkError.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;
using namespace lark::sherpa;

namespace {

// Sets paths that a transducer does not use as well, so that any of them getting lost in encoding
// is noticed. The space and the Chinese characters check that names survive as text. None of these
// files needs to exist.
ASRModel fullModel()
{
    ASRModel m;
    m.name = QStringLiteral("模型 one");
    m.directory = QStringLiteral("/models/模型 one");
    m.kind = ASRModelKind::zipformerTransducer;
    m.tokens = m.directory + QStringLiteral("/tokens.txt");
    m.encoder = m.directory + QStringLiteral("/encoder-320ms.onnx");
    m.decoder = m.directory + QStringLiteral("/decoder.onnx");
    m.joiner = m.directory + QStringLiteral("/joiner.onnx");
    m.ctcModel = m.directory + QStringLiteral("/ctc.onnx");
    m.convFrontend = m.directory + QStringLiteral("/conv.onnx");
    m.tokenizerDirectory = m.directory + QStringLiteral("/tokenizer");
    m.vad = QStringLiteral("/models/silero_vad.onnx");
    return m;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is read in the initializer list, before the body overwrites it. The name is
    // kept as a bare pointer and not copied, so it must outlive the object, as a string literal
    // does.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)) { qputenv(name, value); }
    ~ScopedEnv() { qputenv(m_name, m_old); }

private:
    const char *m_name;
    QByteArray m_old;
};

} // namespace

TEST(SherpaProbeRequest, SurvivesTheTripToTheHelper)
{
    ProbeRequest full;
    full.online = true;
    full.model = fullModel();
    full.options.numThreads = 7;
    full.options.decodingMethod = QStringLiteral("modified_beam_search");
    // Neither 0.1f nor 3.3f is exact in binary, so both show whether a float comes back from its
    // written form as the same value.
    full.options.rule1MinTrailingSilence = 0.1f;
    full.options.hotwords = QStringLiteral("你好\n世界 :2.5");
    full.options.hotwordsScore = 3.3f;
    // Differs from full.model.tokens on purpose, so that mixing up the two paths would break the
    // comparison.
    full.tokens = QStringLiteral("/tmp/.tokens-x.txt");
    EXPECT_EQ(ProbeRequest::decode(full.encode()), full);

    ProbeRequest bare;
    bare.online = false;
    bare.model.name = QStringLiteral("m");
    bare.model.directory = QStringLiteral("/m");
    bare.model.kind = ASRModelKind::fireRedAsrCtc;
    bare.model.tokens = QStringLiteral("/m/tokens.txt");
    bare.tokens = bare.model.tokens;
    const ProbeRequest back = ProbeRequest::decode(bare.encode());
    EXPECT_EQ(back, bare);
    // A path that was never set must come back unset and not as an empty string.
    EXPECT_FALSE(back.model.encoder.has_value());
    EXPECT_FALSE(back.model.vad.has_value());
}

TEST(SherpaProbeRequest, AnythingElseIsRefused)
{
    ProbeRequest good;
    good.model = fullModel();
    good.tokens = good.model.tokens;
    // The edits below rely on the exact text that encode() writes, including the default of 2
    // threads. If a pattern stopped matching, the request would stay valid, decode() would not
    // throw and the test would fail, so a stale pattern cannot go unnoticed.
    const QByteArray json = good.encode();
    const QList<QByteArray> bad{
        "",
        "[]",
        "{\"online\":true}",
        QByteArray(json).replace("\"online\":true", "\"online\":1"),
        QByteArray(json).replace("zipformerTransducer", "nope"),
        QByteArray(json).replace("\"decoder\":\"", "\"decoder\":[\""),
        QByteArray(json).replace("\"numThreads\":2", "\"numThreads\":\"2\""),
        QByteArray(json).replace("\"tokens\":", "\"tokenz\":"),
        json.left(json.size() / 2),
    };
    for (const QByteArray &b : bad)
        EXPECT_THROW(ProbeRequest::decode(b), DecodeError) << b.toStdString();
}

TEST(SherpaProbeHelper, ANonRequestEndsTheHelperWithoutAStage)
{
    const QString helper = probeHelperPath();
    ASSERT_FALSE(helper.isEmpty());
    QProcess p;
    p.start(helper, {});
    ASSERT_TRUE(p.waitForStarted());
    p.write("not a request");
    // Signals the end of input; without it, a helper that reads to the end would wait until the
    // timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    // The exit code only has a meaning if the process ended normally and did not crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), probeProtocol::exitBadRequest);
}

TEST(SherpaProbeHelper, AMissingHelperFailsTheLoadRatherThanSkippingTheCheck)
{
    QTemporaryDir root;
    // The same model loads at the end of the test, so the failures in between come from the helper
    // and not from the model.
    const ASRModel m = ASRModelDetector::detect(test::makeFakeZipformer2Ctc(root.filePath("zip-nohelper")));
    // This file exists but is not marked executable, so finding something at the path is not
    // enough.
    QFile notExecutable(root.filePath("voxlark-asr-probe"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    for (const QString &path : {root.filePath("nowhere"), notExecutable.fileName()}) {
        // Lives for one pass of the loop, so the earlier value is back before the final load.
        ScopedEnv env("LARK_ASR_PROBE", QFile::encodeName(path));
        EXPECT_TRUE(probeHelperPath().isEmpty());
        ProbeRequest r{true, m, RecognizerOptions{}, m.tokens};
        EXPECT_EQ(probeLoad(r), ProbeOutcome::helperMissing);
        try {
            SherpaRecognizer rec(m, RecognizerOptions{});
            // Reached only if the constructor did not throw, that is, if the model was loaded
            // unchecked.
            ADD_FAILURE() << "loaded without the check";
        } catch (const SherpaError &e) {
            EXPECT_EQ(e.kind(), SherpaError::Kind::createFailed);
        }
    }
    // With the helper back, the same model loads.
    EXPECT_EQ(probeLoad(ProbeRequest{true, m, RecognizerOptions{}, m.tokens}), ProbeOutcome::loads);
}
