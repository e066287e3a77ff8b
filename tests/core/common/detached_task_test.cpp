/*
 * Starts tasks that nobody awaits and checks that they run to their end and that their failure
 * goes to the uncaught error hook. The hook is shared by the whole process, so each test sets its
 * own and clears it again.
 */
#include "core/common/app_error.h"
#include "core/common/await_timer.h"
#include "core/common/detached_task.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> failLater(bool &ran) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20ms);
    co_await Await::timeout(timer);
    ran = true;
    throw AppError(QStringLiteral("went wrong"));
}
} // namespace

TEST(DetachedTask, WorkRunsOnAndItsFailureReachesTheHook) {
    QStringList reported;
    detached::setUncaughtErrorHook([&](const QString &message, const QString &) { reported << message; });
    bool ran = false;
    detached::start(failLater(ran));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 2000));
    EXPECT_TRUE(ran);
    EXPECT_EQ(reported, QStringList{QStringLiteral("went wrong")});
    // The hook holds a reference to the local list, so it must be gone before the list is.
    detached::setUncaughtErrorHook({});
}

TEST(DetachedTask, AFailingHookIsContained) {
    detached::setUncaughtErrorHook(
        [](const QString &, const QString &) { throw std::runtime_error("hook"); });
    bool ran = false;
    detached::start(failLater(ran));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
    // The flag turns true just before the throw, so this pause leaves time for the failing hook to
    // be called.
    QTest::qWait(20);
    detached::setUncaughtErrorHook({});
}
