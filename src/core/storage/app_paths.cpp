#include "core/storage/app_paths.h"

#include "core/common/app_error.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kAppFolderName = QStringLiteral("ZelmoVPN");
const QString kEarlierFolderName = QStringLiteral("Korvane");
const QString kLogsFolderName = QStringLiteral("logs");

// Whether this process has attempted the migration (successful or not).
bool migrationAttempted = false;

QDir createFolder(const QString &path) {
    if (!QDir().mkpath(path))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(path)));
    return QDir(path);
}

} // namespace

QString AppPaths::_baseDir() {
    // An empty variable counts as unset: it would otherwise put the folder at the file-system root.
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData;
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    return QDir::currentPath();
}

QCoro::Task<QDir> AppPaths::appDataDir() {
    const QDir base(_baseDir());
    const QString appData = base.filePath(kAppFolderName);
    // Runs to completion before anything else on this thread can look at the folder, so no
    // caller ever sees a half-copied folder.
    _migrateIfNeeded(base.filePath(kEarlierFolderName), appData);
    co_return createFolder(appData);
}

QCoro::Task<QDir> AppPaths::logsDir() {
    const QDir appData = co_await appDataDir();
    co_return createFolder(appData.filePath(kLogsFolderName));
}

#ifndef ZELMO_PRODUCTION
void AppPaths::resetMigrationForTesting() {
    migrationAttempted = false;
}
#endif

void AppPaths::_migrateIfNeeded(const QString &earlierDir, const QString &appDataDir) {
    if (migrationAttempted)
        return;
    // Whatever happens below, the attempt counts: a migration that stopped half way is not resumed.
    migrationAttempted = true;
    if (QDir(appDataDir).exists())
        return;
    if (!QDir(earlierDir).exists())
        return;
    if (!QDir().mkpath(appDataDir))
        return;
    // The first failure ends the copy; what was copied so far stays. The earlier folder is
    // only ever read.
    _copyEntries(earlierDir, appDataDir);
}

bool AppPaths::_copyDir(const QString &sourceDir, const QString &targetDir) {
    if (!QDir().mkpath(targetDir))
        return false;
    return _copyEntries(sourceDir, targetDir);
}

bool AppPaths::_copyEntries(const QString &sourceDir, const QString &targetDir) {
    if (!QFileInfo(sourceDir).isReadable())
        return false;
    const QDir source(sourceDir);
    const QDir target(targetDir);
    const QFileInfoList entries = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Links are never followed: they could lead anywhere outside the earlier folder.
        if (entry.isSymbolicLink() || entry.isJunction())
            continue;
        if (entry.isDir()) {
            if (!_copyDir(entry.filePath(), target.filePath(name)))
                return false;
        } else if (entry.isFile()) {
            if (!QFile::copy(entry.filePath(), target.filePath(name)))
                return false;
        }
        // Anything else (a pipe, a socket, a device) is not a document and is left behind.
    }
    return true;
}
