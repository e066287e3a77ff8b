/*
 * Turns QProcess signals into awaited answers. Each wait ties its connections to a local
 * TimedWaiter, so they vanish with the coroutine, and holds a QPointer that tells whether the
 * process object outlived the wait. Neither function stops a process when its limit runs out; that
 * is left to the caller.
 */
#include "core/common/await_process.h"

#include "core/common/timed_waiter.h"

#include <QPointer>

#include <optional>
#include <utility>

namespace Await {

namespace {

QCoro::Task<bool> waitForEnd(QProcess &process, std::optional<std::chrono::milliseconds> limit) {
    if (process.state() == QProcess::NotRunning)
        co_return true;
    QPointer<QProcess> alive(&process);
    TimedWaiter waiter;
    QObject::connect(&process, &QProcess::finished, &waiter, &TimedWaiter::complete);
    // A failure while running (a crash, a broken pipe) may come before finished or instead of it.
    QObject::connect(&process, &QProcess::errorOccurred, &waiter, [&process, &waiter] {
        // Errors that leave the process running, such as a failed write, must not end the wait.
        if (process.state() == QProcess::NotRunning)
            waiter.complete();
    });
    QObject::connect(&process, &QObject::destroyed, &waiter, &TimedWaiter::complete);
    if (limit)
        co_await waiter.wait(*limit);
    else
        co_await waiter.wait();
    // The state decides, not what ended the wait: a process that ends just as the limit runs out
    // still gives true.
    co_return alive && alive->state() == QProcess::NotRunning;
}

} // namespace

QCoro::Task<bool> finished(QProcess &process) {
    return waitForEnd(process, std::nullopt);
}

QCoro::Task<bool> finished(QProcess &process, std::chrono::milliseconds limit) {
    return waitForEnd(process, limit);
}

QCoro::Task<bool> started(QProcess &process, QString program, QStringList arguments,
                          std::chrono::milliseconds limit) {
    QPointer<QProcess> alive(&process);
    bool began = false;
    TimedWaiter waiter;
    QObject::connect(&process, &QProcess::started, &waiter, [&began, &waiter] {
        // A start after the limit has run out does not count, so the answer stays false although
        // the program may be running by then.
        if (!waiter.isCompleted())
            began = true;
        waiter.complete();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &waiter, [&waiter](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            waiter.complete();
    });
    QObject::connect(&process, &QObject::destroyed, &waiter, &TimedWaiter::complete);
    // Comes after the connections, because start() may emit its signals before it returns.
    process.start(std::move(program), std::move(arguments));
    co_await waiter.wait(limit);
    co_return began &&alive;
}

} // namespace Await
