#pragma once
// Failures of loading a speech model into sherpa-onnx.
#include "util/LarkError.h"

namespace lark {

class SherpaError : public LarkError {
public:
    enum class Kind {
        createFailed,      // the model (or "silero_vad") could not be loaded
        missingVAD,        // an offline model without "silero_vad.onnx"
        unsupportedLibrary // the linked sherpa-onnx is not the version our declarations describe
    };

    static SherpaError createFailed(const QString &name);
    static SherpaError missingVAD(const QString &name);
    static SherpaError unsupportedLibrary(const QString &foundVersion);

    Kind kind() const { return m_kind; }
    // The model name (or "silero_vad", or the library version found).
    const QString &subject() const { return m_subject; }

    LARK_ERROR_BOILERPLATE(SherpaError)

private:
    SherpaError(Kind kind, QString subject, QString message);
    Kind m_kind;
    QString m_subject;
};

} // namespace lark
