/*
 * Turns a timer's next timeout into an awaited bool; starting the timer is up to the caller, and
 * no limit ends the wait.
 */
#include "core/common/await_timer.h"

#include "core/common/timed_waiter.h"

namespace Await {

QCoro::Task<bool> timeout(QTimer &timer) {
    bool fired = false;
    TimedWaiter waiter;
    QObject::connect(&timer, &QTimer::timeout, &waiter, [&fired, &waiter] {
        if (!waiter.isCompleted())
            fired = true;
        waiter.complete();
    });
    QObject::connect(&timer, &QObject::destroyed, &waiter, [&waiter] { waiter.complete(); });
    co_await waiter.wait();
    co_return fired;
}

} // namespace Await
