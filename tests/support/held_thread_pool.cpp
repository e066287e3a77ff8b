/*
 * Fills Qt's global pool with one blocking task per thread. Two semaphores carry the exchange:
 * each task reports on one that it runs, then waits on the other until letGo releases a permit for
 * it.
 */
#include "support/held_thread_pool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kTakeLimitMs = 30000;

} // namespace

struct HeldThreadPool::Holders {
    QSemaphore running;
    QSemaphore released;
};

HeldThreadPool::HeldThreadPool()
    : _holders(std::make_shared<Holders>()), _threads(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int thread = 0; thread < _threads; ++thread) {
        QThreadPool::globalInstance()->start([holders = _holders] {
            holders->running.release();
            holders->released.acquire();
        });
    }
    // All permits are needed at once: with 8 threads of which one stays busy elsewhere past the
    // limit, only 7 arrive and isHeld() is false.
    _held = _holders->running.tryAcquire(_threads, kTakeLimitMs);
}

HeldThreadPool::~HeldThreadPool() {
    letGo();
}

void HeldThreadPool::letGo() {
    // The destructor calls this again after an explicit call, and the permits must be given out
    // once.
    if (_letGo)
        return;
    _letGo = true;
    _holders->released.release(_threads);
}

bool HeldThreadPool::runsWithoutThePool(const std::function<void()> &work, int patienceMs) {
    HeldThreadPool pool;
    if (!pool.isHeld())
        return false;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool letGo = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::milliseconds(patienceMs), [&] { return finished; })) {
            letGo = true;
            pool.letGo();
        }
    });
    work();
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    // The guard uses this function's locals by reference, so it must end before they do; after the
    // join letGo can also be read without the lock.
    guard.join();
    return !letGo;
}
