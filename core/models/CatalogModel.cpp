/*
 * Builds the list of speech recognition models on offer and the addresses their files come from.
 * An entry can be fetched in two ways: as one release archive whose address follows from its name,
 * or file by file from a repository folder below an endpoint the caller passes in. Entries made by
 * xasr() carry the repository, folder and file list that the second way needs. The list is built
 * once, on first use, and handed out by reference, and the default model is looked up in it by
 * name.
 */
#include "models/CatalogModel.h"

namespace lark {

namespace {
// Works on its own copy. Only the ends are trimmed, so "/a//b/" gives "a//b", and a string of
// nothing but slashes becomes empty.
QString stripSlashes(QString s)
{
    while (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}
} // namespace

// In the initialisers the outer name is the member and the inner one the parameter, so the moves
// empty the parameters, not the members.
CatalogModel::CatalogModel(QString name, ASRModelKind kind, int sizeMB, QString note, QString repo,
                           QString repoDirectory, QList<File> files)
    : name(std::move(name)), kind(kind), sizeMB(sizeMB), note(std::move(note)), repo(std::move(repo)),
      repoDirectory(std::move(repoDirectory)), files(std::move(files))
{}

// The name doubles as the archive's base name, so changing an entry's name changes what is
// downloaded.
QUrl CatalogModel::url() const
{
    return QUrl(ModelCatalog::releaseBase() + name + QStringLiteral(".tar.bz2"));
}

// Does not depend on the entry: the same address results for every model.
QUrl CatalogModel::vadURL() const
{
    return QUrl(ModelCatalog::releaseBase() + QStringLiteral("silero_vad.onnx"));
}

QUrl CatalogModel::fileURL(const QString &path, const QString &endpoint) const
{
    // An endpoint with or without a trailing slash gives the same address; path is inserted as it
    // is.
    const QString text = stripSlashes(endpoint) + QLatin1Char('/') + repo + QStringLiteral("/resolve/main/")
                       + repoDirectory + QLatin1Char('/') + path;
    // Strict parsing turns malformed text into an invalid QUrl instead of silently correcting it.
    return QUrl(text, QUrl::StrictMode);
}

CatalogModel CatalogModel::xasr(int chunkMs, const QString &note)
{
    // For 160 the suffix is "160ms", giving the folder "chunk-160ms-model" and the file
    // "encoder-160ms.onnx"; tokens.txt has no suffix.
    const QString suffix = QString::number(chunkMs) + QStringLiteral("ms");
    return CatalogModel(QStringLiteral("X-ASR-zh-en-") + suffix, ASRModelKind::zipformerTransducer, 580, note,
                        QString::fromLatin1(ModelCatalog::xasrAccount) + QStringLiteral("/X-ASR-zh-en"),
                        QStringLiteral("deployment/models/chunk-") + suffix + QStringLiteral("-model"),
                        {{QStringLiteral("encoder-") + suffix + QStringLiteral(".onnx"), 566},
                         {QStringLiteral("decoder-") + suffix + QStringLiteral(".onnx"), 11},
                         {QStringLiteral("joiner-") + suffix + QStringLiteral(".onnx"), 10},
                         {QStringLiteral("tokens.txt"), 1}});
}

namespace ModelCatalog {

QString releaseBase()
{
    // Must end in a slash, because callers append the file name directly.
    return QStringLiteral("https://") + QString::fromLatin1(githubHost)
         + QStringLiteral("/k2-fsa/sherpa-onnx/releases/download/asr-models/");
}

const QList<CatalogModel> &recommended()
{
    using K = ASRModelKind;
    // A function-local static: initialised once even with concurrent first calls, and references
    // into it stay valid afterwards.
    static const QList<CatalogModel> all{
        {QStringLiteral("sherpa-onnx-streaming-zipformer-zh-int8-2025-06-30"), K::zipformerTransducer, 126,
         QStringLiteral("中文，精度高，支持热词（推荐）")},
        {QStringLiteral("sherpa-onnx-x-asr-480ms-streaming-zipformer-transducer-zh-en-punct-int8-2026-06-05"),
         K::zipformerTransducer, 127, QStringLiteral("中英混说，自带标点（X-ASR int8 版）")},
        CatalogModel::xasr(160, QStringLiteral("X-ASR 中英混说，自带标点和大小写，160ms 最低延迟（fp32）")),
        CatalogModel::xasr(480, QStringLiteral("X-ASR 中英混说，自带标点和大小写，480ms（fp32）")),
        CatalogModel::xasr(960, QStringLiteral("X-ASR 中英混说，自带标点和大小写，960ms 更稳（fp32）")),
        CatalogModel::xasr(1920, QStringLiteral("X-ASR 中英混说，自带标点和大小写，1920ms 最稳（fp32）")),
        {QStringLiteral("sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-560ms-int8-2026-06-11"), K::zipformerTransducer,
         453, QStringLiteral("NVIDIA Nemotron 3.5 多语种流式，560ms（int8）")},
        {QStringLiteral("sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-160ms-int8-2026-06-11"), K::zipformerTransducer,
         453, QStringLiteral("NVIDIA Nemotron 3.5 多语种流式，160ms 低延迟（int8）")},
        {QStringLiteral("sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26"), K::fireRedAsr, 799,
         QStringLiteral("FireRedASR2 中英（含方言），离线+VAD 分句，说完一句才出字（int8）")},
        {QStringLiteral("sherpa-onnx-fire-red-asr2-ctc-zh_en-int8-2026-02-25"), K::fireRedAsrCtc, 496,
         QStringLiteral("FireRedASR2 CTC 中英，离线+VAD 分句，比 AED 版更快（int8）")},
        {QStringLiteral("sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25"), K::qwen3Asr, 837,
         QStringLiteral("Qwen3-ASR 多语种，离线+VAD 分句，支持热词（int8）")},
        {QStringLiteral("sherpa-onnx-streaming-zipformer-small-ctc-zh-int8-2025-04-01"), K::zipformer2Ctc, 20,
         QStringLiteral("中文，体积小、速度快")},
        {QStringLiteral("sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20"), K::zipformerTransducer, 487,
         QStringLiteral("中英双语（经典版）")},
        {QStringLiteral("sherpa-onnx-streaming-paraformer-bilingual-zh-en"), K::paraformer, 998,
         QStringLiteral("中英双语")},
    };
    return all;
}

// Matches the exact name, so renaming the default's row means changing defaultASRName too.
const CatalogModel &defaultASR()
{
    for (const CatalogModel &m : recommended())
        if (m.name == defaultASRName)
            return m;
    return recommended().front(); // unreachable: the list always holds the default
}

} // namespace ModelCatalog
} // namespace lark
