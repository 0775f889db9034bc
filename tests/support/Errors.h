#pragma once
// The error a call or a coroutine ends with, for tests that expect one: the
// test fails when it succeeds or ends with another error.
#include "support/CoroTest.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <exception>
#include <optional>
#include <utility>

namespace lark::test {

// Calls f and returns the error of type E it throws.
template <class E, class F>
std::optional<E> thrownBy(F &&f)
{
    try {
        std::forward<F>(f)();
    } catch (const E &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "ended with another error: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "succeeded, an error was expected";
    return std::nullopt;
}

// Runs the task and returns the error of type E it ends with.
template <class E, class T>
std::optional<E> errorOf(QCoro::Task<T> task)
{
    return thrownBy<E>([&task] { runTask(std::move(task)); });
}

} // namespace lark::test
