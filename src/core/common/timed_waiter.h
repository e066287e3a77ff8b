#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>

// A one-time completion that a coroutine awaits with a time limit. The waiting coroutine always
// resumes from the event loop, never inside the call that completed the wait, so it may tear down
// whatever signalled it. A waiter must outlive the wait on it; one that is destroyed first simply
// never resumes anybody (posted resumptions go with it).
class TimedWaiter : public QObject {
public:
    TimedWaiter();

    // Ends the wait as completed; later calls, and calls after the time ran out, change nothing.
    void complete();
    bool isCompleted() const { return _state == State::completed; }

    // True once completed (at once when it already is), false when the limit runs out first. Only
    // one wait at a time; a limit below 1 ms counts as 1 ms, so a wait always yields once.
    QCoro::Task<bool> wait(std::chrono::microseconds limit);
    // Until completed, however long that takes.
    QCoro::Task<> wait();

    // Sleeps for the span without any completion (a precise timer, unlike a coarse one that may
    // cut a short pause by a few milliseconds).
    static QCoro::Task<> sleep(std::chrono::microseconds span);

private:
    enum class State { pending, completed, timedOut };

    struct Awaiter {
        TimedWaiter *waiter;
        bool await_ready() const noexcept { return waiter->_state != State::pending; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->_handle = handle; }
        void await_resume() const noexcept {}
    };

    void finish(State state);

    State _state = State::pending;
    QTimer _timer;
    std::coroutine_handle<> _handle;
};
