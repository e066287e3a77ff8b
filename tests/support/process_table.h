#pragma once

// What the tests see of other processes on this machine, through /proc.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace process_table {

// The process id a pid file holds, or nothing when the file is missing or holds no number.
std::optional<qint64> pidInFile(const QString &path);

// True while the process runs: one that has ended but is not yet reaped by its parent counts as
// gone.
bool isRunning(qint64 pid);

// How many running processes have a command line (its arguments, NUL-separated as the kernel
// keeps them) that `matches` accepts.
int countRunning(const std::function<bool(const QByteArray &commandLine)> &matches);

// Ends (SIGKILL) every running child of `parent` and gives their command lines, arguments
// joined by spaces.
QStringList killChildrenOf(qint64 parent);

} // namespace process_table
