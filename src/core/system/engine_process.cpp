#include "core/system/engine_process.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>

#include <iterator>
#include <memory>
#include <type_traits>
#else
#include <unistd.h>
#endif

namespace EngineProcess {

#ifdef Q_OS_WIN
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ProcessHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// Enough to read a process's name and times, granted for other users' processes too.
ProcessHandle openForQuery(qint64 processId) {
    return ProcessHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId)));
}

} // namespace
#endif

std::optional<QString> imageName(qint64 processId) {
    if (processId <= 0)
        return std::nullopt;
#ifdef Q_OS_WIN
    const ProcessHandle process = openForQuery(processId);
    if (!process)
        return std::nullopt;
    wchar_t path[32768];
    DWORD size = DWORD(std::size(path));
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size))
        return std::nullopt;
    return QFileInfo(QString::fromWCharArray(path, int(size))).fileName();
#else
    const QString folder = QStringLiteral("/proc/%1").arg(processId);
    QString image = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
    if (!image.isEmpty()) {
        // A program file replaced while it runs is still the image, marked as deleted.
        const QString deleted = QStringLiteral(" (deleted)");
        if (image.endsWith(deleted))
            image.chop(deleted.size());
        return QFileInfo(image).fileName();
    }
    // Another user's process hides its image; its short command name is readable.
    QFile comm(folder + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
#endif
}

bool isEngine(qint64 processId) {
    const std::optional<QString> name = imageName(processId);
    if (!name)
        return false;
    static const QStringList kEngines = {QStringLiteral("xray.exe"), QStringLiteral("sing-box.exe")};
    return kEngines.contains(*name, Qt::CaseInsensitive);
}

std::optional<QDateTime> startTime(qint64 processId) {
    if (processId <= 0)
        return std::nullopt;
#ifdef Q_OS_WIN
    const ProcessHandle process = openForQuery(processId);
    if (!process)
        return std::nullopt;
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
        return std::nullopt;
    // 100-ns steps since 1601-01-01 (UTC).
    const qint64 steps = (qint64(created.dwHighDateTime) << 32) | qint64(created.dwLowDateTime);
    constexpr qint64 kStepsTo1970 = 116444736000000000LL;
    return QDateTime::fromMSecsSinceEpoch((steps - kStepsTo1970) / 10000, Qt::UTC);
#else
    // The start in clock ticks after boot is field 22 of the stat line, the 20th after the command
    // name (which may itself hold spaces and parentheses). The boot time is known to the second,
    // so this may come out up to a second early.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    bool ticksKnown = false;
    const qint64 ticks = fields.value(19).toLongLong(&ticksKnown);
    if (!ticksKnown || ticksPerSecond <= 0)
        return std::nullopt;

    QFile systemStat(QStringLiteral("/proc/stat"));
    if (!systemStat.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &entry : systemStat.readAll().split('\n')) {
        if (!entry.startsWith("btime "))
            continue;
        bool bootKnown = false;
        const qint64 bootSeconds = entry.mid(6).trimmed().toLongLong(&bootKnown);
        if (!bootKnown)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(bootSeconds * 1000 + ticks * 1000 / ticksPerSecond, Qt::UTC);
    }
    return std::nullopt;
#endif
}

bool isEngineStartedBy(qint64 processId, const QDateTime &written) {
    if (!written.isValid() || !isEngine(processId))
        return false;
    const std::optional<QDateTime> started = startTime(processId);
    return started && *started <= written;
}

} // namespace EngineProcess
