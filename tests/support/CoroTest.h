#pragma once
// Drives a coroutine to completion from a test. QCoro::waitFor on its own does
// not rethrow a task's exception (it hangs), so the task is awaited inside a
// wrapper coroutine that stores the outcome, and the error is rethrown here.
#include <QCoroTask>
#include <exception>
#include <optional>
#include <utility>

namespace lark::test {

namespace detail {
template <class T>
QCoro::Task<void> captureResult(QCoro::Task<T> task, std::optional<T> *out, std::exception_ptr *error)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace detail

template <class T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    std::exception_ptr error;
    QCoro::waitFor(detail::captureResult(std::move(task), &out, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

inline void runTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace lark::test
