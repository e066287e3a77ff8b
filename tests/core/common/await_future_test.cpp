/*
 * Checks the bridge from QFuture to a coroutine for each way a future can end: with a result, a
 * stored exception, a cancellation, or plain completion. A promise is started, a timer or pool
 * thread finishes it during the wait, and the awaiting side must see the same outcome.
 */
#include "core/common/app_error.h"
#include "core/common/await_future.h"

#include "support/task_failure.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

TEST(AwaitFuture, GivesTheResultOfAFutureFinishedLaterOrAlready) {
    // QPromise cannot be copied, so a shared pointer lets the callback hold it and keep it alive
    // until it has run.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QTimer::singleShot(5ms, [promise] {
        promise->addResult(QStringLiteral("later"));
        promise->finish();
    });
    EXPECT_EQ(test::waitFor(Await::future(future)), QStringLiteral("later"));
    // A future that is done already gives its result too.
    EXPECT_EQ(test::waitFor(Await::future(future)), QStringLiteral("later"));
}

TEST(AwaitFuture, AResultFromAnotherThreadReachesTheAwaitersThread) {
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();
    // The promise is finished on a pool thread while the test thread waits, so the wake-up has to
    // cross threads.
    QThreadPool::globalInstance()->start([promise] {
        promise->addResult(42);
        promise->finish();
    });
    EXPECT_EQ(test::waitFor(Await::future(future)), 42);
}

TEST(AwaitFuture, AStoredFailureIsRethrownWithItsType) {
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();
    QTimer::singleShot(5ms, [promise] {
        promise->setException(std::make_exception_ptr(TypeError(QStringLiteral("wrong"))));
        promise->finish();
    });
    const std::exception_ptr failure = test::failureOf(Await::future(future));
    ASSERT_TRUE(failure);
    // Rethrowing is how the type inside an exception_ptr is found; the catch-all reports a failure
    // that was wrapped or sliced on the way.
    try {
        std::rethrow_exception(failure);
    } catch (const TypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("wrong"));
    } catch (...) {
        ADD_FAILURE() << "failure lost its type";
    }

    // The void case is finished before the wait begins, so no callback needs the promise and it
    // can stay on the stack.
    QPromise<void> failing;
    QFuture<void> done = failing.future();
    failing.start();
    failing.setException(std::make_exception_ptr(TypeError(QStringLiteral("void"))));
    failing.finish();
    EXPECT_TRUE(test::failureOf(Await::future(done)));
}

TEST(AwaitFuture, ACancelledFutureWithoutAResultThrows) {
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    // Capturing by reference works because the wait cannot end before this callback has finished
    // the promise.
    QTimer::singleShot(5ms, [&promise] {
        // QPromise has no cancel of its own, so it goes through a future. Cancelling does not
        // finish the future; finish() does.
        promise.future().cancel();
        promise.finish();
    });
    const std::exception_ptr failure = test::failureOf(Await::future(future));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), Await::FutureCancelled);
}

TEST(AwaitFuture, AVoidFutureEndsTheWait) {
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    QTimer::singleShot(5ms, [&promise] { promise.finish(); });
    // An empty exception_ptr means that the wait ended without a failure.
    EXPECT_FALSE(test::failureOf(Await::future(future)));
    EXPECT_TRUE(future.isFinished());
}

} // namespace
