#pragma once

#include "support/wait_for.h"

#include <exception>
#include <utility>

namespace test {

// The failure the task ended with, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> &&task) {
    try {
        test::waitFor(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Rethrows the failure so gtest's EXPECT_THROW can judge its type.
inline void rethrow(const std::exception_ptr &failure) {
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace test
