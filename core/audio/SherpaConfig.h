#pragma once
// Pure builders of the sherpa-onnx configurations for one model and one set of
// options. They only fill structs (no file is touched), so every field can be
// checked without loading anything.
#include "audio/ASRModel.h"
#include "audio/RecognizerOptions.h"
#include "audio/SherpaOnnxApi.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>

namespace lark::sherpa {

// Owns the C strings a configuration points at; the pointers stay valid for
// the owner's lifetime.
class CStrings {
public:
    CStrings() = default;
    CStrings(const CStrings &) = delete;
    CStrings &operator=(const CStrings &) = delete;

    const char *add(const QString &text);
    const char *add(const QByteArray &bytes);
    const char *add(const std::optional<QString> &text); // nullptr when absent

private:
    std::deque<QByteArray> m_strings;
};

// An integer option for the C API: at least 1, at most the int32 range.
int32_t atLeastOne(qint64 value);

// Beam search applies only to transducers asked for "modified_beam_search".
bool usesBeamSearch(const ASRModel &model, const RecognizerOptions &options);
// Hotwords matter for a streaming transducer under beam search.
bool usesOnlineHotwords(const ASRModel &model, const RecognizerOptions &options);

struct OnlineSetup {
    SherpaOnnxOnlineRecognizerConfig config{};
    CStrings strings;
};

// tokensPath is the token list to hand over (the model's own, or a rewritten
// copy when hotwords are used).
std::unique_ptr<OnlineSetup> buildOnlineConfig(const ASRModel &model, const RecognizerOptions &options,
                                               const QString &tokensPath);

struct OfflineSetup {
    SherpaOnnxOfflineRecognizerConfig config{};
    SherpaOnnxVadModelConfig vad{};
    CStrings strings;
};

std::unique_ptr<OfflineSetup> buildOfflineConfig(const ASRModel &model, const RecognizerOptions &options);

} // namespace lark::sherpa
