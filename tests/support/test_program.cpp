/*
 * Starts built test programs as child processes in two ways: run() blocks until the program ends
 * and returns its result, while RunningProgram keeps it going and gathers its output as the event
 * loop delivers it. Both find the executable through path() and allow five seconds for the start.
 * A program that exceeds the time limit of run(), or outlives its RunningProgram, is killed and
 * then given three seconds to go.
 */
#include "support/test_program.h"

#include <QDir>
#include <QTest>

namespace test_program {

QString path(const QString &name) {
    return QDir(QStringLiteral(ZELMO_TEST_BIN_DIR)).filePath(name);
}

Result run(const QString &name, const QStringList &arguments, const QString &workingDirectory,
           const QProcessEnvironment &environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(path(name), arguments);
    Result result;
    // A failed start returns the defaults: not finished, exit code -1 and no output.
    if (!process.waitForStarted(5000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    // The exit code means something only after a normal exit, so a crashed or killed program
    // reports -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace test_program

RunningProgram::RunningProgram(const QString &name, const QStringList &arguments,
                               const QString &workingDirectory, const QProcessEnvironment &environment)
    : _process(std::make_unique<QProcess>()) {
    _process->setProcessEnvironment(environment);
    _process->setWorkingDirectory(workingDirectory);
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(_process.get(), &QProcess::readyReadStandardError, [this] { collect(); });
    _process->start(test_program::path(name), arguments);
    _started = _process->waitForStarted(5000);
}

RunningProgram::~RunningProgram() {
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished(3000);
    }
}

bool RunningProgram::waitForExit(int timeoutMs) {
    const bool ended =
        QTest::qWaitFor([this] { return _process->state() == QProcess::NotRunning; }, timeoutMs);
    // Picks up what the program wrote just before it ended.
    collect();
    return ended;
}

void RunningProgram::collect() {
    // Reading empties the process's own buffer, so the bytes are appended and repeated calls
    // neither lose nor double them.
    _out += _process->readAllStandardOutput();
    _err += _process->readAllStandardError();
}

QByteArray RunningProgram::standardOutput() {
    collect();
    return _out;
}

QByteArray RunningProgram::standardError() {
    collect();
    return _err;
}

bool RunningProgram::waitForOutput(const QByteArray &text, int timeoutMs, QProcess::ProcessChannel channel) {
    return QTest::qWaitFor(
        [&] {
            collect();
            // Searches all the output so far, so text that came earlier or was split over two
            // reads is found too.
            return (channel == QProcess::StandardOutput ? _out : _err).contains(text);
        },
        timeoutMs);
}
