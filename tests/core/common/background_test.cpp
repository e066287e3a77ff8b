#include "core/common/app_error.h"
#include "core/common/background.h"

#include "support/task_failure.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

TEST(Background, RunsOffTheCallingThreadAndReturnsTheResult) {
    QThread *caller = QThread::currentThread();
    const bool elsewhere =
        test::waitFor(runInBackground([caller] { return QThread::currentThread() != caller; }));
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(test::waitFor(runInBackground([] { return QStringLiteral("done"); })), QStringLiteral("done"));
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
    EXPECT_FALSE(test::failureOf(runInBackground([] {})));
}

TEST(Background, WorkKeepsWhatItCaptured) {
    const QString text = QStringLiteral("captured text that is long enough to live on the heap");
    auto work = [text] { return text + QStringLiteral("!"); };
    EXPECT_EQ(test::waitFor(runInBackground(std::move(work))), text + QStringLiteral("!"));
}
} // namespace
