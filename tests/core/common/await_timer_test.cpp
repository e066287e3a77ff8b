/*
 * Awaits the timeout of timers that repeat, start late or are destroyed, and checks the true or
 * false that comes back. One await stands for one tick, so a repeating timer needs a new await for
 * each.
 */
#include "core/common/await_timer.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace std::chrono_literals;

namespace {

TEST(AwaitTimer, ResumesOnceAtTheNextTimeoutEvenOfARepeatingTimer) {
    QTimer timer;
    timer.start(5ms);
    int resumed = 0;
    auto waiting = [&]() -> QCoro::Task<bool> {
        const bool fired = co_await Await::timeout(timer);
        ++resumed;
        co_return fired;
    };
    EXPECT_TRUE(test::waitFor(waiting()));
    // Later ticks of the repeating timer reach nobody.
    test::waitFor(Await::timeout(timer));
    test::waitFor(Await::timeout(timer));
    EXPECT_EQ(resumed, 1);
}

TEST(AwaitTimer, WaitsForATimerStartedLater) {
    QTimer timer;
    timer.setSingleShot(true);
    QTimer::singleShot(10ms, &timer, [&timer] { timer.start(5ms); });
    EXPECT_TRUE(test::waitFor(Await::timeout(timer)));
}

TEST(AwaitTimer, ATimerDestroyedBeforeItFiresEndsTheWaitWithFalse) {
    auto *timer = new QTimer();
    // Ten seconds is far beyond the 10 ms after which the timer is deleted, so only the deletion
    // can end this wait.
    timer->start(10s);
    QTimer::singleShot(10ms, [timer] { delete timer; });
    EXPECT_FALSE(test::waitFor(Await::timeout(*timer)));
}

} // namespace
