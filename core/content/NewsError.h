#pragma once
// Failures of one news feed that are not transport errors (those are
// NetworkError): a body that yields no entries, or one too large to hold.
#include "util/LarkError.h"

namespace lark {

class NewsError : public LarkError {
public:
    enum class Kind {
        cannotParseResponse, // the answer held no feed entry with a link
        tooLarge,            // the answer grew past the size limit and was dropped
    };

    explicit NewsError(Kind kind);
    Kind kind() const { return m_kind; }
    static QString textFor(Kind kind);

    LARK_ERROR_BOILERPLATE(NewsError)

private:
    Kind m_kind;
};

} // namespace lark
