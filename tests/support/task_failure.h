#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace test {

namespace detail {
// A task cannot carry an exception_ptr as its value directly, hence the wrapper.
struct Failure {
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Failure> catchFailure(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}
} // namespace detail

// Drives the task to its end and gives the failure it ended with, or null when it succeeded.
// (QCoro::waitFor never returns for a task that fails.)
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> &&task) {
    return QCoro::waitFor(detail::catchFailure(std::move(task))).error;
}

// Rethrows the failure so gtest's EXPECT_THROW can judge its type.
inline void rethrow(const std::exception_ptr &failure) {
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace test
