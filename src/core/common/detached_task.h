#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// Starting work without waiting for it: the work runs on, and whatever it throws goes to the
// process's uncaught-error hook instead of vanishing or escaping into the event loop.
namespace detached {

// message, stack (empty when unknown)
using UncaughtErrorHook = std::function<void(const QString &message, const QString &stack)>;

// The app's start-up installs the hook that logs and reports; until then failures go to qWarning.
void setUncaughtErrorHook(UncaughtErrorHook hook);
void reportUncaught(const std::exception_ptr &error);

namespace detail {
template <typename T> QCoro::Task<> guard(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}
} // namespace detail

template <typename T> void start(QCoro::Task<T> &&task) {
    detail::guard(std::move(task));
}

} // namespace detached
