#pragma once
// What a screen shows for an error caught from an operation, and whether the
// error is a cancellation, which is never shown at all.
#include <QString>
#include <exception>

namespace lark {

// The error's own Chinese message for our errors, the standard library's text
// for others, "未知错误" for anything else.
QString errorText(const std::exception_ptr &error);
// A cancellation of ours or a cancelled network transfer.
bool isCancellation(const std::exception_ptr &error);

} // namespace lark
