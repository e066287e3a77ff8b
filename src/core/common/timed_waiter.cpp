#include "core/common/timed_waiter.h"

#include <algorithm>
#include <utility>

TimedWaiter::TimedWaiter() {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { finish(State::timedOut); });
}

void TimedWaiter::complete() {
    finish(State::completed);
}

void TimedWaiter::finish(State state) {
    if (_state != State::pending)
        return;
    _state = state;
    _timer.stop();
    if (!_handle)
        return;
    // Posted to this object: a waiter destroyed meanwhile takes the resumption with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (const std::coroutine_handle<> handle = std::exchange(_handle, nullptr))
                handle.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> TimedWaiter::wait(std::chrono::microseconds limit) {
    if (_state == State::pending) {
        const auto milliseconds =
            std::max(std::chrono::ceil<std::chrono::milliseconds>(limit), std::chrono::milliseconds(1));
        _timer.start(milliseconds);
        Awaiter awaiter{this};
        // Unguarded: the resumption is posted to this waiter, so its end takes it along.
        co_await awaiter;
    }
    co_return _state == State::completed;
}

QCoro::Task<> TimedWaiter::wait() {
    if (_state == State::pending) {
        Awaiter awaiter{this};
        co_await awaiter;
    }
}

QCoro::Task<> TimedWaiter::sleep(std::chrono::microseconds span) {
    TimedWaiter waiter;
    co_await waiter.wait(span);
}
