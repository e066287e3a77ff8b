#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// QCoro::waitFor of this QCoro version never returns for a task that fails; these drive a task
// to its end and hand its failure back instead.
namespace test {

namespace detail {
// A task cannot carry an exception_ptr as its value directly, hence the wrapper.
template <typename T> struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.value = true;
        } else {
            outcome.value = co_await task;
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}
} // namespace detail

// The failure the task ended with, or null when it succeeded.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> &&task) {
    return QCoro::waitFor(detail::capture(std::move(task))).error;
}

// The task's result; its failure is rethrown.
template <typename T> T resultOf(QCoro::Task<T> &&task) {
    detail::Outcome<T> outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Rethrows the failure so gtest's EXPECT_THROW can judge its type.
inline void rethrow(const std::exception_ptr &failure) {
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace test
