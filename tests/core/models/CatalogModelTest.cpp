/*
 * Pins the list of recommended speech models and the addresses built from its entries. Entries
 * come in two forms: archives, whose single address follows from the name, and hub files, which
 * are fetched one by one from a repository folder. The table is compared in order, after which one
 * hub entry is built directly and checked in detail. Names and addresses are spelled out here, so
 * a change to the catalogue has to be repeated in this test.
 */
#include "models/CatalogModel.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace lark;

TEST(ModelCatalog, ListsTheFourteenEntriesInOrder)
{
    // The hub column decides which of the two sets of address checks a row gets.
    struct Row {
        const char *name;
        ASRModelKind kind;
        int mb;
        bool hub;
    };
    using K = ASRModelKind;
    const Row rows[] = {
        {"sherpa-onnx-streaming-zipformer-zh-int8-2025-06-30", K::zipformerTransducer, 126, false},
        {"sherpa-onnx-x-asr-480ms-streaming-zipformer-transducer-zh-en-punct-int8-2026-06-05", K::zipformerTransducer,
         127, false},
        {"X-ASR-zh-en-160ms", K::zipformerTransducer, 580, true},
        {"X-ASR-zh-en-480ms", K::zipformerTransducer, 580, true},
        {"X-ASR-zh-en-960ms", K::zipformerTransducer, 580, true},
        {"X-ASR-zh-en-1920ms", K::zipformerTransducer, 580, true},
        {"sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-560ms-int8-2026-06-11", K::zipformerTransducer, 453, false},
        {"sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-160ms-int8-2026-06-11", K::zipformerTransducer, 453, false},
        {"sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26", K::fireRedAsr, 799, false},
        {"sherpa-onnx-fire-red-asr2-ctc-zh_en-int8-2026-02-25", K::fireRedAsrCtc, 496, false},
        {"sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25", K::qwen3Asr, 837, false},
        {"sherpa-onnx-streaming-zipformer-small-ctc-zh-int8-2025-04-01", K::zipformer2Ctc, 20, false},
        {"sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20", K::zipformerTransducer, 487, false},
        {"sherpa-onnx-streaming-paraformer-bilingual-zh-en", K::paraformer, 998, false},
    };
    const QList<CatalogModel> &all = ModelCatalog::recommended();
    // The loop reads up to index 13, so a shorter list must end the test first.
    ASSERT_EQ(all.size(), 14);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(rows[i].name);
        const CatalogModel &m = all.at(i);
        EXPECT_EQ(m.name, QString::fromUtf8(rows[i].name));
        EXPECT_EQ(m.kind, rows[i].kind);
        EXPECT_EQ(m.sizeMB, rows[i].mb);
        EXPECT_EQ(m.isHubFiles(), rows[i].hub);
        EXPECT_FALSE(m.note.isEmpty());
        // Hub entries name a repository. For archives both repository fields are empty and the
        // address is the release folder, the model name and ".tar.bz2", so a misspelt name would
        // also break the download.
        if (rows[i].hub) {
            EXPECT_EQ(m.repo, QStringLiteral("GilgameshWind/X-ASR-zh-en"));
        } else {
            EXPECT_TRUE(m.repo.isEmpty());
            EXPECT_TRUE(m.repoDirectory.isEmpty());
            EXPECT_EQ(m.url().toString(),
                      QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/") + m.name
                          + QStringLiteral(".tar.bz2"));
        }
        // Checked for hub entries too: the address of the voice detection file does not depend on
        // the model.
        EXPECT_EQ(m.vadURL().toString(),
                  QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/silero_vad.onnx"));
    }
    EXPECT_EQ(all.at(0).note, QStringLiteral("中文，精度高，支持热词（推荐）"));
    EXPECT_EQ(all.at(8).note, QStringLiteral("FireRedASR2 中英（含方言），离线+VAD 分句，说完一句才出字（int8）"));
}

TEST(ModelCatalog, XasrEntriesAndTheDefault)
{
    // The number selects the variant and appears in the folder and in three of the file names;
    // tokens.txt is named without it.
    const CatalogModel m = CatalogModel::xasr(960, QStringLiteral("n"));
    EXPECT_EQ(m.name, ModelCatalog::defaultASRName);
    // Index 4 is the fifth row, X-ASR-zh-en-960ms. Whole entries are compared, so the note has to
    // agree too.
    EXPECT_EQ(ModelCatalog::defaultASR(), ModelCatalog::recommended().at(4));
    EXPECT_EQ(m.repoDirectory, QStringLiteral("deployment/models/chunk-960ms-model"));
    // The order is also the download order, and the sizes weigh the progress: 566 + 11 + 10 + 1
    // makes 588, so the encoder accounts for about 96 percent.
    EXPECT_EQ(m.files, (QList<CatalogModel::File>{{QStringLiteral("encoder-960ms.onnx"), 566},
                                                  {QStringLiteral("decoder-960ms.onnx"), 11},
                                                  {QStringLiteral("joiner-960ms.onnx"), 10},
                                                  {QStringLiteral("tokens.txt"), 1}}));
    // None, one or three slashes at the end give the same address, with a single slash before the
    // repository.
    for (const char *endpoint :
         {"https://hf-mirror.example", "https://hf-mirror.example/", "https://hf-mirror.example///"})
        EXPECT_EQ(m.fileURL(QStringLiteral("tokens.txt"), QString::fromUtf8(endpoint)).toString(),
                  QStringLiteral("https://hf-mirror.example/GilgameshWind/X-ASR-zh-en/resolve/main/"
                                 "deployment/models/chunk-960ms-model/tokens.txt"));
    // The space makes the endpoint unusable, and the result is an invalid URL instead of an
    // exception.
    EXPECT_FALSE(m.fileURL(QStringLiteral("tokens.txt"), QStringLiteral("ht tp://bad host")).isValid());
}

TEST(ModelCatalog, EqualityCoversEveryField)
{
    const CatalogModel a = CatalogModel::xasr(480, QStringLiteral("a"));
    CatalogModel b = a;
    EXPECT_EQ(a, b);
    // The note takes part in equality but not in the identifier, so two entries can differ and
    // still share an id.
    b.note = QStringLiteral("b");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    b = a;
    // This change lies inside the file list, so equality has to compare the files one by one and
    // not just their number. QList copies its data on this write, which leaves a untouched.
    b.files.last().sizeMB = 2;
    EXPECT_NE(a, b);
}
