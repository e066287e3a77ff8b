#pragma once

#include "core/common/date_time.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

// The client's one log: plain-text lines appended to a file per local calendar day in the logs
// folder. Logging never fails its caller; a line that cannot be written is lost.
class AppLog {
public:
    AppLog() = delete;

    using Clock = std::function<DateTime()>;

    static QCoro::Task<> info(QString message);
    static QCoro::Task<> warn(QString message);
    // The message, then " | " and the error's text when given, then a line feed and the stack
    // when given: an entry that may span several lines.
    static QCoro::Task<> error(QString message, std::optional<QString> error = std::nullopt,
                               std::optional<QString> stack = std::nullopt);

    // The one writer: "[<local time>] <level>  <message>" and a line feed, in one write.
    static QCoro::Task<> _write(QString level, QString message);
    // Several lines (level, message) in that form and order, together in one write: a caller with
    // many lines at once (an engine flooding its output) pays for one file append, not one a line.
    static QCoro::Task<> _writeLines(QList<std::pair<QString, QString>> lines);

#ifndef ZELMO_PRODUCTION
    // Test-only: the clock read for the file's date and for the line's time; an empty function
    // brings back the system clock.
    static void setClockForTesting(Clock clock);
#endif

private:
    static DateTime _now();
};
