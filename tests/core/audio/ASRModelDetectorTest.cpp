/*
 * Checks how a model folder is classified from its file names, how a folder of models is listed,
 * and how the chunk length is read from names. Tests that need files build them empty under their
 * own temporary folder with touch, call a static function of ASRModelDetector and compare the
 * returned ASRModel or the thrown ASRModelError. Network files are mostly compared by bare name
 * through fileName, while the VAD and tokens paths are compared in full because the folder is part
 * of the answer. Within one test, later steps build on the files that are already there.
 */
#include "audio/ASRModelDetector.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lark;

namespace {

// Detection goes by names only, so empty files do.
void touch(const QString &dir, const QStringList &names)
{
    for (const QString &n : names) {
        const QString path = QDir(dir).filePath(n);
        // Names may contain a subfolder, as "tokenizer/vocab.json" does, so the parent of each
        // file is created first. With an empty list nothing is created, not even dir itself.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }
}

// Keeps "no path" apart from a name, so one comparison in the tests covers both whether a file was
// chosen and which one.
std::optional<QString> fileName(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).fileName();
}

// Six networks plus tokens.txt. Each role has a plain and an int8 file, so the expected name shows
// which variant was preferred.
const QStringList kAllSix{"encoder.onnx", "encoder.int8.onnx", "decoder.onnx", "decoder.int8.onnx",
                          "joiner.onnx",  "joiner.int8.onnx",  "tokens.txt"};
// The same set without the joiner. With these files the folder name decides the kind: the fire-red
// folders and "streaming-paraformer" get different results from identical contents.
const QStringList kEncDec{"encoder.onnx", "encoder.int8.onnx", "decoder.onnx", "decoder.int8.onnx", "tokens.txt"};

} // namespace

TEST(ASRModelDetector, ClassifiesFolders)
{
    struct Case {
        const char *folder;
        QStringList files;
        // Adds a second VAD file inside the model folder; the one in the parent is there in every
        // case.
        bool vadInFolder;
        ASRModelKind kind;
        std::optional<QString> encoder, decoder, joiner, ctc;
        const char *vadIn; // "folder", "parent" or nullptr
    };
    // With both variants present, a transducer takes int8 for the encoder and joiner but the plain
    // decoder, while the encoder-decoder kinds take int8 for both. Only the fire-red rows expect a
    // VAD: the folder's own file wins over the parent's, which is the fallback. "X-FIRE-RED-ctc"
    // shows that the folder name is matched without regard to case.
    const Case cases[] = {
        {"zipformer", kAllSix, true, ASRModelKind::zipformerTransducer, "encoder.int8.onnx", "decoder.onnx",
         "joiner.int8.onnx", std::nullopt, nullptr},
        {"sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26", kEncDec, true, ASRModelKind::fireRedAsr,
         "encoder.int8.onnx", "decoder.int8.onnx", std::nullopt, std::nullopt, "folder"},
        {"sherpa-onnx-fire-red-asr2-zh_en-int8", kEncDec, false, ASRModelKind::fireRedAsr, "encoder.int8.onnx",
         "decoder.int8.onnx", std::nullopt, std::nullopt, "parent"},
        {"streaming-paraformer", kEncDec, true, ASRModelKind::paraformer, "encoder.int8.onnx", "decoder.int8.onnx",
         std::nullopt, std::nullopt, nullptr},
        {"ctc-model",
         {"model.onnx", "model.int8.onnx", "tokens.txt"},
         false,
         ASRModelKind::zipformer2Ctc,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "model.int8.onnx",
         nullptr},
        {"X-FIRE-RED-ctc",
         {"model.onnx", "model.int8.onnx", "tokens.txt"},
         false,
         ASRModelKind::fireRedAsrCtc,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "model.int8.onnx",
         "parent"},
        // An encoder and a joiner without a decoder fall through to the single network.
        {"no-decoder",
         {"encoder.onnx", "joiner.onnx", "ctc.onnx", "tokens.txt"},
         false,
         ASRModelKind::zipformer2Ctc,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "ctc.onnx",
         nullptr},
        // Role prefixes are case-sensitive: "Decoder" is a single network.
        {"caps-decoder",
         {"Decoder.onnx", "tokens.txt"},
         false,
         ASRModelKind::zipformer2Ctc,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "Decoder.onnx",
         nullptr},
        // Only the plain decoder lacks a ".int8." twin: int8 is still preferred for the rest.
        {"plain-only",
         {"encoder.int8.onnx", "decoder.onnx", "joiner.onnx", "tokens.txt"},
         false,
         ASRModelKind::zipformerTransducer,
         "encoder.int8.onnx",
         "decoder.onnx",
         "joiner.onnx",
         std::nullopt,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir root;
        const QString dir = root.filePath(QString::fromUtf8(c.folder));
        touch(dir, c.files);
        // A VAD file is within reach in every case, so a row with nullptr proves that the kind
        // ignores it, not that there was none to find.
        touch(root.path(), {"silero_vad.onnx"});
        if (c.vadInFolder)
            touch(dir, {"silero_vad.onnx"});
        const ASRModel m = ASRModelDetector::detect(dir);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.name, QString::fromUtf8(c.folder));
        EXPECT_EQ(m.directory, QDir(dir).absolutePath());
        EXPECT_EQ(m.tokens, QDir(dir).filePath("tokens.txt"));
        EXPECT_EQ(fileName(m.encoder), c.encoder);
        EXPECT_EQ(fileName(m.decoder), c.decoder);
        EXPECT_EQ(fileName(m.joiner), c.joiner);
        EXPECT_EQ(fileName(m.ctcModel), c.ctc);
        // These two belong to the Qwen3 layout and must stay unset for every kind in the table.
        EXPECT_FALSE(m.convFrontend || m.tokenizerDirectory);
        if (!c.vadIn)
            EXPECT_FALSE(m.vad.has_value());
        else if (QString::fromUtf8(c.vadIn) == "folder")
            EXPECT_EQ(m.vad, QDir(dir).filePath("silero_vad.onnx"));
        else
            EXPECT_EQ(m.vad, QDir(root.path()).filePath("silero_vad.onnx"));
    }
}

TEST(ASRModelDetector, RecognisesQwen3ByItsFrontendAndTokenizer)
{
    QTemporaryDir root;
    const QString dir = root.filePath("qwen3-asr");
    // There is no tokens.txt here, yet detection succeeds: the frontend together with
    // tokenizer/vocab.json is enough, and this layout is tried before tokens.txt is demanded.
    touch(dir,
          {"conv_frontend.onnx", "encoder.int8.onnx", "encoder.onnx", "decoder.int8.onnx", "tokenizer/vocab.json"});
    const ASRModel m = ASRModelDetector::detect(dir);
    EXPECT_EQ(m.kind, ASRModelKind::qwen3Asr);
    EXPECT_EQ(fileName(m.encoder), QString("encoder.int8.onnx"));
    EXPECT_EQ(fileName(m.decoder), QString("decoder.int8.onnx"));
    EXPECT_EQ(m.convFrontend, QDir(dir).filePath("conv_frontend.onnx"));
    EXPECT_EQ(m.tokenizerDirectory, QDir(dir).filePath("tokenizer"));
    EXPECT_EQ(m.tokens, QDir(dir).filePath("tokens.txt")); // named, not required
    EXPECT_FALSE(m.vad.has_value());
    EXPECT_FALSE(m.joiner || m.ctcModel);

    // Without vocab.json the general rules apply, and they need tokens.txt.
    QFile::remove(QDir(dir).filePath("tokenizer/vocab.json"));
    try {
        ASRModelDetector::detect(dir);
        FAIL() << "expected ASRModelError";
    } catch (const ASRModelError &e) {
        EXPECT_EQ(e.reason(), QString::fromUtf8("缺少 tokens.txt"));
    }
}

TEST(ASRModelDetector, FailureReasonsAreExact)
{
    struct Case {
        const char *folder;
        QStringList files;
        const char *reason;
    };
    // The rows also fix the order of the checks: "empty" lacks networks too, but the missing
    // tokens.txt is reported first. A VAD file does not count as a network, the ".onnx" suffix is
    // case-sensitive, and the leftover names are listed sorted, since "enc-join" creates the
    // joiner first and reads back encoder first.
    const Case cases[] = {
        {"empty", {}, "缺少 tokens.txt"},
        {"vad-only", {"tokens.txt", "silero_vad.onnx"}, "目录中没有 .onnx 文件"},
        {"joiner-only", {"tokens.txt", "joiner.onnx"}, "无法识别模型文件组合：joiner.onnx"},
        {"enc-join", {"tokens.txt", "joiner.onnx", "encoder.onnx"}, "无法识别模型文件组合：encoder.onnx, joiner.onnx"},
        {"caps", {"tokens.txt", "model.ONNX"}, "目录中没有 .onnx 文件"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir root;
        const QString dir = root.filePath(QString::fromUtf8(c.folder));
        // touch creates nothing for the empty list, so without this the "empty" case would test a
        // missing folder instead.
        QDir().mkpath(dir);
        touch(dir, c.files);
        try {
            ASRModelDetector::detect(dir);
            // FAIL returns from the whole test, so the cases after a failing one are not run.
            FAIL() << "expected ASRModelError";
        } catch (const ASRModelError &e) {
            EXPECT_EQ(e.reason(), QString::fromUtf8(c.reason));
            EXPECT_EQ(e.message(), QString::fromUtf8(c.folder) + QString::fromUtf8(" 不是可用的流式模型：")
                                       + QString::fromUtf8(c.reason));
        }
    }
    // A folder that cannot be listed counts as one without files.
    QTemporaryDir root;
    EXPECT_THROW(ASRModelDetector::detect(root.filePath("missing")), ASRModelError);
}

TEST(ASRModelDetector, ScanListsRootAndVisibleSubfoldersInNaturalOrder)
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath("models");
    const QStringList ctc{"model.onnx", "tokens.txt"};
    touch(root + "/model10", ctc);
    touch(root + "/model2", ctc);
    touch(root + "/Model1", ctc);
    touch(root + "/.staging", ctc);          // unfinished download
    touch(root + "/outer/nested", ctc);      // one level too deep
    touch(root + "/broken", {"tokens.txt"}); // not a model
    // The root has a network file but no tokens.txt yet, so it is not listed as a model in the
    // first scan.
    touch(root, {"silero_vad.onnx", "stray.txt"});
    QStringList names;
    for (const ASRModel &m : ASRModelDetector::scan(root))
        names.append(m.name);
    // Numbers are ordered by value and case is ignored; a plain string sort would put "model10"
    // before "model2".
    EXPECT_EQ(names, (QStringList{"Model1", "model2", "model10"}));

    // The models folder itself can be a model, sorted in by its own name.
    touch(root, ctc);
    names.clear();
    for (const ASRModel &m : ASRModelDetector::scan(root))
        names.append(m.name);
    EXPECT_EQ(names, (QStringList{"Model1", "model2", "model10", "models"}));

    // Unlike detect, which throws for a folder that is missing, scan returns an empty list.
    EXPECT_TRUE(ASRModelDetector::scan(tmp.filePath("absent")).isEmpty());
}

TEST(ASRModelDetector, NaturalCompareAndPick)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    // Digit runs compare as numbers, so leading zeros do not matter and 2 comes before 10. The 20-
    // and 21-digit runs exceed 64 bits, so a conversion to an integer would not order them
    // correctly. A result of 0 does not mean equal strings: "Model2" and "model2" tie.
    const Case cases[] = {
        {"model2", "model10", -1},
        {"Model2", "model2", 0},
        {"a", "B", -1},
        {"m007", "m7", 0},
        {"m1x", "m1", 1},
        {"x99999999999999999999", "x100000000000000000000", -1},
        {"", "a", -1},
    };
    for (const Case &c : cases) {
        const int r = ASRModelDetector::naturalCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is checked, not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    const QStringList names{"decoder.onnx", "decoder.int8.onnx", "encoder-2.onnx", "encoder-1.int8.onnx"};
    EXPECT_EQ(ASRModelDetector::pick(names, "decoder", true), QString("decoder.int8.onnx"));
    EXPECT_EQ(ASRModelDetector::pick(names, "decoder", false), QString("decoder.onnx"));
    // The flag outweighs the order of names: "encoder-1.int8.onnx" would sort first, but the plain
    // file is wanted.
    EXPECT_EQ(ASRModelDetector::pick(names, "encoder", false), QString("encoder-2.onnx"));
    // The preference is not a filter: when only the other variant exists it is returned. An empty
    // prefix matches any name.
    EXPECT_EQ(ASRModelDetector::pick({"x.int8.onnx"}, "", false), QString("x.int8.onnx"));
    EXPECT_FALSE(ASRModelDetector::pick(names, "joiner", true).has_value());
}

TEST(ASRModel, ChunkLengthComesFromEncoderThenFolderAndIsBounded)
{
    struct Case {
        const char *name;
        const char *encoder;
        std::optional<int> ms;
    };
    // The accepted range is above 0 and up to 10000 inclusive. A value outside it counts as
    // absent, so the search moves on from the encoder to the folder name. The "ms" is matched in
    // either case, and a number too long for an integer is ignored rather than wrapped.
    const Case cases[] = {
        {"model", "encoder-960ms.onnx", 960},
        {"model", "encoder-960MS.onnx", 960},
        {"zipformer-480ms-2024", "encoder.onnx", 480},
        {"zipformer-480ms-2024", "encoder-320ms.onnx", 320},
        {"plain", "encoder.onnx", std::nullopt},
        {"plain", nullptr, std::nullopt},
        {"chunk-16-ms", nullptr, std::nullopt},     // no digits right before "ms"
        {"huge-99999999ms", nullptr, std::nullopt}, // beyond 10 s: ignored
        {"overflow-99999999999999999999ms", nullptr, std::nullopt},
        {"zero-0ms", nullptr, std::nullopt},
        {"limit-10000ms", nullptr, 10000},
        {"big-enc", "encoder-20000ms.onnx", std::nullopt}, // ignored, folder has none either
        {"fallback-640ms", "encoder-20000ms.onnx", 640},   // the encoder's value is ignored, the folder's used
    };
    for (const Case &c : cases) {
        ASRModel m;
        m.name = c.name;
        // The encoder is a full path that contains the folder name. In the 480/320 row the path
        // holds "480ms" before "320ms", and the encoder's own file name must still win.
        if (c.encoder)
            m.encoder = QStringLiteral("/models/") + c.name + "/" + c.encoder;
        EXPECT_EQ(m.chunkMilliseconds(), c.ms) << c.name << " " << (c.encoder ? c.encoder : "-");
    }
}
