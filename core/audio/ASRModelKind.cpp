/*
 * Holds what the program knows about each kind of speech model: its text form in both directions,
 * its display name and two capabilities. fromRawValue() hands allCases() and rawValue() to the
 * search, so a new kind must be added to both before its text can be recognised. Streaming is
 * defined as the opposite of isOffline(), so a kind left out there counts as streaming.
 */
#include "audio/ASRModelKind.h"

#include "util/RawValueEnum.h"

namespace lark::asrModelKind {

const QList<ASRModelKind> &allCases()
{
    static const QList<ASRModelKind> all{ASRModelKind::paraformer,    ASRModelKind::zipformerTransducer,
                                         ASRModelKind::zipformer2Ctc, ASRModelKind::fireRedAsr,
                                         ASRModelKind::fireRedAsrCtc, ASRModelKind::qwen3Asr};
    return all;
}

QString rawValue(ASRModelKind kind)
{
    switch (kind) {
    case ASRModelKind::paraformer: return QStringLiteral("paraformer");
    case ASRModelKind::zipformerTransducer: return QStringLiteral("zipformerTransducer");
    case ASRModelKind::zipformer2Ctc: return QStringLiteral("zipformer2Ctc");
    case ASRModelKind::fireRedAsr: return QStringLiteral("fireRedAsr");
    case ASRModelKind::fireRedAsrCtc: return QStringLiteral("fireRedAsrCtc");
    case ASRModelKind::qwen3Asr: return QStringLiteral("qwen3Asr");
    }
    // Only a value outside the enumerators gets here, and it yields a null string.
    return {};
}

std::optional<ASRModelKind> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QString displayName(ASRModelKind kind)
{
    switch (kind) {
    case ASRModelKind::paraformer: return QStringLiteral("Paraformer");
    case ASRModelKind::zipformerTransducer: return QStringLiteral("Zipformer Transducer");
    case ASRModelKind::zipformer2Ctc: return QStringLiteral("Zipformer CTC");
    case ASRModelKind::fireRedAsr: return QStringLiteral("FireRedASR2（离线+VAD）");
    case ASRModelKind::fireRedAsrCtc: return QStringLiteral("FireRedASR2 CTC（离线+VAD）");
    case ASRModelKind::qwen3Asr: return QStringLiteral("Qwen3-ASR（离线+VAD）");
    }
    return {};
}

bool isOffline(ASRModelKind kind)
{
    // These are the kinds for which ASRModelDetector::detect() fills in vad, so the two places
    // have to change together.
    return kind == ASRModelKind::fireRedAsr || kind == ASRModelKind::fireRedAsrCtc || kind == ASRModelKind::qwen3Asr;
}

bool supportsBeamSearch(ASRModelKind kind)
{
    return kind == ASRModelKind::zipformerTransducer;
}

} // namespace lark::asrModelKind
