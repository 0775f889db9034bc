#pragma once
// Runs one user operation of the application state (add, switch, rename,
// delete). A failure is described by its own message: the user-name errors
// carry the messages a user reads, folder errors the file system's.
#include <QString>

#include <functional>
#include <optional>

namespace lark {

class AppState;

// The failure's message, or none when the operation succeeded.
std::optional<QString> tryUserAction(const std::function<void()> &action);
// As above, with a failure shown in the main window's "出错了" alert.
bool runUserAction(AppState &app, const std::function<void()> &action);

} // namespace lark
