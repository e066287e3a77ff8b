#pragma once

#include <coroutine>
#include <deque>

// A lock for coroutines on one thread: whoever awaits lock() while it is held waits its turn, and
// turns are handed out strictly in the order they were asked for. The next holder resumes in a
// later turn of the event loop, never inside the previous holder's unlock, so a long queue does
// not grow the stack.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex) : _mutex(mutex) {}
        Guard(Guard &&other) noexcept : _mutex(other._mutex) { other._mutex = nullptr; }
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }

        void unlock();

    private:
        AsyncMutex *_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex &mutex) : _mutex(mutex) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(&_mutex); }

    private:
        AsyncMutex &_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    // co_await mutex.lock() gives a Guard that releases the lock when it goes out of scope.
    LockAwaiter lock() { return LockAwaiter(*this); }

    bool isLocked() const { return _locked; }

private:
    void release();

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};
