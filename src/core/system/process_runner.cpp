#include "core/system/process_runner.h"

#include <QCoreApplication>
#include <QProcess>

#include <QCoro/QCoroProcess>

namespace {

QProcess *makeProcess(const QString &program, const QStringList &arguments, const ProcessOptions &options) {
    auto *process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process->setWorkingDirectory(options.workingDirectory);
    return process;
}

QString describe(const QString &program) { return QStringLiteral("\"%1\"").arg(program); }

ProcessResult collect(QProcess &process) {
    ProcessResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

void sendInput(QProcess &process, const ProcessOptions &options) {
    if (!options.standardInput.isEmpty())
        process.write(options.standardInput);
    process.closeWriteChannel();
}

// A process left running past its time must outlive this call; it deletes itself when it ends.
void abandon(QProcess *process) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (QCoreApplication::instance() != nullptr)
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, process, [process] {
            process->disconnect();
        });
}

} // namespace

namespace ProcessRunner {

QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) {
    QProcess *process = makeProcess(program, arguments, options);
    bool owned = true;
    auto cleanup = qScopeGuard([&] {
        if (owned)
            delete process;
    });

    // Starting is quick (the exec result comes back through a pipe), so it is awaited in place.
    process->start();
    if (!process->waitForStarted())
        throw ProcessError(ProcessError::Kind::failedToStart,
                           QStringLiteral("Could not start %1: %2").arg(describe(program), process->errorString()));
    sendInput(*process, options);

    if (process->state() != QProcess::NotRunning) {
        const int limit = options.timeout ? static_cast<int>(options.timeout->count()) : -1;
        const bool finished = co_await qCoro(process).waitForFinished(limit);
        if (!finished && process->state() != QProcess::NotRunning) {
            if (options.killOnTimeout) {
                process->kill();
                process->waitForFinished(2000);
            } else {
                owned = false;
                abandon(process);
            }
            throw ProcessError(ProcessError::Kind::timedOut,
                               QStringLiteral("%1 did not finish in time").arg(describe(program)));
        }
    }
    co_return collect(*process);
}

ProcessResult runSync(const QString &program, const QStringList &arguments, const ProcessOptions &options) {
    QProcess *process = makeProcess(program, arguments, options);
    bool owned = true;
    auto cleanup = qScopeGuard([&] {
        if (owned)
            delete process;
    });
    process->start();
    if (!process->waitForStarted())
        throw ProcessError(ProcessError::Kind::failedToStart,
                           QStringLiteral("Could not start %1: %2").arg(describe(program), process->errorString()));
    sendInput(*process, options);
    const int limit = options.timeout ? static_cast<int>(options.timeout->count()) : -1;
    if (!process->waitForFinished(limit) && process->state() != QProcess::NotRunning) {
        if (options.killOnTimeout) {
            process->kill();
            process->waitForFinished(2000);
        } else {
            owned = false;
            abandon(process);
        }
        throw ProcessError(ProcessError::Kind::timedOut,
                           QStringLiteral("%1 did not finish in time").arg(describe(program)));
    }
    return collect(*process);
}

} // namespace ProcessRunner
