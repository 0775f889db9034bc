/*
 * Finds a model's chunk length in its encoder or folder name, hashes a model over the same fields
 * its equality compares, and builds the message for a folder that cannot be used.
 */
#include "audio/ASRModel.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QRegularExpression>

namespace lark {
namespace {

constexpr int kMaxChunkMilliseconds = 10000;

std::optional<int> chunkFrom(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(\\d+)ms"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = m.captured(1).toLongLong(&ok);
    if (!ok || value < 1 || value > kMaxChunkMilliseconds)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

std::optional<int> ASRModel::chunkMilliseconds() const
{
    // An encoder name without a usable length falls through to the folder name:
    // encoder-20000ms.onnx in a folder ending in 480ms gives 480.
    if (encoder) {
        if (auto v = chunkFrom(QFileInfo(*encoder).fileName()))
            return v;
    }
    return chunkFrom(name);
}

size_t qHash(const ASRModel &m, size_t seed) noexcept
{
    // The leading 1 or 0 keeps an absent path apart from one that is present but empty.
    auto opt = [](const std::optional<QString> &s) { return s ? QStringLiteral("1") + *s : QStringLiteral("0"); };
    return qHashMulti(seed, m.name, m.directory, static_cast<int>(m.kind), m.tokens, opt(m.encoder), opt(m.decoder),
                      opt(m.joiner), opt(m.ctcModel), opt(m.convFrontend), opt(m.tokenizerDirectory), opt(m.vad));
}

ASRModelError::ASRModelError(QString folder, QString reason)
    : LarkError(QFileInfo(folder).fileName() + QStringLiteral(" 不是可用的流式模型：") + reason),
      m_folder(std::move(folder)), m_reason(std::move(reason))
{}

} // namespace lark
