/*
 * Runs a program to its end and gives back its exit state and output, either by awaiting or by
 * blocking. Both ways build a Run, call start, which launches the program and feeds its input,
 * wait for the end, and pass the outcome to finish, which collects the result or throws on a
 * timeout. Run owns the QProcess throughout, so a throw also frees it, except when a process past
 * its time is left running.
 */
#include "core/system/process_runner.h"

#include <QCoreApplication>
#include <QProcess>

#include "core/common/await_process.h"

namespace {

QProcess *makeProcess(const QString &program, const QStringList &arguments, const ProcessOptions &options) {
    auto *process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process->setWorkingDirectory(options.workingDirectory);
    return process;
}

QString describe(const QString &program) {
    return QStringLiteral("\"%1\"").arg(program);
}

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
    // Closed even with no input, so a program that reads to the end of its input does not wait
    // forever.
    process.closeWriteChannel();
}

// A process left running past its time must outlive this call; it deletes itself when it ends.
void abandon(QProcess *process) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // When the application object goes first, the process's connections are cut, so a later finish
    // no longer schedules a deletion.
    if (QCoreApplication::instance() != nullptr)
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, process,
                         [process] { process->disconnect(); });
}

// Owns the process for one run: deletes it at the end unless it was left to finish alone.
class Run {
public:
    Run(const QString &program, const QStringList &arguments, const ProcessOptions &options)
        : _program(program), _options(options), _process(makeProcess(program, arguments, options)) {}
    ~Run() {
        if (_process != nullptr)
            delete _process;
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    QProcess *process() const { return _process; }

    // Starting is quick (the exec result comes back through a pipe), so it is waited for in place.
    void start() {
        _process->start();
        if (!_process->waitForStarted())
            throw ProcessError(
                ProcessError::Kind::failedToStart,
                QStringLiteral("Could not start %1: %2").arg(describe(_program), _process->errorString()));
        sendInput(*_process, _options);
    }

    // waitForFinished takes -1 as no limit; a timeout of 1500 ms gives 1500.
    int limitMs() const { return _options.timeout ? static_cast<int>(_options.timeout->count()) : -1; }
    const std::optional<std::chrono::milliseconds> &limit() const { return _options.timeout; }

    // After the wait: a process still running is past its time.
    ProcessResult finish(bool finished) {
        // The state is checked as well, because a wait can report false for a process that has
        // already ended; its result is then collected as usual.
        if (!finished && _process->state() != QProcess::NotRunning) {
            if (_options.killOnTimeout) {
                _process->kill();
                _process->waitForFinished(2000);
            } else {
                abandon(_process);
                // Cleared so that the destructor does not delete, and thereby kill, the process
                // just abandoned.
                _process = nullptr;
            }
            throw ProcessError(ProcessError::Kind::timedOut,
                               QStringLiteral("%1 did not finish in time").arg(describe(_program)));
        }
        return collect(*_process);
    }

private:
    QString _program;
    ProcessOptions _options;
    QProcess *_process;
};

} // namespace

namespace ProcessRunner {

QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) {
    Run run(program, arguments, options);
    run.start();
    bool finished = true;
    // A short program may already have ended while start waited; finished then stays true and
    // nothing is awaited.
    if (run.process()->state() != QProcess::NotRunning) {
        QCoro::Task<bool> ending =
            run.limit() ? Await::finished(*run.process(), *run.limit()) : Await::finished(*run.process());
        finished = co_await std::move(ending);
    }
    co_return run.finish(finished);
}

ProcessResult runSync(const QString &program, const QStringList &arguments, const ProcessOptions &options) {
    Run run(program, arguments, options);
    run.start();
    return run.finish(run.process()->waitForFinished(run.limitMs()) ||
                      run.process()->state() == QProcess::NotRunning);
}

} // namespace ProcessRunner
