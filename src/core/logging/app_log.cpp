#include "core/logging/app_log.h"

#include "core/common/background.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>

namespace {

AppLog::Clock &clockOverride() {
    static AppLog::Clock clock;
    return clock;
}

// Unbuffered, so the whole text reaches the file in a single write: with the file in append
// mode, lines of calls that overlap never mix.
void appendLine(const QString &path, const QByteArray &line) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    file.write(line);
    file.flush();
}

} // namespace

#ifndef ZELMO_PRODUCTION
void AppLog::setClockForTesting(Clock clock) {
    clockOverride() = std::move(clock);
}
#endif

DateTime AppLog::_now() {
    const Clock &clock = clockOverride();
    return clock ? clock().toLocal() : DateTime::now();
}

QCoro::Task<> AppLog::info(QString message) {
    return _write(QStringLiteral("INFO"), std::move(message));
}

QCoro::Task<> AppLog::warn(QString message) {
    return _write(QStringLiteral("WARN"), std::move(message));
}

QCoro::Task<> AppLog::error(QString message, std::optional<QString> error, std::optional<QString> stack) {
    QString entry = std::move(message);
    if (error)
        entry += QStringLiteral(" | ") + *error;
    if (stack)
        entry += QLatin1Char('\n') + *stack;
    const QString level = QStringLiteral("ERROR");
    co_await _write(level, std::move(entry));
}

QCoro::Task<> AppLog::_write(QString level, QString message) {
    QList<std::pair<QString, QString>> lines;
    lines.append({std::move(level), std::move(message)});
    co_await _writeLines(std::move(lines));
}

QCoro::Task<> AppLog::_writeLines(QList<std::pair<QString, QString>> lines) {
    try {
        const QDir logs = co_await AppPaths::logsDir();
        // Two readings: a line written across midnight may carry the next day's time in the
        // previous day's file.
        const QString date = _now().toIso8601String().left(10);
        const QString path = logs.filePath(QStringLiteral("app-") + date + QStringLiteral(".log"));
        QByteArray text;
        for (const auto &[level, message] : lines)
            text += (QLatin1Char('[') + _now().toIso8601String() + QStringLiteral("] ") + level +
                     QStringLiteral("  ") + message + QLatin1Char('\n'))
                        .toUtf8();
        const auto append = [path, bytes = std::move(text)] { appendLine(path, bytes); };
        co_await runInBackground(append);
    } catch (...) {
        // A log line must never become the caller's failure.
    }
}
