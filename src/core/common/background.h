#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include "core/common/await_future.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs blocking work (file system calls) on Qt's thread pool and resumes the awaiting coroutine
// on its own thread when the work is done. A failure of the work is rethrown to the awaiter with
// its own type. The work must not touch anything the awaiting thread uses meanwhile.
template <typename Work> auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    QCoro::Task<Result> finishing = Await::future(future);
    if constexpr (std::is_void_v<Result>)
        co_await std::move(finishing);
    else
        co_return co_await std::move(finishing);
}
