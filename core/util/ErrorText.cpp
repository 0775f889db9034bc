/*
 * Rethrows a stored exception to sort it by type, for its display text or to recognise a
 * cancellation. The pointer must not be null.
 */
#include "util/ErrorText.h"

#include "util/LarkError.h"
#include "util/NetworkError.h"

namespace lark {

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LarkError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (const NetworkError &e) {
        // Network errors of other kinds are real failures and give false.
        return e.kind() == NetworkError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace lark
