/*
 * Reads pid files and the text files under /proc to find, count and kill processes. A process can
 * vanish between the listing of /proc and the opening of its files, so a file that cannot be
 * opened means the process is passed over.
 */
#include "support/process_table.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace process_table {

std::optional<qint64> pidInFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Trimming lets the usual line end through: "4321\n" gives 4321, while an empty file gives
    // nothing.
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

bool isRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the last parenthesis, since a name may hold one.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // Skips the parenthesis and the space after it: in "7 (a) Z 1" the parenthesis is at 4 and the
    // state at 6.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

int countRunning(const std::function<bool(const QByteArray &commandLine)> &matches) {
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && matches(cmdline.readAll()) && isRunning(pid))
            ++count;
    }
    return count;
}

QStringList killChildrenOf(qint64 parent) {
    QStringList killed;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || !isRunning(pid))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the parent is the second field after the name.
        const QByteArray text = stat.readAll();
        // For "7 (a) S 3 ..." the fields are S, 3 and so on, so the parent is 3.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[1].toLongLong() != parent)
            continue;
        // Read before the kill, because a process that has ended shows an empty command line.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QByteArray commandLine;
        if (cmdline.open(QIODevice::ReadOnly))
            commandLine = cmdline.readAll().replace('\0', ' ').trimmed();
        if (::kill(pid_t(pid), SIGKILL) == 0)
            killed.append(QString::fromLocal8Bit(commandLine));
    }
    return killed;
}

} // namespace process_table
