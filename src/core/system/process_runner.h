#pragma once

#include "core/common/app_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct ProcessResult {
    int exitCode = 0;
    bool crashed = false; // ended by a signal / killed rather than by exiting
    QByteArray standardOutput;
    QByteArray standardError;

    // Outputs decoded as UTF-8; malformed bytes become U+FFFD rather than failing.
    QString outputText() const { return QString::fromUtf8(standardOutput); }
    QString errorText() const { return QString::fromUtf8(standardError); }
};

struct ProcessOptions {
    QByteArray standardInput; // written, then the input is closed
    QString workingDirectory; // empty: inherit
    std::optional<std::chrono::milliseconds> timeout;
    bool killOnTimeout = true; // false: a process past its time is left to finish alone
};

// A program that could not be started, or that ran past its time.
class ProcessError : public AppError {
public:
    enum class Kind { failedToStart, timedOut };
    ProcessError(Kind kind, const QString &message) : AppError(message), kind(kind) {}
    Kind kind;
};

// Runs command-line programs in the background with piped output and no console interaction.
namespace ProcessRunner {

QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options);
// With the default options. An overload rather than a default argument: GCC 12 destroys an
// aggregate default argument twice when the call is awaited.
QCoro::Task<ProcessResult> run(QString program, QStringList arguments);

// Blocks the calling thread until the program ends (or its time runs out).
ProcessResult runSync(const QString &program, const QStringList &arguments,
                      const ProcessOptions &options = {});

} // namespace ProcessRunner
