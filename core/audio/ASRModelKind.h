#pragma once
// The families of speech models the recogniser can load.
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class ASRModelKind { paraformer, zipformerTransducer, zipformer2Ctc, fireRedAsr, fireRedAsrCtc, qwen3Asr };

namespace asrModelKind {
const QList<ASRModelKind> &allCases();
QString rawValue(ASRModelKind kind);
std::optional<ASRModelKind> fromRawValue(const QString &raw);
QString displayName(ASRModelKind kind);
bool isOffline(ASRModelKind kind);
inline bool isStreaming(ASRModelKind kind)
{
    return !isOffline(kind);
}
bool supportsBeamSearch(ASRModelKind kind);
} // namespace asrModelKind

} // namespace lark
