#pragma once

#include "core/common/timed_waiter.h"

#include <QFuture>
#include <QFutureWatcher>

#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <type_traits>

namespace Await {

class FutureCancelled : public std::runtime_error {
public:
    FutureCancelled() : std::runtime_error("the future was cancelled without a result") {}
};

// The future's result once it is finished, awaited without blocking the thread; a failure stored
// in it is rethrown with its own type, and a future cancelled without a result throws
// FutureCancelled.
template <typename T> QCoro::Task<T> future(QFuture<T> future) {
    if (!future.isFinished()) {
        // Both belong to this frame: a wait whose coroutine is destroyed leaves nothing behind.
        TimedWaiter waiter;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &waiter, &TimedWaiter::complete);
        watcher.setFuture(future);
        co_await waiter.wait();
    }
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) {
        if (future.resultCount() == 0)
            throw FutureCancelled();
        if constexpr (std::is_copy_constructible_v<T>)
            co_return future.result();
        else
            co_return future.takeResult();
    }
}

} // namespace Await
