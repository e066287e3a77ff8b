/*
 * Reads a process's details from its /proc entries on each call and keeps nothing but the pid.
 * Small helpers fetch and split the raw files, and the methods pick out their fields; what cannot
 * be read or parsed comes back as no value. The exception is hasEnded(), which takes an unreadable
 * entry as a process that is gone.
 */
#include "host/linux/proc_process.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <unistd.h>

namespace {

// A process can end between the open and the read, so a caller may get an empty array as well as
// no value.
std::optional<QByteArray> readProcFile(pid_t pid, const char *name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces and
// parentheses; the first of them is the state (field 3).
std::optional<QList<QByteArray>> statFields(pid_t pid) {
    const std::optional<QByteArray> stat = readProcFile(pid, "stat");
    if (!stat)
        return std::nullopt;
    // The last parenthesis is the one that closes the name: "42 (a) b) S 1" gives "S" and "1",
    // where the first one would cut inside the name.
    const qsizetype nameEnd = stat->lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    return stat->mid(nameEnd + 1).simplified().split(' ');
}

// The btime line holds the boot time in whole seconds since the epoch.
std::optional<qint64> bootTimeSeconds() {
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 value = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> ProcProcess::userId() const {
    const std::optional<QByteArray> status = readProcFile(_pid, "status");
    if (!status)
        return std::nullopt;
    for (const QByteArray &line : status->split('\n')) {
        if (line.startsWith("Uid:")) {
            // The line lists the real, effective, saved and filesystem ids in that order, so the
            // first is the real one. A missing entry becomes an empty text, which fails the number
            // check.
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool ok = false;
            const uint uid = ids.value(0).toUInt(&ok);
            if (ok)
                return uid_t(uid);
        }
    }
    return std::nullopt;
}

std::optional<QString> ProcProcess::imageName() const {
    // The target is also empty when this user may not read the link, as with many processes of
    // other users.
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(_pid));
    if (target.isEmpty())
        return std::nullopt;
    QString name = QFileInfo(target).fileName();
    // An executable replaced or removed since the start keeps its name.
    const QString deleted = QStringLiteral(" (deleted)");
    if (name.endsWith(deleted))
        name.chop(deleted.size());
    return name;
}

std::optional<QString> ProcProcess::commandLine() const {
    std::optional<QByteArray> raw = readProcFile(_pid, "cmdline");
    if (!raw)
        return std::nullopt;
    // Each argument ends in a null byte, so the trailing ones go first and the rest become spaces:
    // "a", "b" gives "a b". A process without arguments gives an empty text, not an absent one.
    while (raw->endsWith('\0'))
        raw->chop(1);
    raw->replace('\0', ' ');
    return QString::fromUtf8(*raw);
}

std::optional<qint64> ProcProcess::startTimeMs() const {
    const std::optional<QList<QByteArray>> fields = statFields(_pid);
    const std::optional<qint64> boot = bootTimeSeconds();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // Field 22 (starttime), the 20th after the name.
    if (!fields || fields->size() < 20 || !boot || ticksPerSecond <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields->at(19).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Start ticks count from boot. With boot at 1700000000 s, 12345 ticks and 100 ticks per
    // second, the sum is 1700000000000 + 123450 = 1700000123450 ms. Multiplying before dividing
    // keeps the part below a second.
    return *boot * 1000 + ticks * 1000 / ticksPerSecond;
}

// A zombie keeps its /proc entry until its parent collects it, so the state has to be checked as
// well as the entry's existence.
bool ProcProcess::hasEnded() const {
    const std::optional<QList<QByteArray>> fields = statFields(_pid);
    return !fields || fields->isEmpty() || fields->at(0) == "Z" || fields->at(0) == "X";
}
