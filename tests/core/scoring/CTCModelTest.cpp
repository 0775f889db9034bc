/*
 * Tests the CTC model wrapper on small generated models, and its token table, metadata parsing and
 * greedy decoding on plain text and hand-made grids. A fixture test names a model variant; the
 * fixture generates that folder once, runs detection on it and returns the description from which
 * a CTCModel is built. Audio then goes through logPosteriors, and the grid is checked directly or
 * decoded to text. Expected refusals are mostly caught as values, so that kind and message can be
 * compared afterwards.
 */
#include "scoring/CTCModel.h"
#include "audio/ASRModelDetector.h"
#include "scoring/CTCTokens.h"
#include "scoring/OrtError.h"
#include "support/FakeModels.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"
#include "util/LarkError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace lark;
using namespace lark::test;

namespace {

// A failed ASSERT leaves only this helper, so the calling test would go on with the old file. The
// bytes are flushed when f is destroyed, hence before the caller opens the path again.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An exception of another type passes through, and a call that throws nothing ends in the
// runtime_error; either one fails the test.
template <class E>
E errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const E &e) {
        return e;
    }
    throw std::runtime_error("no error of the expected type");
}

// Only construction runs inside the lambda, so an error seen here proves that the constructor
// refused the model before any audio came into play.
OrtError modelError(const ASRModel &m)
{
    return errorOf<OrtError>([&] { CTCModel ctc(m, 1); });
}

// A posteriors grid whose frame t has its maximum at winners[t].
LogPosteriors argmaxes(const std::vector<int> &winners, int vocab)
{
    LogPosteriors lp;
    lp.frames = static_cast<int>(winners.size());
    lp.vocab = vocab;
    lp.frameSeconds = 0.04;
    // The background of -5 lies below the winner's -0.1, so each frame has one clear maximum and
    // no tie to settle.
    lp.data.assign(winners.size() * vocab, -5.0f);
    for (size_t t = 0; t < winners.size(); ++t)
        lp.data[t * vocab + winners[t]] = -0.1f;
    return lp;
}

} // namespace

// Fake models, each made on first use (every test runs in its own process,
// so only the models a test needs are made for it).
class CTCModelFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_root = new QTemporaryDir; }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    // The name is both the key of the generator flags and the end of the folder name: "sub8" gives
    // fire-red-sub8, made with --subsampling 8. A name absent from the table would get no flags,
    // hence a plain model.
    static ASRModel model(const char *dir)
    {
        static const QHash<QString, QStringList> flags{
            {"plain", {}},
            {"means79", {"--means", "79"}},
            {"nosub", {"--no-subsampling"}},
            {"sub8", {"--subsampling", "8"}},
            {"three", {"--extra-input"}},
            {"nomean", {"--drop-meta", "cmvn_mean"}},
            {"noinvstd", {"--drop-meta", "cmvn_inv_stddev"}},
        };
        const QString path = s_root->filePath(QStringLiteral("fire-red-") + dir);
        if (!QFileInfo::exists(path))
            makeFakeFireRedCtc(path, flags.value(QString::fromLatin1(dir)));
        return ASRModelDetector::detect(path);
    }
    static QTemporaryDir *s_root;
};
QTemporaryDir *CTCModelFixture::s_root = nullptr;

TEST_F(CTCModelFixture, OnlyFireRedCtcModelsWithTheirFileAreSupported)
{
    for (ASRModelKind kind : asrModelKind::allCases())
        EXPECT_EQ(CTCModel::isSupported(kind), kind == ASRModelKind::fireRedAsrCtc);

    // Paths that do not exist: the refusal must come before any file is read.
    ASRModel other;
    other.name = QStringLiteral("some-model");
    other.directory = QStringLiteral("/nonexistent/some-model");
    other.tokens = other.directory + "/tokens.txt";
    // The model path is filled in even for the wrong kinds, so the kind alone has to cause the
    // refusal.
    other.ctcModel = other.directory + "/model.onnx";
    for (ASRModelKind kind : asrModelKind::allCases()) {
        if (kind == ASRModelKind::fireRedAsrCtc)
            continue;
        other.kind = kind;
        EXPECT_FALSE(CTCModel::isSupported(other));
        const OrtError e = modelError(other);
        EXPECT_EQ(e.kind(), OrtError::Kind::unsupported);
        EXPECT_EQ(e.message(), utf8("不支持的模型：some-model 不是支持的 CTC 模型（需要 FireRedASR2 CTC）"));
    }
    other.kind = ASRModelKind::fireRedAsrCtc;
    // Now the kind is right but the model path is absent, which is refused with the same message.
    other.ctcModel.reset();
    EXPECT_EQ(modelError(other).message(),
              utf8("不支持的模型：some-model 不是支持的 CTC 模型（需要 FireRedASR2 CTC）"));
}

TEST_F(CTCModelFixture, ModelsThatDoNotFitAreRefusedWithTheirReason)
{
    const struct {
        const char *dir;
        const char *message;
    } cases[] = {
        {"means79", "不支持的模型：CMVN 维度 79 与 fbank 80 不符"},
        {"nomean", "不支持的模型：模型缺少 metadata：cmvn_mean"},
        {"noinvstd", "不支持的模型：模型缺少 metadata：cmvn_inv_stddev"},
        {"three", "不支持的模型：期望 2 个输入（特征、帧数），实际 3 个"},
    };
    for (const auto &c : cases) {
        const OrtError e = modelError(model(c.dir));
        EXPECT_EQ(e.kind(), OrtError::Kind::unsupported) << c.dir;
        EXPECT_EQ(e.message(), utf8(c.message)) << c.dir;
    }
}

TEST_F(CTCModelFixture, FrameDurationFollowsTheSubsamplingFactor)
{
    // An output frame lasts the subsampling factor times the 10 ms feature step: 4 gives 0.04 s, 8
    // gives 0.08 s. "nosub" expects the fallback of 4.
    const std::vector<float> second = noiseBursts(1.0, {{0.0, 1.0}});
    const struct {
        const char *dir;
        int subsampling;
        double frameSeconds;
    } cases[] = {{"plain", 4, 0.04}, {"nosub", 4, 0.04}, {"sub8", 8, 0.08}};
    for (const auto &c : cases) {
        CTCModel ctc(model(c.dir), 1);
        EXPECT_EQ(ctc.subsampling(), c.subsampling) << c.dir;
        EXPECT_DOUBLE_EQ(ctc.logPosteriors(second).frameSeconds, c.frameSeconds) << c.dir;
    }
}

TEST_F(CTCModelFixture, LogPosteriorsFollowTheAudio)
{
    CTCModel ctc(model("plain"), 1);
    EXPECT_EQ(ctc.tokens(), (QStringList{"<blk>", utf8("你"), utf8("好"), utf8("▁")}));
    EXPECT_EQ(ctc.blankID(), 0);
    EXPECT_EQ(ctc.mean(), std::vector<float>(80, 0.0f));
    EXPECT_EQ(ctc.invStd(), std::vector<float>(80, 1.0f));

    // 2 s: noise from 0.5 to 1.3 s, silence around it.
    const std::vector<float> audio = noiseBursts(2.0, {{0.5, 1.3}});
    // 32000 samples give (32000 - 400) / 160 + 1 = 198 feature frames in whole numbers; keeping 0,
    // 4, … 196 leaves 50.
    const LogPosteriors lp = ctc.logPosteriors(audio);
    // 198 feature frames, every 4th kept.
    ASSERT_EQ(lp.frames, 50);
    ASSERT_EQ(lp.vocab, 4);
    for (int t = 0; t < lp.frames; ++t) {
        double mass = 0;
        for (int k = 0; k < lp.vocab; ++k)
            mass += std::exp(lp.at(t, k));
        EXPECT_NEAR(mass, 1.0, 1e-5) << t;
        // Output frame t starts at t × 0.04 s and spans 25 ms of audio.
        const double start = t * 0.04;
        // Frames that straddle an edge of the noise get no expectation: frame 12 covers 0.48 to
        // 0.505 s and frame 32 covers 1.28 to 1.305 s.
        if (start >= 0.5 && start + 0.025 <= 1.3) {
            EXPECT_EQ(lp.argmax(t), 1) << t;
        } else if (start + 0.025 <= 0.5 || start >= 1.3) {
            EXPECT_EQ(lp.argmax(t), 0) << t;
        }
    }
    EXPECT_EQ(ctc.greedyDecode(lp), utf8("你"));
}

// A long take's posteriors are too large to copy: they stay in the
// inference's output, which outlives the model and reads the same as a copy
// taken while the model was still loaded.
TEST_F(CTCModelFixture, PosteriorsStayInTheInferenceOutputAndOutliveTheModel)
{
    const std::vector<float> audio = noiseBursts(2.0, {{0.5, 1.3}});
    LogPosteriors kept;
    LogPosteriors copied;
    {
        CTCModel ctc(model("plain"), 1);
        kept = ctc.logPosteriors(audio);
        ASSERT_TRUE(kept.held);
        ASSERT_EQ(kept.values().size(), size_t(kept.frames) * size_t(kept.vocab));
        copied.frames = kept.frames;
        copied.vocab = kept.vocab;
        copied.frameSeconds = kept.frameSeconds;
        // The copy fills data, whereas kept leaves data empty and reads through held. The
        // comparison after the block therefore spans both ways of storage and has to go by values.
        copied.data.assign(kept.values().begin(), kept.values().end());
        EXPECT_TRUE(kept.data.empty());
    }
    EXPECT_EQ(kept, copied);
    EXPECT_EQ(CTCModel::greedyDecode(kept, CTCTokens(QStringList{"<blk>", utf8("你"), utf8("好"), utf8("▁")}), 0),
              utf8("你"));
    // One changed value must break equality, so the comparison cannot rest on the dimensions
    // alone.
    copied.data[0] += 1;
    EXPECT_NE(kept, copied);
}

TEST_F(CTCModelFixture, AudioShorterThanOneFrameIsTooShort)
{
    CTCModel ctc(model("plain"), 1);
    // One window is 25 ms, 400 samples at 16 kHz: 399 are refused, while 400 give one feature
    // frame and thus one output frame.
    const OrtError e = errorOf<OrtError>([&] { ctc.logPosteriors(std::vector<float>(399, 0.1f)); });
    EXPECT_EQ(e.kind(), OrtError::Kind::unsupported);
    EXPECT_EQ(e.message(), utf8("不支持的模型：音频太短"));
    EXPECT_EQ(ctc.logPosteriors(std::vector<float>(400, 0.0f)).frames, 1);
}

TEST_F(CTCModelFixture, TokenIdsBeyondTheModelsOutputAreRefused)
{
    const QString dir = s_root->filePath("fire-red-widetokens");
    makeFakeFireRedCtc(dir);
    // The list is well formed, but id 7 lies beyond the four columns (0 to 3) of the model's
    // output.
    writeText(dir + "/tokens.txt", "<blk> 0\n\xe4\xbd\xa0 1\n\xe5\xa5\xbd 7\n");
    CTCModel ctc(ASRModelDetector::detect(dir), 1);
    EXPECT_EQ(ctc.tokenID(utf8("好")), 7);
    // The constructor accepted the list; the mismatch is reported once a run is asked for. 1600
    // samples make 8 feature frames, so shortness is not the reason for the refusal.
    const OrtError e = errorOf<OrtError>([&] { ctc.logPosteriors(std::vector<float>(1600, 0.0f)); });
    EXPECT_EQ(e.message(), utf8("不支持的模型：tokens.txt 的编号 7 超出模型词表（4 个）"));
}

TEST_F(CTCModelFixture, AnUnreadableTokenListIsAFileError)
{
    const QString dir = s_root->filePath("fire-red-badtokens");
    makeFakeFireRedCtc(dir);
    // The bytes FF and FE cannot occur in UTF-8, so the text is unreadable although the line has
    // the right form.
    writeText(dir + "/tokens.txt", "<blk> 0\n\xff\xfe 1\n");
    // Detection runs while tokens.txt still exists, so the second throw below comes from the
    // constructor and not from detection.
    const ASRModel m = ASRModelDetector::detect(dir);
    EXPECT_THROW(CTCModel(m, 1), FileError);
    QFile::remove(dir + "/tokens.txt");
    EXPECT_THROW(CTCModel(m, 1), FileError);
}

TEST(CTCTokens, ParsesSymbolIdLines)
{
    const CTCTokens t = CTCTokens::parse(utf8("blk 0\n你 5\n▁ 3\n"));
    // The table is as long as the highest id plus one, here 6, and ids without a line hold empty
    // strings. Looking up an empty string must still find nothing rather than one of these gaps.
    EXPECT_EQ(t.list(), (QStringList{"blk", "", "", utf8("▁"), "", utf8("你")}));
    EXPECT_EQ(t.id(utf8("你")), 5);
    EXPECT_EQ(t.id(utf8("好")), std::nullopt);
    EXPECT_EQ(t.id(QString()), std::nullopt);

    const struct {
        const char *text;
        QStringList tokens;
    } cases[] = {
        // Lines without a space, without an id or with another id text are skipped.
        {"a 0\nnospace\nb \nc x1\nd 1.5\ne 1\n", {"a", "e"}},
        // The symbol may contain spaces; the id follows the last one.
        {"<blk> 0\nnew york 1\n", {"<blk>", "new york"}},
        // Carriage returns of Windows line ends are not part of the id.
        {"a 0\r\nb 1\r\n\r\n", {"a", "b"}},
        // A later line with the same id replaces the earlier one.
        {"a 0\nb 0\n", {"b"}},
        // A sign is allowed; "-0" is 0.
        {"a +1\nb -0\n", {"b", "a"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CTCTokens::parse(utf8(c.text)).list(), c.tokens) << c.text;

    // The lowest id wins when two ids have the same text.
    EXPECT_EQ(CTCTokens::parse(utf8("x 2\nx 1\ny 0\n")).id("x"), 1);
}

TEST(CTCTokens, RefusesIdsThatWouldSizeAHugeTable)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"a 0\nb -3\n", "不支持的模型：tokens.txt 第 2 行的编号 -3 是负数"},
        {"a 0\n\nx 2000000000\n", "不支持的模型：tokens.txt 第 3 行的编号 2000000000 超过上限 1048575"},
        {"x 99999999999999999999999\n",
         "不支持的模型：tokens.txt 第 1 行的编号 99999999999999999999999 超过上限 1048575"},
    };
    for (const auto &c : cases) {
        const OrtError e = errorOf<OrtError>([&] { CTCTokens::parse(utf8(c.text)); });
        EXPECT_EQ(e.message(), utf8(c.message)) << c.text;
    }
    // The limit itself is allowed and, as ids start at 0, gives 1048575 + 1 entries.
    EXPECT_EQ(CTCTokens::parse(utf8("x 1048575\n")).size(), 1048576);
}

TEST(CTCModelText, MetadataFloatsAndSubsampling)
{
    // Commas and spaces both separate; empty pieces and those that are not finite numbers (x, 5y,
    // nan, inf) are dropped without an error.
    EXPECT_EQ(CTCModel::floatsOf("1,2.5, -3e2  4,,x,5y, nan,inf"), (std::vector<float>{1, 2.5f, -300, 4}));
    EXPECT_TRUE(CTCModel::floatsOf("").empty());
    const struct {
        std::optional<QString> value;
        int expected;
    } cases[] = {{std::nullopt, 4}, {"8", 8}, {"6", 6}, {"x", 4}, {"0", 4}, {"-2", 4}, {"", 4}};
    for (const auto &c : cases)
        EXPECT_EQ(CTCModel::subsamplingOf(c.value), c.expected) << c.value.value_or("(none)").toStdString();
}

TEST(CTCModelText, GreedyDecodingCollapsesRepeatsBetweenBlanks)
{
    const CTCTokens tokens = CTCTokens::parse(utf8("<blk> 0\n你 1\n好 2\n▁ 3\n"));
    // In the first case 1, 1 merges into one 你, the blank keeps the next 1 apart, and 2 adds 好.
    // Token ▁ comes out as a space. In the check after the loop, id 4 yields no text but still
    // separates the two 1s.
    const struct {
        std::vector<int> winners;
        const char *text;
    } cases[] = {
        {{0, 1, 1, 0, 1, 2}, "你你好"},
        {{1, 3, 2}, "你 好"},
        {{0, 0, 0}, ""},
        {{2, 2, 2, 2}, "好"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CTCModel::greedyDecode(argmaxes(c.winners, 4), tokens, 0), utf8(c.text)) << c.text;
    // Tokens past the list have no text.
    EXPECT_EQ(CTCModel::greedyDecode(argmaxes({1, 4, 1}, 5), tokens, 0), utf8("你你"));
}
