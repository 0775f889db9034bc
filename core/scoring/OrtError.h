#pragma once
// Failures of the CTC acoustic model: what onnxruntime reported (or an output
// it produced that cannot be used), and model files that do not fit.
#include "util/LarkError.h"

namespace lark {

class OrtError : public LarkError {
public:
    enum class Kind {
        api,        // "onnxruntime：" + detail
        unsupported // "不支持的模型：" + detail
    };

    static OrtError api(const QString &detail);
    static OrtError unsupported(const QString &detail);

    Kind kind() const { return m_kind; }
    // The text after the prefix.
    const QString &detail() const { return m_detail; }

    LARK_ERROR_BOILERPLATE(OrtError)

private:
    OrtError(Kind kind, QString detail, QString message);
    Kind m_kind;
    QString m_detail;
};

} // namespace lark
