/*
 * Checks that the coroutine lock admits one holder at a time, in call order, and is released when
 * its guard goes, even through an exception. Workers write "in" and "out" entries to a shared
 * trace, whose order shows any overlap.
 */
#include "core/common/async_mutex.h"
#include "core/common/timed_waiter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The coroutine keeps references to the mutex and the trace, so both must outlive the task.
QCoro::Task<void> holdFor(AsyncMutex &mutex, int id, std::chrono::milliseconds pause, QStringList &trace) {
    const AsyncMutex::Guard guard = co_await mutex.lock();
    trace.append(QStringLiteral("in %1").arg(id));
    // A zero pause skips the await entirely, so the holder runs from its turn to its end without
    // suspending.
    if (pause > 0ms)
        co_await TimedWaiter::sleep(pause);
    trace.append(QStringLiteral("out %1").arg(id));
}

// QCoro tasks start when they are created, so awaiting them one by one collects them without
// serializing them.
QCoro::Task<void> all(std::vector<QCoro::Task<void>> tasks) {
    for (auto &task : tasks)
        co_await task;
}

TEST(AsyncMutex, HoldersNeverOverlapAndTakeTurnsInCallOrder) {
    AsyncMutex mutex;
    QStringList trace;
    std::vector<QCoro::Task<void>> tasks;
    // Later callers sleep less: without the lock they would finish first.
    for (int i = 0; i < 5; ++i)
        tasks.push_back(holdFor(mutex, i, std::chrono::milliseconds(25 - 5 * i), trace));
    QCoro::waitFor(all(std::move(tasks)));

    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("in %1").arg(i) << QStringLiteral("out %1").arg(i);
    EXPECT_EQ(trace, expected);
    EXPECT_FALSE(mutex.isLocked());
}

QCoro::Task<void> failWhileHolding(AsyncMutex &mutex) {
    const AsyncMutex::Guard guard = co_await mutex.lock();
    // Suspends first, so the exception is thrown after a resume and not during the initial call.
    co_await TimedWaiter::sleep(5ms);
    throw std::runtime_error("boom");
}

QCoro::Task<bool> lockAfterFailure(AsyncMutex &mutex) {
    try {
        co_await failWhileHolding(mutex);
    } catch (const std::runtime_error &) {
    }
    // If the failed holder had kept the lock, this would wait forever.
    const AsyncMutex::Guard guard = co_await mutex.lock();
    // Read while the guard is alive, so true is expected; the caller checks for false once the
    // guard is gone.
    co_return mutex.isLocked();
}

TEST(AsyncMutex, FailureWhileHoldingReleasesTheLock) {
    AsyncMutex mutex;
    EXPECT_TRUE(QCoro::waitFor(lockAfterFailure(mutex)));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ManyWaitersDoNotNestOnTheStack) {
    AsyncMutex mutex;
    QStringList trace;
    std::vector<QCoro::Task<void>> tasks;
    // The first holder pauses so that the rest queue up; each of them then finishes without
    // pausing, straight from its turn.
    tasks.push_back(holdFor(mutex, 0, 10ms, trace));
    // If each release resumed the next waiter inside its own call, 99,999 turns would pile up on
    // the stack. Two entries per task give the 200,000 expected below.
    for (int i = 1; i < 100000; ++i)
        tasks.push_back(holdFor(mutex, i, 0ms, trace));
    QCoro::waitFor(all(std::move(tasks)));
    ASSERT_EQ(trace.size(), 200000);
    EXPECT_EQ(trace.last(), QStringLiteral("out 99999"));
}

} // namespace
