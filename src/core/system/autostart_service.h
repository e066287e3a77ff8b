#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Start at Windows sign-in through a scheduled task that runs the client with the highest rights,
// so the elevated program starts without a consent prompt. Every switch also removes the task of
// the earlier edition. Nothing here fails: a step that did not work reports false.
class AutostartService {
public:
    AutostartService() = delete;

    static constexpr char taskName[] = "ZelmoVPN";
    static constexpr char earlierTaskName[] = "Korvane";

    // True when the task exists.
    static QCoro::Task<bool> isEnabled();
    // Creates the task, replacing one that exists; true on success.
    static QCoro::Task<bool> enable();
    // Deletes the task; false also when there was none.
    static QCoro::Task<bool> disable();

#ifndef ZELMO_PRODUCTION
    // Test seam: the program the task starts in place of the running executable; none restores
    // the running executable.
    static void setExecutablePathForTesting(std::optional<QString> path);
#endif

private:
    // The exit code of one schtasks run; none when it could not run or did not exit normally.
    static QCoro::Task<std::optional<int>> _schtasks(QStringList arguments);
    static QCoro::Task<void> _deleteEarlierTask();
    static QString _executablePath();

#ifndef ZELMO_PRODUCTION
    static std::optional<QString> _executablePathForTesting;
#endif
};
