#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// Built test programs (stand-in engines, stand-in commands) started as real child processes.
namespace test_program {

// The path of a program built into ZELMO_TEST_BIN_DIR ("xray.exe", "sing-box.exe", ...).
QString path(const QString &name);

struct Result {
    bool finished = false; // false: still running after the time limit (then killed)
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the program to its end (killed after timeoutMs) in workingDirectory.
Result run(const QString &name, const QStringList &arguments, const QString &workingDirectory,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 15000);

} // namespace test_program

// A long-running test program whose output is collected while the test's event loop runs. It is
// killed when the object goes.
class RunningProgram {
public:
    RunningProgram(const QString &name, const QStringList &arguments, const QString &workingDirectory,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~RunningProgram();

    bool started() const { return _started; }
    qint64 processId() const { return _process->processId(); }
    bool isRunning() const { return _process->state() != QProcess::NotRunning; }
    // Spins the event loop until the program ends; false when it still runs after timeoutMs.
    bool waitForExit(int timeoutMs);
    int exitCode() const { return _process->exitCode(); }
    QProcess::ExitStatus exitStatus() const { return _process->exitStatus(); }
    // Output so far (the event loop must have run for it to arrive).
    QByteArray standardOutput();
    QByteArray standardError();
    // Spins the event loop until the output holds text, or the time runs out.
    bool waitForOutput(const QByteArray &text, int timeoutMs, QProcess::ProcessChannel channel);
    void terminate() { _process->terminate(); }

private:
    void collect();

    std::unique_ptr<QProcess> _process;
    bool _started = false;
    QByteArray _out;
    QByteArray _err;
};
