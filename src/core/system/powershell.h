#pragma once

#include "core/system/process_runner.h"

// Every script runs hidden, without a profile and without prompts.
namespace PowerShell {

// "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", then extraSwitches, "-Command", script.
QStringList arguments(const QString &script, const QStringList &extraSwitches = {});

// A value placed in a script: inside single quotes, with every character that would end a
// single-quoted string (the apostrophe and the typographic single quotes, which PowerShell also
// treats as quotes) doubled, so nothing in the value can become script text.
QString quote(const QString &value);

// Windows PowerShell from the system folder (SystemPrograms).
QString program();

// Runs the script in program(), or in the given program (a full path from SystemPrograms).
QCoro::Task<ProcessResult> run(QString script, ProcessOptions options);
QCoro::Task<ProcessResult> run(QString script, ProcessOptions options, QString program);
// With the default options (an overload: see ProcessRunner::run).
QCoro::Task<ProcessResult> run(QString script);

} // namespace PowerShell
