/*
 * Keeps _locked true while ownership moves along the queue of waiters, and clears it only when a
 * release finds nobody waiting.
 */
#include "core/common/async_mutex.h"

#include <QTimer>

AsyncMutex::Guard &AsyncMutex::Guard::operator=(Guard &&other) noexcept {
    if (this != &other) {
        // Frees the lock this guard holds before taking over the other's; otherwise it would never
        // be released.
        unlock();
        _mutex = other._mutex;
        other._mutex = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::unlock() {
    if (_mutex != nullptr) {
        AsyncMutex *mutex = _mutex;
        // Cleared first, so a second unlock() or the destructor releases nothing.
        _mutex = nullptr;
        mutex->release();
    }
}

bool AsyncMutex::LockAwaiter::await_ready() noexcept {
    if (_mutex._locked)
        return false;
    _mutex._locked = true;
    return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    _mutex._waiters.push_back(waiter);
}

void AsyncMutex::release() {
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    // The lock passes straight to the next waiter, so nobody can slip in between.
    const std::coroutine_handle<> next = _waiters.front();
    _waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}
