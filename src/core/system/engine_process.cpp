#include "core/system/engine_process.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>

#include <iterator>
#endif

namespace EngineProcess {

std::optional<QString> imageName(qint64 processId) {
    if (processId <= 0)
        return std::nullopt;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId));
    if (process == nullptr)
        return std::nullopt;
    wchar_t path[32768];
    DWORD size = DWORD(std::size(path));
    const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!found)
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

} // namespace EngineProcess
