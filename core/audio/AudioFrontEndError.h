#pragma once
// Errors of the audio front end: the converter, the input device and the
// microphone permission.
#include "audio/AudioFormat.h"
#include "util/LarkError.h"

#include <optional>

namespace lark {

class AudioFrontEndError : public LarkError {
public:
    enum class Kind { converterUnavailable, noInputDevice, permissionDenied };

    static AudioFrontEndError converterUnavailable(const AudioFormat &inputFormat);
    static AudioFrontEndError noInputDevice();
    static AudioFrontEndError permissionDenied();

    Kind kind() const { return m_kind; }
    // The format that could not be converted (converterUnavailable only).
    const std::optional<AudioFormat> &inputFormat() const { return m_inputFormat; }
    // The user-facing description; always present.
    QString errorDescription() const { return message(); }

    LARK_ERROR_BOILERPLATE(AudioFrontEndError)

private:
    AudioFrontEndError(Kind kind, QString message, std::optional<AudioFormat> format = std::nullopt);

    Kind m_kind;
    std::optional<AudioFormat> m_inputFormat;
};

} // namespace lark
