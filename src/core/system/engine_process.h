#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// Whether a process id names one of the engines. A process-id file is outside input: the engine
// it named may have ended long ago and its number gone to any other program, which must never be
// ended in its place.
namespace EngineProcess {

// The file name of the program image the process runs ("xray.exe"); none when there is no such
// process or it cannot be looked at.
std::optional<QString> imageName(qint64 processId);

// True when the process runs "xray.exe" or "sing-box.exe" (names compare without case).
bool isEngine(qint64 processId);

// When the process started; none when there is no such process or it cannot be looked at.
std::optional<QDateTime> startTime(qint64 processId);

// True when the process is an engine that had started by `written`, the moment its process-id file
// was last written. Process ids are reused: one that started later only carries the number of the
// engine the file named, which has ended.
bool isEngineStartedBy(qint64 processId, const QDateTime &written);

} // namespace EngineProcess
