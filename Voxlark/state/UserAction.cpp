/*
 * Runs an operation and turns a LarkError or std::exception into message text, which runUserAction
 * also hands to the AppState; an exception of any other type passes through to the caller.
 */
#include "state/UserAction.h"

#include "state/AppState.h"
#include "util/LarkError.h"

#include <exception>

namespace lark {

std::optional<QString> tryUserAction(const std::function<void()> &action)
{
    try {
        action();
        return std::nullopt;
    } catch (const LarkError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

bool runUserAction(AppState &app, const std::function<void()> &action)
{
    const std::optional<QString> failure = tryUserAction(action);
    if (failure)
        app.setLastError(*failure);
    return !failure;
}

} // namespace lark
