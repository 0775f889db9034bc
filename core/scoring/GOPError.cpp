/*
 * Builds the scoring error, pairing a testable kind with its Chinese message.
 */
#include "scoring/GOPError.h"

namespace lark {

GOPError::GOPError(Kind kind, QString message) : LarkError(std::move(message)), m_kind(kind) {}

GOPError GOPError::tooShort()
{
    return GOPError(Kind::tooShort, QStringLiteral("录音太短，放不下整篇原稿"));
}

} // namespace lark
