/*
 * Decides from file names which speech model family a folder holds, and lists the models under a
 * root. detect() collects the folder's .onnx names in code-point order and tries the most specific
 * combination first, because a looser test could accept the same files. pick() chooses between
 * variants of one file and relies on that order for a repeatable result. scan() runs detect() on
 * the root and its subfolders, takes an ASRModelError to mean that the folder is skipped, and
 * sorts what remains with naturalCompare().
 */
#include "audio/ASRModelDetector.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace lark::ASRModelDetector {
namespace {

QString join(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name);
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// ASCII digits only: QChar::isDigit() would also accept digits of other scripts, whose code units
// do not compare by value with these.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// QCollator falls back to plain comparison under the C locale, which would
// put model10 before model2, so the file-browser order is done here.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            // Leading zeros are skipped but the last digit stays, so 007 compares as 7 and 000 as
            // 0.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0'))
                ++sj;
            // Without leading zeros the longer run is the larger number: for model10 and model2
            // the lengths are 2 and 1, so model10 comes later. Runs of equal length compare as
            // text, so no number is parsed and none can overflow.
            const qsizetype li = ei - si, lj = ej - sj;
            if (li != lj)
                return li < lj ? -1 : 1;
            if (const int c = QStringView(a).sliced(si, li).compare(QStringView(b).sliced(sj, lj)); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca.unicode() < cb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Names that differ only in case or leading zeros, such as Model07 and model7, also end here,
    // so 0 does not mean the strings are identical.
    return 0;
}

std::optional<QString> pick(const QStringList &names, const QString &prefix, bool preferInt8)
{
    QStringList int8, plain;
    for (const QString &n : names) {
        if (!n.startsWith(prefix))
            continue;
        (n.contains(QLatin1String(".int8.")) ? int8 : plain).append(n);
    }
    // The second list is a fallback, so a folder that has only one of the two variants still
    // yields a file.
    const QStringList &first = preferInt8 ? int8 : plain;
    const QStringList &second = preferInt8 ? plain : int8;
    if (!first.isEmpty())
        return first.front();
    if (!second.isEmpty())
        return second.front();
    return std::nullopt;
}

ASRModel detect(const QString &directoryIn)
{
    const QString directory = QFileInfo(directoryIn).absoluteFilePath();
    const QString name = QFileInfo(directory).fileName();

    QStringList onnx;
    const QStringList entries = QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // The VAD file is an .onnx file too; left in the list, it could pass for a single-file CTC
    // model further down.
    for (const QString &e : entries)
        if (e.endsWith(QLatin1String(".onnx")) && !e.startsWith(QLatin1String("silero_vad")))
            onnx.append(e);
    // Plain code-point order, case-sensitive.
    std::sort(onnx.begin(), onnx.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });

    std::optional<QString> vad;
    // A copy in the folder itself wins over one in the parent, which lets sibling models share a
    // single file.
    for (const QString &dir : {directory, QFileInfo(directory).absolutePath()}) {
        const QString candidate = join(dir, vadFileName);
        if (exists(candidate)) {
            vad = candidate;
            break;
        }
    }

    ASRModel m;
    m.name = name;
    m.directory = directory;
    m.tokens = join(directory, QStringLiteral("tokens.txt"));
    auto file = [&](const std::optional<QString> &n) -> std::optional<QString> {
        if (!n)
            return std::nullopt;
        return join(directory, *n);
    };

    const QString tokenizer = join(directory, QStringLiteral("tokenizer"));
    // Tested before tokens.txt is required, since tokenizer/vocab.json identifies this family;
    // m.tokens may then name a file that does not exist. If the encoder or decoder is missing, the
    // general rules below apply.
    if (onnx.contains(QStringLiteral("conv_frontend.onnx")) && exists(join(tokenizer, QStringLiteral("vocab.json")))) {
        const auto enc = pick(onnx, QStringLiteral("encoder"), true);
        const auto dec = pick(onnx, QStringLiteral("decoder"), true);
        if (enc && dec) {
            m.kind = ASRModelKind::qwen3Asr;
            m.encoder = file(enc);
            m.decoder = file(dec);
            m.convFrontend = join(directory, QStringLiteral("conv_frontend.onnx"));
            m.tokenizerDirectory = tokenizer;
            m.vad = vad;
            return m;
        }
    }

    if (!exists(m.tokens))
        throw ASRModelError(directory, QStringLiteral("缺少 tokens.txt"));
    if (onnx.isEmpty())
        throw ASRModelError(directory, QStringLiteral("目录中没有 .onnx 文件"));

    const auto encoder = pick(onnx, QStringLiteral("encoder"), true);
    const auto joiner = pick(onnx, QStringLiteral("joiner"), true);
    // The file names of this family fit the same patterns as others, so the folder name alone
    // tells them apart; renaming the folder can change the detected kind.
    const bool fireRed = name.toLower().contains(QLatin1String("fire-red"));

    // Must come before the encoder and decoder pair, which these three files would also satisfy.
    // Unlike the other two, the decoder is wanted in its plain form: of decoder.onnx and
    // decoder.int8.onnx, the first is taken.
    if (encoder && joiner) {
        if (const auto decoder = pick(onnx, QStringLiteral("decoder"), false)) {
            m.kind = ASRModelKind::zipformerTransducer;
            m.encoder = file(encoder);
            m.decoder = file(decoder);
            m.joiner = file(joiner);
            return m;
        }
    }
    if (encoder) {
        if (const auto decoder = pick(onnx, QStringLiteral("decoder"), true)) {
            m.kind = fireRed ? ASRModelKind::fireRedAsr : ASRModelKind::paraformer;
            m.encoder = file(encoder);
            m.decoder = file(decoder);
            // A missing VAD file does not reject the folder; vad then stays empty.
            if (fireRed)
                m.vad = vad;
            return m;
        }
    }
    // A stray encoder, decoder or joiner must not be taken for a complete CTC model, so a folder
    // with only an encoder ends in the error below. The empty prefix given to pick() matches every
    // name left.
    QStringList single;
    for (const QString &n : onnx)
        if (!n.startsWith(QLatin1String("encoder")) && !n.startsWith(QLatin1String("decoder"))
            && !n.startsWith(QLatin1String("joiner")))
            single.append(n);
    if (const auto ctc = pick(single, QString(), true)) {
        m.kind = fireRed ? ASRModelKind::fireRedAsrCtc : ASRModelKind::zipformer2Ctc;
        m.ctcModel = file(ctc);
        if (fireRed)
            m.vad = vad;
        return m;
    }
    throw ASRModelError(directory, QStringLiteral("无法识别模型文件组合：") + onnx.join(QStringLiteral(", ")));
}

QList<ASRModel> scan(const QString &rootIn)
{
    const QString root = QFileInfo(rootIn).absoluteFilePath();
    // The root comes first, so choosing a model's own folder as the root works as well.
    QStringList candidates{root};
    // Hidden entries (the downloader's unfinished ".staging" folders) are left out.
    const QFileInfoList subfolders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &fi : subfolders)
        if (!fi.fileName().startsWith(QLatin1Char('.')))
            candidates.append(fi.absoluteFilePath());

    QList<ASRModel> models;
    for (const QString &dir : candidates) {
        try {
            models.append(detect(dir));
        } catch (const ASRModelError &) {
        }
    }
    // Names that compare equal keep the order in which the folders were listed, hence the stable
    // sort.
    std::stable_sort(models.begin(), models.end(),
                     [](const ASRModel &a, const ASRModel &b) { return naturalCompare(a.name, b.name) < 0; });
    return models;
}

} // namespace lark::ASRModelDetector
