/*
 * Runs small functions through runInBackground and checks the thread they run on, the value they
 * return and the exception they throw. A failure must cross back to the awaiting side as the type
 * it was thrown as.
 */
#include "core/common/app_error.h"
#include "core/common/background.h"

#include "support/task_failure.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

TEST(Background, RunsOffTheCallingThreadAndReturnsTheResult) {
    QThread *caller = QThread::currentThread();
    const bool elsewhere =
        QCoro::waitFor(runInBackground([caller] { return QThread::currentThread() != caller; }));
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(QCoro::waitFor(runInBackground([] { return QStringLiteral("done"); })), QStringLiteral("done"));
}

TEST(Background, FailureReachesTheAwaiterWithItsType) {
    const auto failure = test::failureOf(runInBackground([] { throw TypeError(QStringLiteral("wrong")); }));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const TypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("wrong"));
    } catch (...) {
        ADD_FAILURE() << "failure lost its type";
    }
    // Work that returns normally must leave no exception behind, so the pointer is empty here.
    EXPECT_FALSE(test::failureOf(runInBackground([] {})));
}

} // namespace
