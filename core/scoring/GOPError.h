#pragma once
// Failures of pronunciation scoring by CTC posteriors that are not the
// model's or the audio file's own.
#include "util/LarkError.h"

namespace lark {

class GOPError : public LarkError {
public:
    enum class Kind {
        tooShort // "录音太短，放不下整篇原稿"
    };

    static GOPError tooShort();

    Kind kind() const { return m_kind; }

    LARK_ERROR_BOILERPLATE(GOPError)

private:
    GOPError(Kind kind, QString message);
    Kind m_kind;
};

} // namespace lark
