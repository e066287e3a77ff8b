/*
 * Checks a wait that gives true when complete() ends it and false when its limit does. Whichever
 * comes first settles the result. Lower time bounds are exact, while upper ones leave room for a
 * slow machine.
 */
#include "core/common/timed_waiter.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

TEST(TimedWaiter, CompletionBeforeOrDuringTheWaitEndsItAsCompleted) {
    TimedWaiter early;
    early.complete();
    EXPECT_TRUE(test::waitFor(early.wait(5s)));

    TimedWaiter during;
    QTimer::singleShot(50, &during, &TimedWaiter::complete);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::waitFor(during.wait(5s)));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(during.isCompleted());
}

TEST(TimedWaiter, LimitEndsTheWaitAndALaterCompletionChangesNothing) {
    TimedWaiter waiter;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(test::waitFor(waiter.wait(150ms)));
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_LT(clock.elapsed(), 1000);
    waiter.complete();
    EXPECT_FALSE(waiter.isCompleted());
}

TEST(TimedWaiter, TheWaiterResumesFromTheEventLoopNotInsideComplete) {
    TimedWaiter waiter;
    bool resumed = false;
    // The coroutine reaches its captures through this lambda object, so the lambda has a name and
    // outlives the task.
    auto waiting = [&]() -> QCoro::Task<> {
        co_await waiter.wait(5s);
        resumed = true;
    };
    // The task runs up to its first suspension here, so the wait is already pending when
    // complete() is called.
    QCoro::Task<> task = waiting();
    waiter.complete();
    EXPECT_FALSE(resumed);
    test::waitFor(std::move(task));
    EXPECT_TRUE(resumed);
}

TEST(TimedWaiter, SleepLastsItsSpan) {
    QElapsedTimer clock;
    clock.start();
    test::waitFor(TimedWaiter::sleep(100ms));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 600);
}
