#include "core/system/system_programs.h"

#include <QDir>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString kExe = QStringLiteral(".exe");

QString withExe(const QString &name) {
    return name.endsWith(kExe, Qt::CaseInsensitive) ? name : name + kExe;
}

#ifdef Q_OS_WIN
// Read from Windows itself, never from the environment, which whoever starts the program sets.
QString folderFrom(UINT (*read)(wchar_t *, UINT)) {
    wchar_t folder[MAX_PATH];
    const UINT length = read(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QString::fromWCharArray(folder, int(length));
}

UINT readSystemFolder(wchar_t *folder, UINT size) {
    return GetSystemDirectoryW(folder, size);
}

// The shared Windows folder: GetWindowsDirectoryW gives a per-user one on a terminal server.
UINT readWindowsFolder(wchar_t *folder, UINT size) {
    return GetSystemWindowsDirectoryW(folder, size);
}
#endif

#ifndef ZELMO_PRODUCTION
QString standInFolder() {
    // Read on every call: a test may set the variable after start.
    return qEnvironmentVariable("ZELMO_SYSTEM_PROGRAMS_DIR");
}
#endif

} // namespace

namespace SystemPrograms {

QString windowsPath(const QString &name, const QString &systemFolder, const QString &windowsFolder) {
    const QString file = withExe(name);
    const QString base = file.chopped(kExe.size()).toLower();
    if (base == QLatin1String("powershell"))
        return systemFolder + QStringLiteral("\\WindowsPowerShell\\v1.0\\") + file;
    if (base == QLatin1String("explorer"))
        return windowsFolder + QLatin1Char('\\') + file;
    return systemFolder + QLatin1Char('\\') + file;
}

QString path(const QString &name) {
#ifndef ZELMO_PRODUCTION
    const QString standIns = standInFolder();
    if (!standIns.isEmpty()) {
#ifdef Q_OS_WIN
        return QDir::toNativeSeparators(QDir(standIns).filePath(withExe(name)));
#else
        return QDir(standIns).filePath(name);
#endif
    }
#endif
#ifdef Q_OS_WIN
    const QString systemFolder = folderFrom(readSystemFolder);
    const QString windowsFolder = folderFrom(readWindowsFolder);
    // Without the system folder there is no safe place to start the program from: an empty path
    // fails to start rather than being looked up.
    if (systemFolder.isEmpty() || windowsFolder.isEmpty())
        return {};
    return windowsPath(name, systemFolder, windowsFolder);
#else
    return name;
#endif
}

} // namespace SystemPrograms
