/*
 * Checks the layer between the program and onnxruntime: first that the API table slots in use hold
 * the expected functions, then that a session reads, runs and refuses generated models as it
 * should. The slot test compares addresses in the loaded library with the symbols nm lists for the
 * same file, so it needs nm on the path. The session tests take model files from a shared
 * temporary folder and feed them features whose outputs can be worked out by hand.
 */
#include "scoring/OnnxRuntimeApi.h"
#include "scoring/OrtError.h"
#include "scoring/OrtModelSession.h"
#include "support/FakeModels.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <vector>

using namespace lark;
using namespace lark::test;

namespace {

// The session lives only inside the try block; a model that loads without complaint ends in the
// runtime_error, which fails the test.
OrtError sessionError(const QString &path)
{
    try {
        OrtModelSession s(path, 1);
    } catch (const OrtError &e) {
        return e;
    }
    throw std::runtime_error("the model loaded: " + path.toStdString());
}

// Features of the fake model: frame t has every bin equal to level(t).
std::vector<float> levels(const std::vector<float> &perFrame)
{
    std::vector<float> out;
    for (float v : perFrame)
        out.insert(out.end(), 80, v);
    return out;
}

} // namespace

// Each slot we call must point at the runtime's function of that name. The
// shipped library keeps its symbol table, so every table entry can be named.
TEST(CTCOnnxRuntime, EverySlotWeCallHoldsTheFunctionOfItsName)
{
    const OrtApi *api = ort::api();
    ASSERT_NE(api, nullptr);
    EXPECT_STREQ(OrtGetApiBase()->GetVersionString(), "1.27.0");

    // dladdr finds, from the address of one exported function, the library's file for nm and its
    // load address for the subtraction below.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&OrtGetApiBase), &info), 0);
    QProcess nm;
    // -C demangles the C++ names, which the search for "OrtApis::" and the later match up to the
    // opening parenthesis rely on.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-C"), QStringLiteral("--defined-only"), QString::fromLocal8Bit(info.dli_fname)});
    ASSERT_TRUE(nm.waitForFinished(-1));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    // Address → the names of the runtime's API functions there.
    QHash<quintptr, QStringList> names;
    // A line reads "address type name". Several names can share one address, so each address keeps
    // a list of them.
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const qsizetype sp = line.indexOf(' ');
        const qsizetype name = line.indexOf("OrtApis::");
        if (sp < 0 || name < 0)
            continue;
        bool ok = false;
        const quintptr addr = line.left(sp).toULongLong(&ok, 16);
        if (ok)
            names[addr].append(QString::fromUtf8(line.mid(name + 9)));
    }
    ASSERT_FALSE(names.isEmpty()) << "libonnxruntime.so lost its symbol table";

    const auto base = reinterpret_cast<quintptr>(info.dli_fbase);
    // The API struct is read as a plain array of pointers, so slot.index counts pointers from its
    // start.
    const auto *table = reinterpret_cast<void *const *>(api);
    for (const ort::Slot &slot : ort::kUsedSlots) {
        // Table entries are addresses in the running process, while nm prints addresses relative
        // to the library; subtracting the load address makes them comparable.
        const quintptr addr = reinterpret_cast<quintptr>(table[slot.index]) - base;
        const QStringList there = names.value(addr);
        bool found = false;
        // The added parenthesis ends the name, so a slot named Run is not satisfied by a function
        // called RunAsync. An address unknown to nm has an empty list and leaves found false.
        for (const QString &n : there)
            found = found || n.startsWith(QString::fromLatin1(slot.name) + QLatin1Char('('));
        EXPECT_TRUE(found) << slot.name << " at slot " << slot.index << " is " << there.join(", ").toStdString();
    }
}

// Models are generated on first request and shared through s_root, which has to be set before
// model() is called. A name missing from the flag table would produce the standard model.
class CTCOrtSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_root = new QTemporaryDir; }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    // The fake model of that name, made on first use.
    static QString model(const char *name)
    {
        static const QHash<QString, QStringList> flags{
            {"int64", {}},
            {"int32", {"--int32-length"}},
            {"three", {"--extra-input"}},
            {"flat", {"--flat-output"}},
            {"double", {"--double-output"}},
        };
        const QString dir = s_root->filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(dir))
            makeFakeFireRedCtc(dir, flags.value(QString::fromLatin1(name)));
        return dir + "/model.onnx";
    }
    static QTemporaryDir *s_root;
};
QTemporaryDir *CTCOrtSession::s_root = nullptr;

TEST_F(CTCOrtSession, ReadsNamesMetadataAndTheLengthType)
{
    OrtModelSession s(model("int64"), 2);
    EXPECT_EQ(s.inputNames(), (QStringList{"features", "features_length"}));
    EXPECT_EQ(s.outputNames(), (QStringList{"log_probs", "log_probs_length"}));
    EXPECT_TRUE(s.lengthIsInt64());
    EXPECT_EQ(s.metadata("model_type"), QString("fire-red-asr-2-ctc"));
    EXPECT_EQ(s.metadata("subsampling_factor"), QString("4"));
    // 79 commas separate the 80 values, one for each feature bin.
    EXPECT_EQ(s.metadata("cmvn_mean")->count(QLatin1Char(',')), 79);
    EXPECT_EQ(s.metadata("no_such_key"), std::nullopt);

    OrtModelSession s32(model("int32"), 1);
    EXPECT_FALSE(s32.lengthIsInt64());
}

TEST_F(CTCOrtSession, RunsOverTheFeaturesWithEitherLengthType)
{
    // Frames 0, 4, 8 are kept; a positive level makes "你" (token 1) win.
    const std::vector<float> perFrame = {3, -1, -1, -1, -2, 5, 5, 5, 4};
    for (const char *name : {"int64", "int32"}) {
        OrtModelSession s(model(name), 1);
        std::vector<float> features = levels(perFrame);
        const OrtModelSession::Output out = s.run(features, 9, 80);
        ASSERT_EQ(out.rows, 3) << name;
        ASSERT_EQ(out.cols, 4) << name;
        const float expectedLevels[] = {3, -2, 4};
        // Log-softmax subtracts the same amount from each value of a row, so row[1] - row[0] gives
        // back the level itself: 3, -2 and 4 for frames 0, 4 and 8. The other frames hold -1 or 5
        // and would show up if the wrong ones were kept.
        for (int r = 0; r < 3; ++r) {
            const float *row = out.data.data() + r * 4;
            // log-softmax of [0, level, -50, -50]
            EXPECT_NEAR(row[1] - row[0], expectedLevels[r], 1e-4) << name << r;
            EXPECT_NEAR(std::exp(row[0]) + std::exp(row[1]) + std::exp(row[2]) + std::exp(row[3]), 1.0, 1e-5);
        }
    }
}

TEST_F(CTCOrtSession, RefusesWhatDoesNotFit)
{
    const OrtError three = sessionError(model("three"));
    EXPECT_EQ(three.kind(), OrtError::Kind::unsupported);
    EXPECT_EQ(three.message(), QString::fromUtf8("不支持的模型：期望 2 个输入（特征、帧数），实际 3 个"));

    const OrtError missing = sessionError(s_root->filePath("nowhere/model.onnx"));
    EXPECT_EQ(missing.kind(), OrtError::Kind::api);
    // Only the prefix is compared, since the rest of the text comes from the runtime.
    EXPECT_TRUE(missing.message().startsWith(QString::fromUtf8("onnxruntime："))) << missing.message().toStdString();

    const QString garbage = s_root->filePath("garbage.onnx");
    writeGarbage(garbage);
    EXPECT_EQ(sessionError(garbage).kind(), OrtError::Kind::api);

    struct {
        const char *name;
        OrtError::Kind kind;
        const char *message;
    } outputs[] = {
        {"flat", OrtError::Kind::unsupported, "不支持的模型：输出维度 [8]"},
        {"double", OrtError::Kind::unsupported, "不支持的模型：输出不是 32 位浮点张量"},
    };
    for (const auto &c : outputs) {
        // Both models load without an error; the unsuitable output is noticed in run. [8] is the 2
        // × 4 result flattened into one dimension.
        OrtModelSession s(model(c.name), 1);
        std::vector<float> features = levels({1, 1, 1, 1, 1, 1, 1, 1}); // 8 frames → 2 rows
        try {
            s.run(features, 8, 80);
            ADD_FAILURE() << c.name;
        } catch (const OrtError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
    }
}

TEST_F(CTCOrtSession, ARunRefusesFeaturesThatDoNotMatchTheFrameCount)
{
    OrtModelSession s(model("int64"), 1);
    // Two frames hold 160 values, whereas a count of 3 would call for 240.
    std::vector<float> features = levels({1, 2});
    EXPECT_THROW(s.run(features, 3, 80), OrtError);
    EXPECT_THROW(s.run(features, -1, 80), OrtError);
    // The session stays usable after a refused run.
    EXPECT_EQ(s.run(features, 2, 80).rows, 1);
}
