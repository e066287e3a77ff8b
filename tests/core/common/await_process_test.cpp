/*
 * Checks waiting for a process to start and to finish, using short shell scripts as the program.
 * The boolean result tells whether the awaited event came; exit code, status and error are then
 * read from the QProcess itself.
 */
#include "core/common/await_process.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QString kShell = QStringLiteral("/bin/sh");

QStringList script(const char *text) {
    return {QStringLiteral("-c"), QString::fromUtf8(text)};
}

TEST(AwaitProcess, StartedThenFinishedWithItsExitCode) {
    QProcess process;
    // The script may have ended before the next wait begins, and that wait must give true either
    // way.
    EXPECT_TRUE(test::waitFor(Await::started(process, kShell, script("exit 3"), 10s)));
    EXPECT_TRUE(test::waitFor(Await::finished(process, 10s)));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 3);
    // Not running any more: true at once.
    EXPECT_TRUE(test::waitFor(Await::finished(process)));
}

TEST(AwaitProcess, AProgramThatCannotStartGivesFalse) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        test::waitFor(Await::started(process, QStringLiteral("/nonexistent/zelmo-program"), {}, 10s)));
    // Well under the limit of 10 s, so it was the failed start that ended the wait and not the
    // timeout.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(process.error(), QProcess::FailedToStart);
}

TEST(AwaitProcess, TheLimitEndsTheWaitWhileTheProcessRuns) {
    QProcess process;
    ASSERT_TRUE(test::waitFor(Await::started(process, kShell, script("sleep 30"), 10s)));
    QElapsedTimer clock;
    clock.start();
    // The limit ends the wait and leaves the process running, so the test has to kill it and wait
    // again.
    EXPECT_FALSE(test::waitFor(Await::finished(process, 100ms)));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(process.state(), QProcess::Running);
    process.kill();
    EXPECT_TRUE(test::waitFor(Await::finished(process, 10s)));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
}

TEST(AwaitProcess, AProcessObjectDestroyedDuringTheWaitGivesFalse) {
    auto *process = new QProcess();
    ASSERT_TRUE(test::waitFor(Await::started(*process, kShell, script("sleep 30"), 10s)));
    // Killing and reaping the child first leaves no sleep behind when its object is deleted. The
    // wait has no limit, so what happens here is what must end it.
    QTimer::singleShot(20ms, [process] {
        process->kill();
        process->waitForFinished();
        delete process;
    });
    EXPECT_FALSE(test::waitFor(Await::finished(*process)));
}

} // namespace
