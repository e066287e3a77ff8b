/*
 * Turns start at sign-in on, off and queries it by running the Windows schtasks program, with the
 * scheduled task itself as the only record of the setting. Each public call builds an argument
 * list, hands it to one shared runner and reduces the exit code to a bool. Switching either way
 * first deletes the task under the earlier name, so that one cannot go on starting a program
 * beside the current one.
 */
#include "core/system/autostart_service.h"

#include "core/system/process_runner.h"
#include "core/system/system_programs.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>

#ifndef ZELMO_PRODUCTION
std::optional<QString> AutostartService::_executablePathForTesting;
#endif

QCoro::Task<bool> AutostartService::isEnabled() {
    QCoro::Task<std::optional<int>> query =
        _schtasks({QStringLiteral("/Query"), QStringLiteral("/TN"), QString::fromLatin1(taskName)});
    const std::optional<int> exitCode = co_await query;
    // An empty optional never equals 0, so a run that gave no exit code reads as false: 0 gives
    // true, 1 or none gives false.
    co_return exitCode == 0;
}

QCoro::Task<bool> AutostartService::enable() {
    co_await _deleteEarlierTask();
    // Quoted as one value: Task Scheduler reads the action as a command line, and the program
    // usually lives under "Program Files".
    const QString action = QLatin1Char('"') + _executablePath() + QLatin1Char('"');
    // /F overwrites an existing task without asking; a confirmation prompt would have nobody to
    // answer it. The path is fixed in the task here, so a program moved later needs another
    // enable().
    QCoro::Task<std::optional<int>> create =
        _schtasks({QStringLiteral("/Create"), QStringLiteral("/TN"), QString::fromLatin1(taskName),
                   QStringLiteral("/TR"), action, QStringLiteral("/SC"), QStringLiteral("ONLOGON"),
                   QStringLiteral("/RL"), QStringLiteral("HIGHEST"), QStringLiteral("/F")});
    const std::optional<int> exitCode = co_await create;
    co_return exitCode == 0;
}

QCoro::Task<bool> AutostartService::disable() {
    co_await _deleteEarlierTask();
    QCoro::Task<std::optional<int>> remove = _schtasks({QStringLiteral("/Delete"), QStringLiteral("/TN"),
                                                        QString::fromLatin1(taskName), QStringLiteral("/F")});
    const std::optional<int> exitCode = co_await remove;
    co_return exitCode == 0;
}

#ifndef ZELMO_PRODUCTION
void AutostartService::setExecutablePathForTesting(std::optional<QString> path) {
    _executablePathForTesting = std::move(path);
}
#endif

QCoro::Task<std::optional<int>> AutostartService::_schtasks(QStringList arguments) {
    try {
        QCoro::Task<ProcessResult> running =
            ProcessRunner::run(SystemPrograms::path(QStringLiteral("schtasks")), std::move(arguments));
        const ProcessResult result = co_await running;
        // After a crash the exit code means nothing, so it must not reach the callers' comparison
        // with 0.
        if (result.crashed)
            co_return std::nullopt;
        co_return result.exitCode;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> AutostartService::_deleteEarlierTask() {
    // Usually absent; whether it was there or not changes nothing.
    QCoro::Task<std::optional<int>> remove =
        _schtasks({QStringLiteral("/Delete"), QStringLiteral("/TN"), QString::fromLatin1(earlierTaskName),
                   QStringLiteral("/F")});
    // Awaited though the result is dropped, so the deletion has finished before the caller's own
    // schtasks run starts.
    co_await remove;
}

QString AutostartService::_executablePath() {
#ifndef ZELMO_PRODUCTION
    if (_executablePathForTesting)
        return *_executablePathForTesting;
#endif
    // Qt returns the path with forward slashes; the task's command line gets backslashes.
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}
