/*
 * Finds, reads and removes the app's daily logs in the folder under APPDATA. The reading calls
 * build on each other: waitFor polls count, and count goes through the result of lines, which
 * reads the files afresh, so entries written during a wait are seen.
 */
#include "support/daily_log.h"

#include "support/wait_until.h"

#include <QDir>
#include <QFile>

namespace daily_log {

namespace {

QDir logsFolder() {
    return QDir(QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN/logs")));
}

} // namespace

void clear() {
    QDir logs = logsFolder();
    for (const QString &name : logs.entryList({QStringLiteral("app-*.log")}, QDir::Files))
        logs.remove(name);
}

QStringList lines() {
    const QDir logs = logsFolder();
    QStringList result;
    for (const QString &name : logs.entryList({QStringLiteral("app-*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The newline that ends a file leaves an empty piece after the split, which is no
            // entry.
            if (!line.isEmpty())
                result.append(QString::fromUtf8(line));
        }
    }
    return result;
}

int count(const QString &level, const QString &message) {
    // The level "INFO" and the message "ready" give "] INFO  ready", with two spaces between them.
    const QString entry = QStringLiteral("] ") + level + QStringLiteral("  ") + message;
    int n = 0;
    for (const QString &line : lines()) {
        // The time holds no "] ": the first one closes it, and the entry must follow right there.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(entry) &&
            line.indexOf(QStringLiteral("] ")) == line.size() - entry.size())
            ++n;
    }
    return n;
}

bool waitFor(const QString &level, const QString &message, int times, int timeoutMs) {
    // At least, not exactly: several entries can arrive between two polls.
    return test::waitUntil([&] { return count(level, message) >= times; }, timeoutMs);
}

} // namespace daily_log
