#pragma once

#include <QProcess>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace Await {

// True once the process has ended (at once when it is not running), false when it still runs
// after the limit, and when the QProcess is destroyed during the wait.
QCoro::Task<bool> finished(QProcess &process);
QCoro::Task<bool> finished(QProcess &process, std::chrono::milliseconds limit);

// Starts the program and gives true once it runs, false when it could not start (errorOccurred
// with FailedToStart), did not start within the limit, or the QProcess is destroyed meanwhile.
QCoro::Task<bool> started(QProcess &process, QString program, QStringList arguments,
                          std::chrono::milliseconds limit);

} // namespace Await
