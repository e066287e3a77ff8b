#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// One process as /proc shows it. Every field is read when asked, so a process that ended in the
// meantime simply gives none.
class ProcProcess {
public:
    explicit ProcProcess(pid_t pid) : _pid(pid) {}

    pid_t pid() const { return _pid; }
    // The real user id.
    std::optional<uid_t> userId() const;
    // The file name of its executable ("xray.exe"), without the folder.
    std::optional<QString> imageName() const;
    // Its arguments joined with spaces, as Windows shows a command line.
    std::optional<QString> commandLine() const;
    // When it started, in milliseconds since the epoch.
    std::optional<qint64> startTimeMs() const;
    // Gone, or ended and waiting for its parent to collect it.
    bool hasEnded() const;

private:
    pid_t _pid;
};
